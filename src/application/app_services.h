#pragma once

#include "application/api_keys.h"
#include "application/archive_service.h"
#include "application/attachment_service.h"
#include "application/chat_ledger.h"
#include "application/exchange_runner.h"
#include "application/price_files.h"
#include "application/provider_registry.h"

class ObjectBoxStore;
class ProviderEndpoints;
class SecureStorageService;

/**
 * @brief The application layer as the state machines get it: the ledger, the keys, the
 * providers, the exchange runner and the archive, each made once over the store, the key
 * service and the services' addresses. Owned by the root, which outlives the state machines.
 */
class AppServices
{
public:
    AppServices(ObjectBoxStore &store, SecureStorageService &keys, const ProviderEndpoints &endpoints);

    ChatLedger ledger;
    ApiKeys keys;
    ProviderRegistry providers;
    AttachmentService attachments;
    ExchangeRunner exchanges;
    ArchiveService archive;
    PriceFiles priceFiles;
};
