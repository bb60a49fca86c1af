#pragma once

#include "coro_test.h"
#include "in_memory_credential_backend.h"
#include "test_http_server.h"

#include "application/app_services.h"
#include "infrastructure/providers/provider_endpoints.h"
#include "infrastructure/storage/objectbox_store.h"
#include "infrastructure/storage/secure_storage_service.h"
#include "presentation/blocs/bloc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>

namespace vantor::test {

/// What a state machine runs against in these tests: the real store in a temporary folder, the
/// key service over an in-memory credential store, and one loopback server for both providers.
struct BlocWorld {
    QTemporaryDir dir;
    std::unique_ptr<ObjectBoxStore> store;
    InMemoryCredentialBackend *credentials = nullptr; // owned by keys
    std::unique_ptr<SecureStorageService> keys;
    TestHttpServer server;
    ProviderEndpoints endpoints;

    /// @p prepare runs on the empty folder before the store opens it (to put damaged data there).
    explicit BlocWorld(const std::function<void(const QString &directory)> &prepare = {})
    {
        if (prepare)
            prepare(dir.path());
        store = std::make_unique<ObjectBoxStore>(runTask(openStore(dir.path())));
        auto backend = std::make_unique<InMemoryCredentialBackend>();
        credentials = backend.get();
        keys = std::make_unique<SecureStorageService>(std::move(backend));
        if (!server.listen())
            qFatal("the loopback test server could not listen");
        endpoints = ProviderEndpoints::allAt(server.url());
    }

    /// The application layer over this world, made at the first call with the endpoints as they
    /// are then.
    AppServices &services()
    {
        if (!_services)
            _services = std::make_unique<AppServices>(*store, *keys, endpoints);
        return *_services;
    }

    void seedKey(const QString &providerId, const QString &key = QStringLiteral("sk-test-key"))
    {
        credentials->seed(QStringLiteral("vantor_key_") + providerId, key);
    }

    template<class E>
    Box<E> box() const
    {
        return store->store().box<E>();
    }

private:
    std::unique_ptr<AppServices> _services;
};

/// Every state a machine emits, in order.
template<class Machine>
struct StateLog {
    using State = std::decay_t<decltype(std::declval<Machine>().state())>;

    explicit StateLog(Machine &machine)
    {
        QObject::connect(&machine, &BlocBase::stateChanged, &machine,
                         [this, &machine] { states.append(machine.state()); });
    }
    QList<State> states;
};

/// An OpenAI stream whose events carry @p pieces, then the end marker.
inline QByteArray openAiEvents(const QStringList &pieces)
{
    QByteArray body;
    for (const QString &piece : pieces) {
        const QJsonObject delta{{QStringLiteral("content"), piece}};
        const QJsonObject choice{{QStringLiteral("delta"), delta}};
        const QJsonObject event{{QStringLiteral("choices"), QJsonArray{choice}}};
        body += "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
    }
    return body + "data: [DONE]\n\n";
}

} // namespace vantor::test
