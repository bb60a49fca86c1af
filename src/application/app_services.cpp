#include "application/app_services.h"

AppServices::AppServices(ObjectBoxStore &store, SecureStorageService &keys, const ProviderEndpoints &endpoints)
    : ledger(store)
    , keys(keys)
    , providers(ledger, endpoints)
    , attachments(store)
    , exchanges(ledger, this->keys, providers, attachments)
    , archive(store, attachments)
{
    try {
        ledger.loadImportedPrices();
    } catch (const std::exception &) {
        // The shipped prices stay in force; the imported ones come back with a readable store.
    }
}
