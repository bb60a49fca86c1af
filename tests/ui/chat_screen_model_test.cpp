#include "screen_harness.h"

#include "presentation/attachments/attachment_text.h"
#include "presentation/screens/chat/chat_options_model.h"
#include "presentation/screens/chat/chat_screen_model.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace vantor::test;
using namespace Qt::StringLiterals;

namespace {

OpenSessionRef sessionWithCosts(const QList<std::optional<double>> &costs)
{
    auto session = std::make_shared<OpenSession>();
    session->selectedModel = u"gpt-4o"_s;
    session->selectedProvider = u"openai"_s;
    for (const auto &cost : costs)
        session->messages.append(std::make_shared<const MessageRecord>(
            MessageRecord{.content = u"m"_s, .role = u"user"_s, .estimatedTokens = 1, .estimatedCost = cost}));
    return session;
}

/// The screen model as the chat screen builds it: over the root's two state machines.
void attach(ChatScreenModel &model, ScreenHarness &world)
{
    model.setChatBloc(&world.app->chatBloc());
    model.setSettingsBloc(&world.app->settingsBloc());
}

QVariant cell(QAbstractItemModel *model, int row, const QByteArray &role)
{
    return model->data(model->index(row, 0), model->roleNames().key(role));
}

} // namespace

class ChatScreenModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The session's figure is its priced part; answers without a known price are counted apart,
    // never added in as if their estimate were known.
    void sessionCostSumsThePricedPartAndCountsTheRest()
    {
        QCOMPARE(ChatScreenModel::sessionCost(nullptr).known(), 0.0);
        const OpenSessionRef session = sessionWithCosts({0.25, std::nullopt, 0.5});
        SpendTally cost = ChatScreenModel::sessionCost(session);
        QCOMPARE(cost.known(), 0.75);
        QCOMPARE(cost.reported, 0.0); // text-length estimates only
        QCOMPARE(cost.unpricedAnswers, 0);

        auto mixed = std::make_shared<OpenSession>(*session);
        MessageRecord reported{.content = u"a"_s, .role = u"assistant"_s};
        reported.inputTokens = 10;
        reported.outputTokens = 20;
        reported.cost = 2.0;
        MessageRecord unpriced = reported;
        unpriced.cost.reset();
        mixed->messages.append(std::make_shared<const MessageRecord>(reported));
        mixed->messages.append(std::make_shared<const MessageRecord>(unpriced));
        mixed->messages.append(std::make_shared<const MessageRecord>(unpriced));
        cost = ChatScreenModel::sessionCost(mixed);
        QCOMPARE(cost.reported, 2.0);
        QCOMPARE(cost.known(), 2.75);
        QCOMPARE(cost.unpricedAnswers, 2);
    }

    // The total covers every stored session, not only the current one, and the banner follows
    // both the chat and the settings state.
    void budgetFollowsAllSessionsAndTheSettings()
    {
        ScreenHarness world;
        world.loadSettings();
        world.storeSession({4.0, std::nullopt});
        const auto current = world.storeSession({4.5});
        world.storeBudget(10.0, true);
        ChatScreenModel model;
        attach(model, world);
        QVERIFY(waitUntil([&] { return model.bannerVisible(); }));
        QCOMPARE(model.totalSpend(), 8.5);
        QVERIFY(!model.bannerExceeded());
        QCOMPARE(model.bannerText(), u"Approaching budget limit! ($8.50 / $10.00)"_s);
        QVERIFY(!model.inputBlocked());
        QVERIFY(!model.hasSession());
        QCOMPARE(model.sessionCostText(), u"$0.00"_s);

        model.selectSession(static_cast<qint64>(current));
        QVERIFY(waitUntil([&] { return model.hasSession(); }));
        QCOMPARE(model.sessionCostText(), u"$4.50"_s);
        QCOMPARE(model.sessionCostCaption(), u"Session Cost (estimated)"_s);
        QCOMPARE(model.unpricedText(), QString());

        world.app->settingsBloc().add(UpdateBudget(8.5, true));
        QVERIFY(waitUntil([&] { return model.inputBlocked(); }));
        QVERIFY(model.bannerExceeded());
        QCOMPARE(model.bannerText(), u"Budget limit exceeded! ($8.50 / $8.50)"_s);

        world.app->settingsBloc().add(UpdateBudget(0.0, true));
        QVERIFY(waitUntil([&] { return !model.bannerVisible(); }));
        QVERIFY(!model.inputBlocked());
    }

    // The new-chat dialog offers the providers with a key, OpenAI first whatever order the
    // credential store lists them in.
    void providersWithAKeyOpenAIFirst()
    {
        ScreenHarness world({u"gemini"_s, u"openai"_s});
        world.loadSettings();
        ChatScreenModel model;
        attach(model, world);
        QCOMPARE(model.providers(), (QStringList{u"openai"_s, u"gemini"_s}));
    }

    // Blank texts are refused; a message goes out exactly as typed with the session's provider
    // and model; a title is trimmed.
    void sendAndRenameFollowTheInputRules()
    {
        ScreenHarness world({u"openai"_s});
        world.loadSettings();
        ChatScreenModel model;
        attach(model, world);
        QVERIFY(!model.sendMessage(u"hello"_s)); // no session yet
        model.newSession(u"openai"_s, u"gpt-4o-mini"_s);
        QVERIFY(waitUntil([&] { return model.hasSession(); }));
        const qint64 id = model.currentSessionId();

        QVERIFY(!model.sendMessage(u" \t "_s));
        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({u"ok"_s})));
        QVERIFY(model.sendMessage(u"  hi  "_s));
        QVERIFY(waitUntil([&] { return !model.isStreaming() && model.messages()->rowCount() == 2; }));
        const RecordedRequest &request = world.server.requests().constLast();
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(body[u"model"_s].toString(), u"gpt-4o-mini"_s);
        QCOMPARE(body[u"messages"_s].toArray().last()[u"content"_s].toString(), u"  hi  "_s);

        QVERIFY(!model.renameSession(id, u"   "_s));
        QVERIFY(model.renameSession(id, u"  Trip plans "_s));
        QVERIFY(waitUntil([&] { return cell(model.sessions(), 0, "title").toString() == u"Trip plans"_s; }));
        QCOMPARE(world.sessions().get(static_cast<std::uint64_t>(id))->title, u"Trip plans"_s);
    }

    // An image waits, refused with the model named, while the chat's model reads none; once the
    // user says it does (for every chat with it, kept with the provider), it goes.
    void anImageWaitsForAModelThatReadsIt()
    {
        ScreenHarness world({u"openai"_s});
        world.loadSettings();
        ChatScreenModel model;
        attach(model, world);
        AttachmentActions *attachments = world.app->attachments();
        model.setAttachments(attachments);
        ChatOptionsModel options;
        options.setChatBloc(&world.app->chatBloc());
        model.newSession(u"openai"_s, u"gpt-3.5-turbo"_s);
        QVERIFY(waitUntil([&] { return model.hasSession() && options.hasChat(); }));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::green);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        attachments->addBytes(png, u"shot.png"_s);
        QVERIFY(waitUntil([&] { return attachments->records().size() == 1; }));

        QCOMPARE(options.readsImages(), int(Qt::Unchecked));
        QVERIFY(!model.sendMessage(u"What is it?"_s));
        QCOMPARE(model.notice(), AttachmentText::modelReadsNoImages(u"gpt-3.5-turbo"_s));
        QCOMPARE(attachments->records().size(), 1);
        const qsizetype asked = world.server.requests().size();

        options.setReadsImages(true);
        QVERIFY(waitUntil([&] { return options.readsImages() == Qt::Checked; }));
        QCOMPARE(world.box<ProviderEntity>().getAll().at(0)->imageModels, u"gpt-3.5-turbo"_s);
        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({u"Green."_s})));
        QVERIFY(model.sendMessage(QString())); // the image alone is a prompt
        QVERIFY(attachments->records().isEmpty());
        QVERIFY(waitUntil([&] { return world.server.requests().size() > asked && !model.isStreaming(); }));
        const QJsonObject body = QJsonDocument::fromJson(world.server.requests().constLast().body).object();
        QCOMPARE(body[u"messages"_s].toArray().last()[u"content"_s].toArray().at(1)[u"type"_s].toString(), u"image_url"_s);
    }

    // A streamed answer changes only its own row and the stored answer takes that row's place:
    // the list is never rebuilt during an exchange.
    void messageListChangesInSmallSteps()
    {
        ScreenHarness world({u"openai"_s});
        world.loadSettings();
        ChatScreenModel model;
        attach(model, world);
        QAbstractItemModel *messages = model.messages();
        QAbstractItemModelTester tester(messages, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.newSession(u"openai"_s, u"gpt-4o"_s);
        QVERIFY(waitUntil([&] { return model.hasSession(); }));

        QSignalSpy resets(messages, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(messages, &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(messages, &QAbstractItemModel::dataChanged);
        QSignalSpy chatChanges(&model, &ChatScreenModel::chatChanged);
        world.holdReply();
        QVERIFY(model.sendMessage(u"Say hi"_s));
        QVERIFY(waitUntil([&] { return model.isStreaming(); }));
        QCOMPARE(messages->rowCount(), 2);
        QCOMPARE(cell(messages, 0, "content").toString(), u"Say hi"_s);
        QCOMPARE(cell(messages, 0, "authorName").toString(), u"You"_s);
        QVERIFY(cell(messages, 1, "thinking").toBool());
        QCOMPARE(cell(messages, 1, "meta").toString(), QString());
        QCOMPARE(cell(messages, 1, "authorName").toString(), u"Vantor"_s);

        // The pieces wake no binding on the screen's own properties; the answer's end does.
        chatChanges.clear();
        QVERIFY(world.sendPiece(u"Hel"_s));
        QVERIFY(waitUntil([&] { return cell(messages, 1, "content").toString() == u"Hel"_s; }));
        QVERIFY(!cell(messages, 1, "thinking").toBool());
        QVERIFY(world.sendPiece(u"lo"_s));
        QVERIFY(waitUntil([&] { return cell(messages, 1, "content").toString() == u"Hello"_s; }));
        for (const auto &change : std::as_const(changes)) {
            QCOMPARE(change.at(0).value<QModelIndex>().row(), 1);
            QCOMPARE(change.at(1).value<QModelIndex>().row(), 1);
        }

        QCOMPARE(chatChanges.size(), 0);

        world.endReply();
        QVERIFY(waitUntil([&] { return !model.isStreaming(); }));
        QVERIFY(!chatChanges.isEmpty());
        QCOMPARE(messages->rowCount(), 2);
        QCOMPARE(cell(messages, 1, "content").toString(), u"Hello"_s);
        QVERIFY(!cell(messages, 1, "isStreaming").toBool());
        QVERIFY(cell(messages, 1, "meta").toString().startsWith(u"\u00b7 "_s));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserts.size(), 1);

        // The session was priced empty when it was listed; its new messages now count, each as
        // the spend rule counts it (the answer's cost covers the whole exchange).
        double stored = 0.0;
        const auto session = world.sessions().getAll().at(0);
        for (const auto &message : session->messages)
            stored += spendOf(*message, session->selectedModel).dollars;
        QVERIFY(stored > 0.0);
        QVERIFY(waitUntil([&] { return model.totalSpend() == stored; }));
    }
};

QTEST_MAIN(ChatScreenModelTest)
#include "chat_screen_model_test.moc"
