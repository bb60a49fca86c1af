#pragma once

#include "core/providers/base_ai_provider.h"
#include "core/providers/provider_catalog.h"

#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

class ChatLedger;
class ProviderEndpoints;

/// What the user says of a provider when adding or changing it.
struct ProviderDraft {
    QString displayName;
    ProviderKind kind = ProviderKind::openAiCompatible;
    QString address;
    /// The models typed by hand (used when the service lists none, and offered beside its list).
    QStringList models;
    bool needsKey = false;
    bool markedLocal = false;
};

/// A provider row refused as it stands: the text says which field and why.
class ProviderRowError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/**
 * @brief The model services the application can use: the catalog's rows (the built-in ones and
 * the user's, as the ledger keeps them) and one provider object for each row in use. Owned by
 * the root; the chat's exchanges and the settings' model lists share its providers.
 *
 * A row added, changed or removed takes effect at once: its provider is made anew (an exchange
 * under way keeps the provider it started with until it ends) and the catalog follows.
 */
class ProviderRegistry
{
public:
    /// The rows the ledger keeps over the built-in ones, reached where @p endpoints say.
    ProviderRegistry(ChatLedger &ledger, const ProviderEndpoints &endpoints);
    ~ProviderRegistry();
    ProviderRegistry(const ProviderRegistry &) = delete;
    ProviderRegistry &operator=(const ProviderRegistry &) = delete;

    /// The provider @p providerId, or nullptr for an identifier the registry does not hold or
    /// whose row was removed.
    [[nodiscard]] BaseAIProvider *find(const QString &providerId) const;
    /// Every provider in use, in the order screens list them.
    [[nodiscard]] const std::vector<std::shared_ptr<BaseAIProvider>> &providers() const { return _providers; }
    /// The provider @p providerId, shared with whoever runs an exchange on it.
    [[nodiscard]] std::shared_ptr<BaseAIProvider> share(const QString &providerId) const;
    /// The catalog's rows, removed ones included.
    [[nodiscard]] const QList<ProviderInfo> &rows() const { return providerCatalog(); }

    /// Adds a row from @p draft and returns its identifier. Throws ProviderRowError for a draft
    /// that cannot be a row, LedgerError when it cannot be stored.
    QString add(const ProviderDraft &draft);
    /// Changes the row @p providerId: a user row takes the whole draft, a built-in row only its
    /// address (an empty address resets it to the default).
    void change(const QString &providerId, const ProviderDraft &draft);
    /// Removes the user row @p providerId (kept, marked removed, for its chats' names).
    void remove(const QString &providerId);
    /// Keeps what the user says of @p model of @p providerId: it reads images (@p reads) or not.
    /// Throws LedgerError when it cannot be stored.
    void setImageInput(const QString &providerId, const QString &model, bool reads);
    /// Takes what the model list of @p providerId said of its models' images (not stored: the
    /// next list says it again).
    void setListedImageInput(const QString &providerId, const QStringList &images, const QStringList &texts);
    /// Keeps what the provider @p providerId learnt of its service (the fields it refused) in its
    /// row, so a later run does not ask again.
    void remember(const QString &providerId);

    /// What is wrong with @p draft, or nothing.
    [[nodiscard]] static std::optional<QString> problem(const ProviderDraft &draft);

private:
    void _publish(QList<ProviderInfo> rows);
    void _store(const ProviderInfo &row);
    /// Stores @p row and puts it in the catalog, keeping its provider object.
    void _keepRow(const ProviderInfo &row);

    ChatLedger &_ledger;
    std::unique_ptr<ProviderEndpoints> _endpoints;
    std::vector<std::shared_ptr<BaseAIProvider>> _providers;
};
