#include "infrastructure/storage/chat_archive.h"
#include "infrastructure/storage/chat_search.h"
#include "infrastructure/storage/objectbox_entities.h"
#include "core/text/text_fold.h"

#include <QTemporaryDir>
#include <QTest>

/// Search across chats: what is found, what is not, and the snippet's mark.
class ChatSearchTest : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    std::optional<Store> _store;
    std::optional<ChatSearch> _search;
    std::uint64_t _deleted = 0;

    std::uint64_t storeChat(const QString &title, const QStringList &texts)
    {
        ChatSessionEntity session(QStringLiteral("gpt-4o"), QStringLiteral("openai"), title);
        for (const QString &text : texts)
            session.messages.add(std::make_shared<ChatMessageEntity>(text, QStringLiteral("user")));
        return _store->box<ChatSessionEntity>().put(session);
    }

private Q_SLOTS:
    void initTestCase()
    {
        _store.emplace(Store::open(_dir.path(), getObjectBoxModel()));
        storeChat(QStringLiteral("Trip to Zürich"), {QStringLiteral("Where should we eat?"),
                                                      QStringLiteral("Try the CAFÉ near the lake\nat noon")});
        storeChat(QStringLiteral("Emoji"), {QStringLiteral("A 🙂 smile and ﬁne ligatures"), QStringLiteral("ＡＢＣ wide")});
        _deleted = storeChat(QStringLiteral("Hidden plans"), {QStringLiteral("the password is hunter2")});
        QVERIFY(ChatArchive::deleteSession(*_store, _deleted));
        _search.emplace(*_store);
    }

    void finds_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("marked"); // the marked part of the first hit's snippet; empty: no hit
        QTest::addColumn<bool>("inTitle");
        QTest::newRow("case") << QStringLiteral("café NEAR") << QStringLiteral("CAFÉ near") << false;
        QTest::newRow("accents dropped in the query") << QStringLiteral("cafe") << QStringLiteral("CAFÉ") << false;
        QTest::newRow("accents dropped in the text") << QStringLiteral("zurich") << QStringLiteral("Zürich") << true;
        QTest::newRow("across a multi-byte character") << QStringLiteral("a 🙂 sm") << QStringLiteral("A 🙂 sm") << false;
        QTest::newRow("compatibility forms") << QStringLiteral("fine") << QStringLiteral("ﬁne") << false;
        QTest::newRow("full-width letters") << QStringLiteral("abc") << QStringLiteral("ＡＢＣ") << false;
        QTest::newRow("title before text") << QStringLiteral("trip") << QStringLiteral("Trip") << true;
        QTest::newRow("across a line break") << QStringLiteral("lake\nat") << QStringLiteral("lake at") << false;
        QTest::newRow("no match") << QStringLiteral("submarine") << QString() << false;
        QTest::newRow("blank query") << QStringLiteral("   ") << QString() << false;
        QTest::newRow("deleted chat's text") << QStringLiteral("hunter2") << QString() << false;
        QTest::newRow("deleted chat's title") << QStringLiteral("hidden plans") << QString() << false;
    }
    void finds()
    {
        QFETCH(QString, query);
        QFETCH(QString, marked);
        QFETCH(bool, inTitle);
        const std::vector<SearchHit> hits = _search->search(query);
        if (marked.isEmpty()) {
            QCOMPARE(hits.size(), std::size_t(0));
            return;
        }
        QVERIFY(!hits.empty());
        const SearchHit &hit = hits.front();
        QCOMPARE(hit.snippet.mid(hit.matchStart, hit.matchLength), marked);
        QCOMPARE(hit.messageId == 0, inTitle);
        QVERIFY(hit.sessionId != _deleted);
    }

    // New messages and renames are found at the next search; a deletion drops what was found.
    void followsTheStore()
    {
        QVERIFY(_search->search(QStringLiteral("quokka")).empty());
        const std::uint64_t id = storeChat(QStringLiteral("Animals"), {QStringLiteral("a quokka smiles")});
        const auto found = _search->search(QStringLiteral("quokka"));
        QCOMPARE(found.size(), std::size_t(1));
        QCOMPARE(found[0].sessionId, id);
        QCOMPARE(found[0].title, QStringLiteral("Animals"));

        auto session = _store->box<ChatSessionEntity>().get(id);
        session->title = QStringLiteral("Marsupials");
        _store->box<ChatSessionEntity>().put(*session);
        QCOMPARE(_search->search(QStringLiteral("marsupial")).size(), std::size_t(1));

        QVERIFY(ChatArchive::deleteSession(*_store, id));
        QVERIFY(_search->search(QStringLiteral("quokka")).empty());
        QVERIFY(_search->search(QStringLiteral("marsupial")).empty());
    }

    void newestMessagesComeFirstUpToTheLimit()
    {
        const std::uint64_t id = storeChat(QStringLiteral("Counting"),
                                           {QStringLiteral("wombat one"), QStringLiteral("wombat two"),
                                            QStringLiteral("wombat three")});
        const auto hits = _search->search(QStringLiteral("wombat"), 2);
        QCOMPARE(hits.size(), std::size_t(2));
        QCOMPARE(hits[0].snippet, QStringLiteral("wombat three"));
        QCOMPARE(hits[1].snippet, QStringLiteral("wombat two"));
        QCOMPARE(hits[0].sessionId, id);
    }

    // A match in the folded text marks whole characters of the original, however many UTF-16
    // units each one has and folds to.
    void matchIsFoundInTheOriginal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("marked"); // empty: no match
        QTest::newRow("accent in the text") << QStringLiteral("Le Café Blau") << QStringLiteral("CAFE") << QStringLiteral("Café");
        QTest::newRow("accent as a combining mark") << QStringLiteral("Café noir") << QStringLiteral("cafe")
                                                    << QStringLiteral("Café");
        QTest::newRow("half of a character that folds to two") << QStringLiteral("Hoǆa") << QStringLiteral("HOD")
                                                               << QStringLiteral("Hoǆ");
        QTest::newRow("after surrogate pairs") << QStringLiteral("🙂🙂 in Zürich") << QStringLiteral("ZURICH")
                                               << QStringLiteral("Zürich");
        QTest::newRow("ligature") << QStringLiteral("a ﬁne day") << QStringLiteral("fine") << QStringLiteral("ﬁne");
        QTest::newRow("no match") << QStringLiteral("Café") << QStringLiteral("tea") << QString();
        QTest::newRow("blank query") << QStringLiteral("Café") << QStringLiteral("  ") << QString();
    }
    void matchIsFoundInTheOriginal()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QString, marked);
        const std::optional<TextFold::Span> match = TextFold::find(text, query);
        QCOMPARE(match.has_value(), !marked.isEmpty());
        if (match)
            QCOMPARE(text.mid(match->start, match->length), marked);
    }

    void snippetIsCutAroundTheMatch()
    {
        SearchHit hit;
        const QString text = QString(100, u'x') + QStringLiteral("needle") + QString(100, u'y');
        ChatSearch::cutSnippet(text, QStringLiteral("NEEDLE"), hit);
        QVERIFY(hit.snippet.startsWith(u'…') && hit.snippet.endsWith(u'…'));
        QCOMPARE(hit.snippet.mid(hit.matchStart, hit.matchLength), QStringLiteral("needle"));
        QVERIFY(hit.snippet.size() < 100);
    }
};

QTEST_GUILESS_MAIN(ChatSearchTest)
#include "chat_search_test.moc"
