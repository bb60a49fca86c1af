#include "raw_lmdb.h"

#include "infrastructure/storage/objectbox_entities.h"
#include "infrastructure/storage/objectbox_store.h"
#include "infrastructure/storage/engine/store_error.h"

#include <flatbuffers/flatbuffers.h>

#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace std::chrono_literals;

namespace {

DateTime micros(qint64 us)
{
    return DateTime{std::chrono::microseconds{us}};
}

// Table field offsets: property k sits in slot k - 1.
constexpr flatbuffers::voffset_t slot(int k)
{
    return static_cast<flatbuffers::voffset_t>(4 + 2 * (k - 1));
}

std::string stringField(const flatbuffers::Table *table, int k)
{
    const auto *s = table->GetPointer<const flatbuffers::String *>(slot(k));
    return s ? s->str() : std::string("<absent>");
}

} // namespace

Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<double>)

class ObjectStoreTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;

    Store open(Store::Options options = {}) { return Store::open(_dir->path(), getObjectBoxModel(), options); }

private Q_SLOTS:
    void init() { _dir = std::make_unique<QTemporaryDir>(); }

    void messageRoundTrip_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<qint64>("timestampUs");
        QTest::addColumn<std::optional<qint64>>("tokens");
        QTest::addColumn<std::optional<double>>("cost");
        QTest::addColumn<qint64>("storedMs");
        QTest::newRow("with estimates") << QStringLiteral("Hello") << qint64(1'700'000'000'123'456)
                                        << std::optional<qint64>(12) << std::optional<double>(0.0042)
                                        << qint64(1'700'000'000'123);
        QTest::newRow("without estimates") << QStringLiteral("An answer") << qint64(1'700'000'000'000'999)
                                           << std::optional<qint64>() << std::optional<double>()
                                           << qint64(1'700'000'000'000);
        QTest::newRow("zero estimates stay present") << QString() << qint64(0) << std::optional<qint64>(0)
                                                     << std::optional<double>(0.0) << qint64(0);
        QTest::newRow("1 us before the epoch") << QStringLiteral("x") << qint64(-1) << std::optional<qint64>()
                                               << std::optional<double>() << qint64(-1);
        QTest::newRow("1.5 ms before the epoch") << QStringLiteral("x") << qint64(-1500) << std::optional<qint64>()
                                                 << std::optional<double>() << qint64(-2);
        QTest::newRow("999 us after the epoch") << QStringLiteral("x") << qint64(999) << std::optional<qint64>()
                                                << std::optional<double>() << qint64(0);
        QTest::newRow("non-ASCII text") << QStringLiteral("Gr\u00fc\u00dfe \U0001F44B \u4f60\u597d\n\"q\"")
                                        << qint64(5) << std::optional<qint64>(-3) << std::optional<double>(1e-300)
                                        << qint64(0);
        // Long texts are encoded into the record a piece at a time: pairs of surrogates fall across
        // every possible place of a piece's end.
        QString emoji;
        while (emoji.size() < 3 * 16 * 1024 + 7)
            emoji += (emoji.size() % 5 == 0 ? QStringLiteral("a") : QString()) + QStringLiteral("\U0001F642\u00e9");
        QTest::newRow("a long text of pairs") << emoji << qint64(0) << std::optional<qint64>() << std::optional<double>()
                                              << qint64(0);
    }
    void messageRoundTrip()
    {
        QFETCH(QString, content);
        QFETCH(qint64, timestampUs);
        QFETCH(std::optional<qint64>, tokens);
        QFETCH(std::optional<double>, cost);
        QFETCH(qint64, storedMs);

        ChatMessageEntity message(content, QStringLiteral("assistant"), micros(timestampUs), tokens, cost);
        const std::uint64_t id = open().box<ChatMessageEntity>().put(message);
        QCOMPARE(message.id, id);

        // A new handle on the folder: what comes back was read from disk.
        const auto read = open().box<ChatMessageEntity>().get(id);
        QVERIFY(read);
        QCOMPARE(read->id, id);
        QCOMPARE(read->content, content);
        QCOMPARE(read->role, QStringLiteral("assistant"));
        QCOMPARE(toEpochMilliseconds(read->timestamp), storedMs);
        QVERIFY(read->timestamp == fromEpochMilliseconds(storedMs));
        QCOMPARE(read->estimatedTokens, tokens);
        QCOMPARE(read->estimatedCost, cost);
        QCOMPARE(read->session.targetId(), std::uint64_t(0));
        QVERIFY(!read->session.target());
    }

    // A lone surrogate in a long text, at a piece's end and at the text's: stored as the whole
    // text's UTF-8 has it, as in a short one.
    void aLongTextKeepsItsUtf8()
    {
        QString text(16 * 1024 - 1, u'x');
        text += QChar(0xD83D);
        text += QString(20000, u'y') + QChar(0xDE42);
        ChatMessageEntity message(text, QStringLiteral("assistant"));
        const std::uint64_t id = open().box<ChatMessageEntity>().put(message);
        QCOMPARE(open().box<ChatMessageEntity>().get(id)->content, QString::fromUtf8(text.toUtf8()));
    }

    void sessionAndSettingsRoundTrip()
    {
        ChatSessionEntity untitled(QStringLiteral("gpt-4o"), QStringLiteral("openai"));
        QCOMPARE(untitled.title, QStringLiteral("New Chat"));
        ChatSessionEntity empty(QStringLiteral("gemini-1.5-pro"), QStringLiteral("gemini"), QString(), micros(-1));
        AppSettingsEntity settings(12.5, true);
        {
            const Store store = open();
            store.box<ChatSessionEntity>().put(untitled);
            store.box<ChatSessionEntity>().put(empty);
            store.box<AppSettingsEntity>().put(settings);
            AppSettingsEntity defaults;
            store.box<AppSettingsEntity>().put(defaults);
        }
        const Store store = open();
        const auto sessions = store.box<ChatSessionEntity>().getAll();
        QCOMPARE(sessions.size(), std::size_t(2));
        QCOMPARE(sessions[0]->title, QStringLiteral("New Chat"));
        QCOMPARE(sessions[0]->selectedModel, QStringLiteral("gpt-4o"));
        QCOMPARE(sessions[0]->selectedProvider, QStringLiteral("openai"));
        QVERIFY(sessions[0]->createdAt == fromEpochMilliseconds(toEpochMilliseconds(untitled.createdAt)));
        QCOMPARE(sessions[1]->title, QString());
        QCOMPARE(toEpochMilliseconds(sessions[1]->createdAt), qint64(-1));
        const auto all = store.box<AppSettingsEntity>().getAll();
        QCOMPARE(all.size(), std::size_t(2));
        QCOMPARE(all[0]->budgetLimit, 12.5);
        QCOMPARE(all[0]->blockOnLimit, true);
        QCOMPARE(all[1]->budgetLimit, 0.0);
        QCOMPARE(all[1]->blockOnLimit, false);
    }

    // The stored bytes, read with FlatBuffers' own generic table reader: every slot of every entity.
    void storedLayoutReadsWithGenericReader()
    {
        ChatSessionEntity session(QStringLiteral("gpt-4o"), QStringLiteral("openai"), QStringLiteral("T"),
                                  micros(1'000'999));
        auto full = std::make_shared<ChatMessageEntity>(QStringLiteral("hi"), QStringLiteral("user"), micros(-1),
                                                        7, 0.25);
        full->cachedInputTokens = 40;
        full->reasoningTokens = 12;
        full->tokensEstimated = true;
        full->cost = 0.5;
        full->priceEntry = QStringLiteral("gpt-4o 2024-08-06");
        full->outcome = ChatMessageEntity::stoppedOutcome;
        full->versionOf = 3;
        full->superseded = true;
        full->cacheWriteTokens = 30;
        full->attachments = QStringLiteral("[{\"name\":\"a.png\"}]");
        session.messages.add(full);
        session.deletedAt = micros(5000);
        ChatMessageEntity bare(QStringLiteral("\u00e9"), QStringLiteral("assistant"), micros(2000));
        AppSettingsEntity settings(50.0, true);
        settings.lastSessionId = 4;
        PriceOverrideEntity price(QStringLiteral("openai"), QStringLiteral("gpt-x"), 1.25, 0.125, 10.0, micros(7000));
        ProviderEntity provider;
        provider.providerId = QStringLiteral("user-1");
        provider.displayName = QStringLiteral("Ollama");
        provider.kind = QStringLiteral("openai-compatible");
        provider.address = QStringLiteral("http://localhost:11434/v1");
        provider.models = QStringLiteral("llama3.2\nqwen");
        provider.markedLocal = true;
        provider.leftOutParameters = QStringLiteral("stream_options");
        provider.removedAt = micros(9000);
        {
            const Store store = open();
            store.box<PriceOverrideEntity>().put(price);
            store.box<ProviderEntity>().put(provider);
            store.box<ChatSessionEntity>().put(session);
            store.box<ChatMessageEntity>().put(bare);
            store.box<AppSettingsEntity>().put(settings);
        }
        RawLmdb raw(_dir->path());

        const QByteArray sessionBytes = raw.get("records/2", session.id);
        const auto *s = flatbuffers::GetRoot<flatbuffers::Table>(sessionBytes.constData());
        QCOMPARE(s->GetField<std::int64_t>(slot(1), -1), std::int64_t(session.id));
        QCOMPARE(stringField(s, 2), std::string("T"));
        QCOMPARE(s->GetField<std::int64_t>(slot(3), -1), std::int64_t(1000));
        QCOMPARE(stringField(s, 4), std::string("gpt-4o"));
        QCOMPARE(stringField(s, 5), std::string("openai"));
        QCOMPARE(s->GetField<std::int64_t>(slot(6), -1), std::int64_t(5));
        QVERIFY(!s->CheckField(slot(7)));

        const QByteArray fullBytes = raw.get("records/1", full->id);
        const auto *m = flatbuffers::GetRoot<flatbuffers::Table>(fullBytes.constData());
        QCOMPARE(m->GetField<std::int64_t>(slot(1), -1), std::int64_t(full->id));
        QCOMPARE(stringField(m, 2), std::string("hi"));
        QCOMPARE(stringField(m, 3), std::string("user"));
        QCOMPARE(m->GetField<std::int64_t>(slot(4), 0), std::int64_t(-1));
        QCOMPARE(m->GetField<std::int64_t>(slot(5), -1), std::int64_t(7));
        QCOMPARE(m->GetField<double>(slot(6), -1.0), 0.25);
        QCOMPARE(m->GetField<std::int64_t>(slot(7), -1), std::int64_t(session.id));
        QVERIFY(!m->CheckField(slot(8)));
        QCOMPARE(m->GetField<std::int64_t>(slot(9), -1), std::int64_t(40));
        QVERIFY(!m->CheckField(slot(10)));
        QCOMPARE(m->GetField<std::int64_t>(slot(11), -1), std::int64_t(12));
        QCOMPARE(m->GetField<std::uint8_t>(slot(12), 9), std::uint8_t(1));
        QCOMPARE(m->GetField<double>(slot(13), -1.0), 0.5);
        QCOMPARE(stringField(m, 14), std::string("gpt-4o 2024-08-06"));
        QCOMPARE(stringField(m, 15), std::string("stopped"));
        QCOMPARE(m->GetField<std::int64_t>(slot(16), -1), std::int64_t(3));
        QCOMPARE(m->GetField<std::uint8_t>(slot(17), 9), std::uint8_t(1));
        QCOMPARE(m->GetField<std::int64_t>(slot(18), -1), std::int64_t(30));
        QVERIFY(!m->CheckField(slot(19)));
        QCOMPARE(stringField(m, 20), std::string("[{\"name\":\"a.png\"}]"));

        const QByteArray bareBytes = raw.get("records/1", bare.id);
        const auto *b = flatbuffers::GetRoot<flatbuffers::Table>(bareBytes.constData());
        QCOMPARE(b->GetField<std::int64_t>(slot(1), -1), std::int64_t(bare.id));
        QCOMPARE(stringField(b, 2), std::string("\xc3\xa9"));
        QCOMPARE(stringField(b, 3), std::string("assistant"));
        QCOMPARE(b->GetField<std::int64_t>(slot(4), -1), std::int64_t(2));
        QVERIFY(!b->CheckField(slot(5)));
        QVERIFY(!b->CheckField(slot(6)));
        QVERIFY(b->CheckField(slot(7))); // written even without a session
        QCOMPARE(b->GetField<std::int64_t>(slot(7), -1), std::int64_t(0));
        QVERIFY(!b->CheckField(slot(20))); // no attachments: nothing written
        for (int k : {8, 9, 10, 11, 13, 18})
            QVERIFY2(!b->CheckField(slot(k)), qPrintable(QString::number(k)));
        QCOMPARE(stringField(b, 15), std::string());

        const QByteArray settingsBytes = raw.get("records/3", settings.id);
        const auto *a = flatbuffers::GetRoot<flatbuffers::Table>(settingsBytes.constData());
        QCOMPARE(a->GetField<std::int64_t>(slot(1), -1), std::int64_t(settings.id));
        QCOMPARE(a->GetField<double>(slot(2), -1.0), 50.0);
        QCOMPARE(a->GetField<std::uint8_t>(slot(3), 9), std::uint8_t(1));
        QCOMPARE(a->GetField<std::int64_t>(slot(4), -1), std::int64_t(4));
        QCOMPARE(a->GetField<std::int64_t>(slot(5), -1), std::int64_t(0)); // usage totals never built
        QCOMPARE(stringField(a, 6), std::string()); // no price address
        QCOMPARE(a->GetField<std::uint8_t>(slot(7), 9), std::uint8_t(0));
        QVERIFY(!a->CheckField(slot(8)));

        const QByteArray priceBytes = raw.get("records/4", price.id);
        const auto *p = flatbuffers::GetRoot<flatbuffers::Table>(priceBytes.constData());
        QCOMPARE(p->GetField<std::int64_t>(slot(1), -1), std::int64_t(price.id));
        QCOMPARE(stringField(p, 2), std::string("openai"));
        QCOMPARE(stringField(p, 3), std::string("gpt-x"));
        QCOMPARE(p->GetField<double>(slot(4), -1.0), 1.25);
        QCOMPARE(p->GetField<double>(slot(5), -1.0), 0.125);
        QCOMPARE(p->GetField<double>(slot(6), -1.0), 10.0);
        QCOMPARE(p->GetField<std::int64_t>(slot(7), -1), std::int64_t(7));

        const QByteArray providerBytes = raw.get("records/6", provider.id);
        const auto *r = flatbuffers::GetRoot<flatbuffers::Table>(providerBytes.constData());
        QCOMPARE(r->GetField<std::int64_t>(slot(1), -1), std::int64_t(provider.id));
        QCOMPARE(stringField(r, 2), std::string("user-1"));
        QCOMPARE(stringField(r, 3), std::string("Ollama"));
        QCOMPARE(stringField(r, 4), std::string("openai-compatible"));
        QCOMPARE(stringField(r, 5), std::string("http://localhost:11434/v1"));
        QCOMPARE(stringField(r, 6), std::string("llama3.2\nqwen"));
        QCOMPARE(r->GetField<std::uint8_t>(slot(7), 9), std::uint8_t(0));
        QCOMPARE(r->GetField<std::uint8_t>(slot(8), 9), std::uint8_t(1));
        QCOMPARE(stringField(r, 9), std::string("stream_options"));
        QCOMPARE(r->GetField<std::int64_t>(slot(10), -1), std::int64_t(9));

        // And back through the bindings.
        const Store store = open();
        const auto read = store.box<ChatMessageEntity>().get(full->id);
        QCOMPARE(read->inputTokens, std::optional<std::int64_t>());
        QCOMPARE(read->cachedInputTokens, std::optional<std::int64_t>(40));
        QCOMPARE(read->reasoningTokens, std::optional<std::int64_t>(12));
        QCOMPARE(read->cacheWriteTokens, std::optional<std::int64_t>(30));
        QVERIFY(read->tokensEstimated && read->superseded);
        QCOMPARE(read->cost, std::optional<double>(0.5));
        QCOMPARE(read->priceEntry, full->priceEntry);
        QCOMPARE(read->outcome, ChatMessageEntity::stoppedOutcome);
        QCOMPARE(read->versionOf, std::uint64_t(3));
        QCOMPARE(read->attachments, full->attachments);
        QCOMPARE(toEpochMilliseconds(*store.box<ChatSessionEntity>().get(session.id)->deletedAt), qint64(5));
        QVERIFY(!store.box<ChatSessionEntity>().getAll().empty());
        QCOMPARE(store.box<AppSettingsEntity>().get(settings.id)->lastSessionId, std::uint64_t(4));
        const auto readPrice = store.box<PriceOverrideEntity>().get(price.id);
        QCOMPARE(readPrice->model, QStringLiteral("gpt-x"));
        QCOMPARE(readPrice->outputPerMillion, 10.0);
        QCOMPARE(toEpochMilliseconds(readPrice->setAt), qint64(7));
        const auto readProvider = store.box<ProviderEntity>().get(provider.id);
        QCOMPARE(readProvider->models, provider.models);
        QVERIFY(readProvider->markedLocal && !readProvider->needsKey);
        QCOMPARE(toEpochMilliseconds(*readProvider->removedAt), qint64(9));
    }

    // A database written before the token counts, versions and price overrides were kept opens
    // with them absent, and new records gain them.
    void databaseOfThePreviousLayoutOpens()
    {
        Model previous = getObjectBoxModel();
        previous.entities.pop_back(); // ProviderEntity
        previous.entities.pop_back(); // UsageTotalEntity
        previous.entities.pop_back(); // PriceOverrideEntity
        previous.entities[0].properties.resize(7);
        previous.entities[1].properties.resize(5);
        previous.entities[2].properties.resize(3);
        std::uint64_t oldId = 0;
        {
            const Store store = Store::open(_dir->path(), previous);
            ChatMessageEntity old(QStringLiteral("old answer"), QStringLiteral("assistant"), micros(1000), 5, 0.01);
            oldId = store.box<ChatMessageEntity>().put(old);
        }
        const Store store = open();
        const auto old = store.box<ChatMessageEntity>().get(oldId);
        QCOMPARE(old->content, QStringLiteral("old answer"));
        QCOMPARE(old->estimatedCost, std::optional<double>(0.01));
        QVERIFY(!old->inputTokens && !old->cost && old->outcome.isEmpty() && !old->superseded);
        ChatMessageEntity fresh(QStringLiteral("new answer"), QStringLiteral("assistant"));
        fresh.outputTokens = 9;
        const auto freshId = store.box<ChatMessageEntity>().put(fresh);
        QCOMPARE(store.box<ChatMessageEntity>().get(freshId)->outputTokens, std::optional<std::int64_t>(9));
        PriceOverrideEntity price(QStringLiteral("gemini"), QStringLiteral("g"), 1, 0, 2);
        QVERIFY(store.box<PriceOverrideEntity>().put(price) > 0);
    }

    void newIdsAscendAndAreNeverReused()
    {
        {
            const Store store = open();
            const auto box = store.box<ChatSessionEntity>();
            for (std::uint64_t expected = 1; expected <= 3; ++expected) {
                ChatSessionEntity s(QStringLiteral("m"), QStringLiteral("openai"));
                QCOMPARE(box.put(s), expected);
            }
            ChatSessionEntity chosen(QStringLiteral("m"), QStringLiteral("openai"), QStringLiteral("ten"));
            chosen.id = 10;
            QCOMPARE(box.put(chosen), std::uint64_t(10));
            ChatSessionEntity next(QStringLiteral("m"), QStringLiteral("openai"));
            QCOMPARE(box.put(next), std::uint64_t(11));

            const auto second = box.get(2);
            second->title = QStringLiteral("renamed");
            QCOMPARE(box.put(*second), std::uint64_t(2));
            QVERIFY(!box.get(99));
            QVERIFY(!box.get(0));
        }
        const Store store = open();
        const auto box = store.box<ChatSessionEntity>();
        ChatSessionEntity afterReopen(QStringLiteral("m"), QStringLiteral("openai"));
        QCOMPARE(box.put(afterReopen), std::uint64_t(12));
        std::vector<std::uint64_t> ids;
        for (const auto &s : box.getAll())
            ids.push_back(s->id);
        QCOMPARE(ids, (std::vector<std::uint64_t>{1, 2, 3, 10, 11, 12}));
        QCOMPARE(box.get(2)->title, QStringLiteral("renamed"));
        QCOMPARE(box.get(10)->title, QStringLiteral("ten"));
        // The other entities keep sequences of their own.
        ChatMessageEntity m(QStringLiteral("c"), QStringLiteral("user"));
        QCOMPARE(store.box<ChatMessageEntity>().put(m), std::uint64_t(1));
    }

    void sessionPutStoresItsAddedMessages()
    {
        const Store store = open();
        ChatSessionEntity session(QStringLiteral("gpt-4o"), QStringLiteral("openai"));
        auto prompt = std::make_shared<ChatMessageEntity>(QStringLiteral("q"), QStringLiteral("user"));
        auto answer = std::make_shared<ChatMessageEntity>(QStringLiteral("a"), QStringLiteral("assistant"));
        session.messages.add(prompt);
        session.messages.add(answer);
        QCOMPARE(session.messages.size(), std::size_t(2)); // never stored: the added ones only

        store.box<ChatSessionEntity>().put(session);
        QVERIFY(session.id != 0);
        QVERIFY(prompt->id != 0 && answer->id > prompt->id);
        QCOMPARE(prompt->session.targetId(), session.id);
        store.box<ChatSessionEntity>().put(session); // stored messages are not stored again
        QCOMPARE(store.box<ChatMessageEntity>().getAll().size(), std::size_t(2));

        const auto read = open().box<ChatSessionEntity>().get(session.id);
        QCOMPARE(read->messages.size(), std::size_t(2));
        QCOMPARE(read->messages.at(0)->content, QStringLiteral("q"));
        QCOMPARE(read->messages.at(1)->id, answer->id);
        QCOMPARE(read->messages.at(1)->session.target()->id, session.id);

        // Added to a loaded list: listed after the stored ones, stored by the next put.
        auto more = std::make_shared<ChatMessageEntity>(QStringLiteral("q2"), QStringLiteral("user"));
        read->messages.add(more);
        QCOMPARE(read->messages.size(), std::size_t(3));
        QCOMPARE(read->messages.at(2), more);
        open().box<ChatSessionEntity>().put(*read);
        QStringList contents;
        const auto reread = open().box<ChatSessionEntity>().get(session.id);
        for (const auto &m : reread->messages)
            contents << m->content;
        QCOMPARE(contents, (QStringList{QStringLiteral("q"), QStringLiteral("a"), QStringLiteral("q2")}));
    }

    void relationsLoadOnceAndHold()
    {
        const Store store = open();
        ChatSessionEntity session(QStringLiteral("gpt-4o"), QStringLiteral("openai"), QStringLiteral("before"));
        session.messages.add(std::make_shared<ChatMessageEntity>(QStringLiteral("one"), QStringLiteral("user")));
        store.box<ChatSessionEntity>().put(session);

        const auto read = store.box<ChatSessionEntity>().get(session.id);
        const auto message = store.box<ChatMessageEntity>().get(session.messages.at(0)->id);
        QCOMPARE(read->messages.size(), std::size_t(1));
        const auto target = message->session.target();
        QCOMPARE(target->title, QStringLiteral("before"));

        // Changes stored afterwards do not reach lists and targets already loaded.
        ChatMessageEntity direct(QStringLiteral("two"), QStringLiteral("user"));
        direct.session.setTargetId(session.id);
        store.box<ChatMessageEntity>().put(direct);
        session.title = QStringLiteral("after");
        store.box<ChatSessionEntity>().put(session);
        QCOMPARE(read->messages.size(), std::size_t(1));
        QCOMPARE(message->session.target(), target);
        QCOMPARE(message->session.target()->title, QStringLiteral("before"));

        QCOMPARE(store.box<ChatSessionEntity>().get(session.id)->messages.size(), std::size_t(2));
        QCOMPARE(store.box<ChatMessageEntity>().get(message->id)->session.target()->title, QStringLiteral("after"));

        // A message moved to another session leaves the first one's list.
        ChatSessionEntity other(QStringLiteral("m"), QStringLiteral("gemini"));
        store.box<ChatSessionEntity>().put(other);
        direct.session.setTargetId(other.id);
        store.box<ChatMessageEntity>().put(direct);
        QCOMPARE(store.box<ChatSessionEntity>().get(session.id)->messages.size(), std::size_t(1));
        QCOMPARE(store.box<ChatSessionEntity>().get(other.id)->messages.at(0)->content, QStringLiteral("two"));
    }

    void toOneWithoutTarget_data()
    {
        QTest::addColumn<std::uint64_t>("targetId");
        QTest::newRow("no session") << std::uint64_t(0);
        QTest::newRow("a session that does not exist") << std::uint64_t(999);
    }
    void toOneWithoutTarget()
    {
        QFETCH(std::uint64_t, targetId);
        const Store store = open();
        ChatMessageEntity message(QStringLiteral("c"), QStringLiteral("user"));
        message.session.setTargetId(targetId);
        store.box<ChatMessageEntity>().put(message);
        const auto read = store.box<ChatMessageEntity>().get(message.id);
        QCOMPARE(read->session.targetId(), targetId);
        QVERIFY(!read->session.target());
    }

    void mapGrowsWhenFull()
    {
        const std::size_t small = 256 * 1024;
        const QString big(1024 * 1024, QLatin1Char('b')); // four times the first map on its own
        {
            Store::Options options;
            options.initialMapSize = small;
            const Store store = open(options);
            const auto box = store.box<ChatMessageEntity>();
            for (int i = 0; i < 300; ++i) {
                ChatMessageEntity m(QString(4000, QLatin1Char('a' + i % 26)), QStringLiteral("user"));
                box.put(m);
            }
            ChatMessageEntity large(big, QStringLiteral("assistant"));
            box.put(large);
            QVERIFY(store.engine().mapSize() > small);
        }
        const auto all = open().box<ChatMessageEntity>().getAll();
        QCOMPARE(all.size(), std::size_t(301));
        QCOMPARE(all[299]->content, QString(4000, QLatin1Char('a' + 299 % 26)));
        QCOMPARE(all[300]->content, big);
    }

    void refusesADifferentModel_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("named");
        QTest::newRow("entity uid") << 0 << QStringLiteral("entity ChatSessionEntity has uid");
        QTest::newRow("property uid") << 1 << QStringLiteral("property ChatMessageEntity.role");
        QTest::newRow("property type") << 2 << QStringLiteral("property AppSettingsEntity.budgetLimit");
        QTest::newRow("index uid") << 3 << QStringLiteral("index on ChatMessageEntity.sessionId");
    }
    void refusesADifferentModel()
    {
        QFETCH(int, change);
        QFETCH(QString, named);
        ChatSessionEntity kept(QStringLiteral("m"), QStringLiteral("openai"), QStringLiteral("kept"));
        open().box<ChatSessionEntity>().put(kept);

        Model other = getObjectBoxModel();
        switch (change) {
        case 0:
            other.entities[1].idUid.uid += 1;
            break;
        case 1:
            other.entities[0].properties[2].idUid.uid += 1;
            break;
        case 2:
            other.entities[2].properties[1].type = PropertyType::Long;
            break;
        case 3:
            other.entities[0].properties[6].index.uid += 1;
            break;
        }
        try {
            (void)Store::open(_dir->path(), other);
            QFAIL("a database written with another model was opened");
        } catch (const StoreError &e) {
            const QString text = QString::fromUtf8(e.what());
            QVERIFY2(text.contains(QStringLiteral("different data model")) && text.contains(named), e.what());
        }
        QCOMPARE(open().box<ChatSessionEntity>().get(kept.id)->title, QStringLiteral("kept"));
    }
};

QTEST_GUILESS_MAIN(ObjectStoreTest)
#include "object_store_test.moc"
