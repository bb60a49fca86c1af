#pragma once

#include "core/time/local_day.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class ChatMessageEntity;
class Store;
class StoreTransaction;
class UsageTotalEntity;

/// The usage totals (UsageTotalEntity): one record per chat and local day, holding what its
/// messages add up to by MessageSpend's rule. They are kept in the transaction that stores each
/// message, so that they always match the messages; a database stored before they were kept (or
/// with an older rule) has them built once from its messages (Rebuild).
namespace UsageTotals {

/// The version of the rule the totals are built by. A database whose settings record holds
/// another is built anew (checkBuilt()).
inline constexpr std::int64_t ruleVersion = 2;

/// Moves @p message's share from the totals of the record it replaces (if any) to its own,
/// inside @p txn, before the message's record is written.
void onMessagePut(const Store &store, StoreTransaction &txn, const ChatMessageEntity &message);

/// Whether the totals must be built from the messages before they can be read. A database with
/// nothing stored has nothing to build: it is marked built at once.
[[nodiscard]] bool checkBuilt(const Store &store);

/// Every total record, in ascending id order (one read transaction).
void forEach(const Store &store, const std::function<void(const UsageTotalEntity &)> &visit);

/// Builds the totals from the stored messages a step at a time, so that a caller on the GUI
/// thread can show its progress between steps; then replaces the stored totals in one write
/// transaction. Messages stored meanwhile are read by that transaction, so nothing is missed.
class Rebuild
{
public:
    explicit Rebuild(const Store &store);
    ~Rebuild();
    Rebuild(const Rebuild &) = delete;
    Rebuild &operator=(const Rebuild &) = delete;

    /// Reads up to @p messages more messages, in one read transaction; false once all were read.
    bool step(std::size_t messages);
    /// The share of the messages read so far, 0 to 1.
    [[nodiscard]] double progress() const;
    /// Reads what is left, replaces the stored totals by the ones built and records the rule's
    /// version, in one write transaction. Returns how many total records were written.
    std::size_t finish();
    /// Reads what is left and says where the stored totals differ from the ones built (one line
    /// per chat and day), changing nothing.
    [[nodiscard]] QStringList differences();

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace UsageTotals
