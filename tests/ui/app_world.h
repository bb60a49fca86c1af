#pragma once

#include "../blocs/bloc_world.h"

#include "presentation/blocs/chat_bloc.h"
#include "presentation/blocs/settings_bloc.h"
#include "vantor_app.h"

namespace vantor::test {

/// The running root as the screens meet it: the real store in a temporary folder, the key
/// service over an in-memory credential store and both providers at one loopback server.
struct AppWorld : BlocWorld {
    std::unique_ptr<VantorApp> app;

    /// Keys are stored for @p providers before the root exists, as if saved in an earlier run.
    /// The settings are loaded, model lists included, before anything else happens, so that the
    /// server's scripted replies go to the chat.
    explicit AppWorld(const QStringList &providers = {})
    {
        for (const QString &provider : providers)
            seedKey(provider);
        app = std::make_unique<VantorApp>(std::move(store), std::move(keys), endpoints);
        SettingsBloc &settings = app->settingsBloc();
        int states = 0;
        const auto counting = QObject::connect(&settings, &BlocBase::stateChanged, [&] { ++states; });
        if (!waitUntil([&] {
                return states > 0 && !settings.state().isLoading
                    && settings.state().availableModels.size() == providers.size();
            }))
            qFatal("the settings did not load");
        QObject::disconnect(counting);
    }

    [[nodiscard]] Box<ChatSessionEntity> sessions() const { return app->store().store().box<ChatSessionEntity>(); }

    /// Stores a session with one message per cost (an absent cost stays absent).
    std::uint64_t storeSession(const QList<std::optional<double>> &costs, const QString &provider = QStringLiteral("openai"))
    {
        ChatSessionEntity session(QStringLiteral("gpt-4o"), provider);
        for (const auto &cost : costs)
            session.messages.add(std::make_shared<ChatMessageEntity>(QStringLiteral("m"), QStringLiteral("user"),
                                                                     currentDateTime(), 1, cost));
        return sessions().put(session);
    }

    void storeBudget(double limit, bool blockOnLimit)
    {
        app->settingsBloc().add(UpdateBudget(limit, blockOnLimit));
    }

    /// Holds the next chat reply open; pieces follow through sendPiece.
    void holdReply()
    {
        ScriptedReply held = ScriptedReply::eventStream({});
        held.ending = ScriptedReply::Ending::holdOpen;
        server.enqueue(held);
    }

    /// Sends one OpenAI piece on the held reply once it is being read.
    bool sendPiece(const QString &piece)
    {
        const QByteArray event = openAiEvents({piece}).chopped(14); // without the end marker
        bool sent = false;
        return waitUntil([&] { return sent = sent || server.sendOnHeldReply(event); });
    }

    void endReply()
    {
        server.sendOnHeldReply("data: [DONE]\n\n");
        server.endHeldReply();
    }
};

} // namespace vantor::test
