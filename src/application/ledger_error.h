#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

/// A failure of the stored data as the layers above the store see it: what failed, and for a
/// damaged record which one it is.
class LedgerError : public std::runtime_error
{
public:
    explicit LedgerError(const std::string &what, QString damagedEntity = {}, std::uint64_t damagedId = 0)
        : std::runtime_error(what)
        , _damagedEntity(std::move(damagedEntity))
        , _damagedId(damagedId)
    {
    }

    /// The damaged record's entity ("ChatMessageEntity"), empty when the failure is not a damaged record.
    [[nodiscard]] const QString &damagedEntity() const { return _damagedEntity; }
    [[nodiscard]] std::uint64_t damagedId() const { return _damagedId; }

private:
    QString _damagedEntity;
    std::uint64_t _damagedId;
};
