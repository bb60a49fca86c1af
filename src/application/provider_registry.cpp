#include "application/provider_registry.h"

#include "application/chat_ledger.h"
#include "application/ledger_error.h"
#include "core/providers/provider_address.h"
#include "infrastructure/providers/provider_endpoints.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcProviders, "vantor.providers")

ProviderRegistry::ProviderRegistry(ChatLedger &ledger, const ProviderEndpoints &endpoints)
    : _ledger(ledger)
    , _endpoints(std::make_unique<ProviderEndpoints>(endpoints))
{
    QList<ProviderInfo> rows = builtInProviders();
    try {
        rows = _ledger.providerRows(rows);
    } catch (const LedgerError &e) {
        // The built-in services still answer; the user's rows come back with a readable store.
        qCWarning(lcProviders, "the provider rows cannot be read: %s", e.what());
    }
    _publish(std::move(rows));
}

ProviderRegistry::~ProviderRegistry() = default;

void ProviderRegistry::_publish(QList<ProviderInfo> rows)
{
    // A provider whose row is unchanged is kept, with what it learnt and its connections.
    std::vector<std::shared_ptr<BaseAIProvider>> providers;
    const QList<ProviderInfo> before = providerCatalog();
    for (const ProviderInfo &row : rows) {
        if (row.removed)
            continue;
        const auto same = std::find_if(before.cbegin(), before.cend(), [&](const ProviderInfo &r) { return r == row; });
        std::shared_ptr<BaseAIProvider> kept = same != before.cend() ? share(row.id) : nullptr;
        if (!kept)
            kept = makeProvider(row, *_endpoints);
        if (kept)
            providers.push_back(std::move(kept));
    }
    setProviderCatalog(std::move(rows));
    _providers = std::move(providers);
}

BaseAIProvider *ProviderRegistry::find(const QString &providerId) const
{
    return share(providerId).get();
}

std::shared_ptr<BaseAIProvider> ProviderRegistry::share(const QString &providerId) const
{
    const auto found = std::find_if(_providers.cbegin(), _providers.cend(),
                                    [&](const auto &provider) { return provider->id() == providerId; });
    return found == _providers.cend() ? nullptr : *found;
}

std::optional<QString> ProviderRegistry::problem(const ProviderDraft &draft)
{
    if (draft.displayName.trimmed().isEmpty())
        return QStringLiteral("Name: enter a name for the service");
    return ProviderAddress::problem(draft.address);
}

void ProviderRegistry::_store(const ProviderInfo &row)
{
    _ledger.storeProviderRow(row);
    QList<ProviderInfo> rows = providerCatalog();
    const auto at = std::find_if(rows.begin(), rows.end(), [&](const ProviderInfo &r) { return r.id == row.id; });
    if (at != rows.end())
        *at = row;
    else
        rows.append(row);
    _publish(std::move(rows));
}

QString ProviderRegistry::add(const ProviderDraft &draft)
{
    if (const auto why = problem(draft))
        throw ProviderRowError(why->toStdString());
    // Identifiers are never reused: a removed row's chats keep pointing at it.
    int next = 1;
    for (const ProviderInfo &row : providerCatalog()) {
        if (row.id.startsWith(QLatin1String("user-")))
            next = std::max(next, row.id.sliced(5).toInt() + 1);
    }
    ProviderInfo row;
    row.id = QStringLiteral("user-%1").arg(next);
    row.icon = QStringLiteral("dns");
    row.kind = draft.kind;
    row.displayName = row.shortName = draft.displayName.trimmed();
    row.defaultAddress = row.address = QUrl(draft.address.trimmed());
    row.fallbackModels = draft.models;
    row.needsKey = draft.needsKey;
    row.markedLocal = draft.markedLocal;
    _store(row);
    return row.id;
}

void ProviderRegistry::change(const QString &providerId, const ProviderDraft &draft)
{
    const ProviderInfo *found = findProviderInfo(providerId);
    if (!found || found->removed)
        throw ProviderRowError("no provider is known as \"" + providerId.toStdString() + '"');
    ProviderInfo row = *found;
    if (row.builtIn) {
        if (!draft.address.trimmed().isEmpty()) {
            if (const auto why = ProviderAddress::problem(draft.address))
                throw ProviderRowError(why->toStdString());
        }
        row.address = draft.address.trimmed().isEmpty() ? row.defaultAddress : QUrl(draft.address.trimmed());
    } else {
        if (const auto why = problem(draft))
            throw ProviderRowError(why->toStdString());
        row.kind = draft.kind;
        row.displayName = row.shortName = draft.displayName.trimmed();
        row.address = QUrl(draft.address.trimmed());
        row.fallbackModels = draft.models;
        row.needsKey = draft.needsKey;
        row.markedLocal = draft.markedLocal;
    }
    _store(row);
}

void ProviderRegistry::remove(const QString &providerId)
{
    const ProviderInfo *found = findProviderInfo(providerId);
    if (!found || found->builtIn || found->removed)
        return;
    ProviderInfo row = *found;
    row.removed = true;
    _store(row);
}

void ProviderRegistry::setImageInput(const QString &providerId, const QString &model, bool reads)
{
    const ProviderInfo *found = findProviderInfo(providerId);
    if (!found || model.isEmpty())
        return;
    ProviderInfo row = *found;
    row.imageModels.removeAll(model);
    row.textModels.removeAll(model);
    (reads ? row.imageModels : row.textModels).append(model);
    // What the provider sends is not changed by it: the same provider object stays.
    _keepRow(row);
}

void ProviderRegistry::setListedImageInput(const QString &providerId, const QStringList &images,
                                           const QStringList &texts)
{
    QList<ProviderInfo> rows = providerCatalog();
    for (ProviderInfo &r : rows) {
        if (r.id != providerId || (r.listedImageModels == images && r.listedTextModels == texts))
            continue;
        r.listedImageModels = images;
        r.listedTextModels = texts;
        setProviderCatalog(std::move(rows));
        return;
    }
}

void ProviderRegistry::_keepRow(const ProviderInfo &row)
{
    _ledger.storeProviderRow(row);
    QList<ProviderInfo> rows = providerCatalog();
    for (ProviderInfo &r : rows) {
        if (r.id == row.id)
            r = row;
    }
    setProviderCatalog(std::move(rows));
}

void ProviderRegistry::remember(const QString &providerId)
{
    const ProviderInfo *found = findProviderInfo(providerId);
    const std::shared_ptr<BaseAIProvider> provider = share(providerId);
    if (!found || !provider || provider->leftOutParameters() == found->leftOutParameters)
        return;
    ProviderInfo row = *found;
    row.leftOutParameters = provider->leftOutParameters();
    try {
        // The provider already leaves the fields out: only its row needs the news. The same
        // provider object stays: it is the one that learnt.
        _keepRow(row);
    } catch (const LedgerError &e) {
        qCWarning(lcProviders, "what the provider learnt cannot be stored: %s", e.what());
    }
}
