/*
 * Checks search over stored chats: which words match, which part of a snippet is marked, and how
 * the index on disk keeps up with the database. Some tests share one Store and one ChatSearch,
 * filled once before the first test, so chats they add remain for later tests unless deleted. The
 * tests of the index's life use directories of their own, close and reopen the store, and read the
 * counts of rebuilds and documents to tell catching up from starting over. The last tests call the
 * folding and snippet code directly, without a database.
 */
#include "infrastructure/storage/chat_archive.h"
#include "infrastructure/storage/chat_search.h"
#include "infrastructure/storage/objectbox_entities.h"
#include "core/text/text_fold.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Stores the texts as user messages in the given order and returns the chat's id. It is a free
// function so that tests with a store of their own can use it too.
std::uint64_t storeChat(const Store &store, const QString &title, const QStringList &texts)
{
    ChatSessionEntity session(QStringLiteral("gpt-4o"), QStringLiteral("openai"), title);
    for (const QString &text : texts)
        session.messages.add(std::make_shared<ChatMessageEntity>(text, QStringLiteral("user")));
    return store.box<ChatSessionEntity>().put(session);
}

/// The ids of the messages the index finds for @p query, after it caught up.
std::vector<std::uint64_t> indexed(const Store &store, const QString &query)
{
    // Asks the index itself instead of search(), so updateIndex must run first or messages stored
    // since the last update would be missing.
    const ChatSearch search(store);
    search.updateIndex();
    std::vector<std::uint64_t> ids;
    for (const auto &m : search.index().find(query, 50))
        ids.push_back(m.messageId);
    return ids;
}

// Returns only the nine permission bits. The struct starts zeroed, so a path that cannot be
// examined gives 0, which equals neither of the expected modes.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

} // namespace

/// Search across chats: what is found, what is not, and the snippet's mark.
class ChatSearchTest : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    // Optional because the store is opened only in initTestCase. Members are destroyed in reverse
    // order: the search, then the store it was made from, then the directory.
    std::optional<Store> _store;
    std::optional<ChatSearch> _search;
    std::uint64_t _deleted = 0;

    // Hides the free function of the same name inside the class, which is why the body and other
    // tests write ::storeChat to reach it.
    std::uint64_t storeChat(const QString &title, const QStringList &texts) { return ::storeChat(*_store, title, texts); }

private Q_SLOTS:
    // Runs once before all tests. The texts hold the accents, ligature, full-width letters, line
    // breaks and unspaced Japanese that the rows of finds_data ask for.
    void initTestCase()
    {
        _store.emplace(Store::open(_dir.path(), getObjectBoxModel()));
        storeChat(QStringLiteral("Trip to Zürich"), {QStringLiteral("Where should we eat?"),
                                                      QStringLiteral("Try the CAFÉ near the lake\nat noon")});
        storeChat(QStringLiteral("Emoji"), {QStringLiteral("A 🙂 smile and ﬁne ligatures"), QStringLiteral("ＡＢＣ wide")});
        storeChat(QStringLiteral("Design"), {QStringLiteral("The Architecture of the Straße\nis sound"),
                                             QStringLiteral("東京タワーの設計について")});
        // Deleted before the search object exists, so neither its text nor its title may ever get
        // from the store into the hits.
        _deleted = storeChat(QStringLiteral("Hidden plans"), {QStringLiteral("the password is hunter2")});
        QVERIFY(ChatArchive::deleteSession(*_store, _deleted));
        _search.emplace(*_store);
    }

    void finds_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("marked"); // the marked part of the first hit's snippet; empty: no hit
        QTest::addColumn<bool>("inTitle");
        // The mark shows the original's spelling, not the query's, though case differs in both
        // words.
        QTest::newRow("case") << QStringLiteral("café NEAR") << QStringLiteral("CAFÉ near") << false;
        QTest::newRow("accents dropped in the query") << QStringLiteral("cafe") << QStringLiteral("CAFÉ") << false;
        QTest::newRow("accents dropped in the text") << QStringLiteral("zurich") << QStringLiteral("Zürich") << true;
        // The emoji takes two UTF-16 units, so the mark is seven units long for six visible
        // characters; positions count units.
        QTest::newRow("across a multi-byte character") << QStringLiteral("a 🙂 sm") << QStringLiteral("A 🙂 sm") << false;
        QTest::newRow("compatibility forms") << QStringLiteral("fine") << QStringLiteral("ﬁne") << false;
        QTest::newRow("full-width letters") << QStringLiteral("abc") << QStringLiteral("ＡＢＣ") << false;
        QTest::newRow("title before text") << QStringLiteral("trip") << QStringLiteral("Trip") << true;
        // The stored text has a line break between the words, while the snippet shows a space
        // there, so the marked text differs from the message.
        QTest::newRow("across a line break") << QStringLiteral("lake\nat") << QStringLiteral("lake at") << false;
        QTest::newRow("start of a word") << QStringLiteral("arch") << QStringLiteral("Arch") << false;
        // The words stand apart and in the other order in the message. Both must be present, but
        // the mark falls on the first word of the query, although it comes last in the text.
        QTest::newRow("every word, in any order") << QStringLiteral("sound ARCHITECTURE") << QStringLiteral("sound")
                                                  << false;
        QTest::newRow("one word missing") << QStringLiteral("architecture submarine") << QString() << false;
        // A query word matches only from the start of a word, so the tail of "Architecture" finds
        // nothing.
        QTest::newRow("middle of a word") << QStringLiteral("itecture") << QString() << false;
        // No space comes before these characters in the message, so text written without spaces
        // must be searchable from within.
        QTest::newRow("Japanese without spaces") << QStringLiteral("タワー") << QStringLiteral("タワー") << false;
        QTest::newRow("Japanese, two words") << QStringLiteral("東京 設計") << QStringLiteral("東京") << false;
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
        // The match positions refer to the snippet, not to the whole message.
        QCOMPARE(hit.snippet.mid(hit.matchStart, hit.matchLength), marked);
        // A message id of 0 means that the chat's title matched and not one of its messages.
        QCOMPARE(hit.messageId == 0, inTitle);
        QVERIFY(hit.sessionId != _deleted);
    }

    // New messages and renames are found at the next search; a deletion drops what was found.
    void followsTheStore()
    {
        // The word must be unknown at first, so that the single hit below can come only from the
        // chat added next.
        QVERIFY(_search->search(QStringLiteral("quokka")).empty());
        const std::uint64_t id = storeChat(QStringLiteral("Animals"), {QStringLiteral("a quokka smiles")});
        const auto found = _search->search(QStringLiteral("quokka"));
        QCOMPARE(found.size(), std::size_t(1));
        QCOMPARE(found[0].sessionId, id);
        QCOMPARE(found[0].title, QStringLiteral("Animals"));

        auto session = _store->box<ChatSessionEntity>().get(id);
        session->title = QStringLiteral("Marsupials");
        _store->box<ChatSessionEntity>().put(*session);
        // The query is the start of "Marsupials", found only if the index took up the changed
        // title.
        QCOMPARE(_search->search(QStringLiteral("marsupial")).size(), std::size_t(1));

        QVERIFY(ChatArchive::deleteSession(*_store, id));
        // Checks a word of the message and one of the title, since both have to go with the chat.
        QVERIFY(_search->search(QStringLiteral("quokka")).empty());
        QVERIFY(_search->search(QStringLiteral("marsupial")).empty());
        // The index itself dropped the deleted chat's text, not only the hits.
        QVERIFY(_search->index().find(QStringLiteral("quokka"), 50).empty());
    }

    // A text of megabytes is indexed a piece at a time: every word is found, those at the ends of
    // the pieces too, and a piece of a text without spaces ends between two characters.
    void aLongTextIsIndexedWhole()
    {
        QString prose;
        // Grows to 2,560,000 characters of "filler ", with every 50,000th word replaced by a
        // numbered one. That takes about 365,700 words, so the markers run from wombat0 (i =
        // 49,999) to wombat6 (i = 349,999), spread over the whole text.
        for (int i = 0; prose.size() < 2500 * 1024; ++i)
            prose += i % 50000 == 49999 ? QStringLiteral("wombat%1 ").arg(i / 50000) : QStringLiteral("filler ");
        prose += QStringLiteral("platypus");
        // 716,800 letters of two UTF-8 bytes each without a space: there is no word end to cut at,
        // and a cut at an arbitrary byte could split a letter.
        const QString unspaced = QStringLiteral("\u00e9").repeated(700 * 1024) + QStringLiteral(" echidna");
        const std::uint64_t chat = storeChat(QStringLiteral("Long"), {prose, unspaced});
        for (const QString &word : {QStringLiteral("platypus"), QStringLiteral("echidna"), QStringLiteral("wombat0"),
                                    QStringLiteral("wombat2"), QStringLiteral("wombat6")}) {
            const auto found = _search->search(word);
            // Exactly one hit, although the message was indexed in several pieces.
            QVERIFY2(found.size() == 1 && found[0].sessionId == chat, qPrintable(word));
        }
        // These are the tails of "filler". Since matches begin at word starts, a hit would mean
        // that a piece ended inside a word and its rest was indexed as a new one.
        for (const QString &cut : {QStringLiteral("iller"), QStringLiteral("ller"), QStringLiteral("ler"), QStringLiteral("er")})
            QVERIFY2(_search->search(cut).empty(), qPrintable(cut)); // no word was cut in two
        // Takes the long chat out of the shared store, so its wombat words do not turn up in later
        // searches.
        QVERIFY(ChatArchive::deleteSession(*_store, chat));
    }

    // The index lives on after the store closes, follows a deletion made while it was closed,
    // and is not built again when it matches.
    void indexFollowsTheStoreAcrossRuns()
    {
        QTemporaryDir dir;
        std::uint64_t kept = 0;
        std::uint64_t gone = 0;
        {
            const Store store = Store::open(dir.path(), getObjectBoxModel());
            ::storeChat(store, QStringLiteral("One"), {QStringLiteral("the first platypus")});
            gone = ::storeChat(store, QStringLiteral("Two"), {QStringLiteral("a second platypus")});
            // Builds the index while both chats exist, so that the index on disk is out of date
            // after the next block.
            QCOMPARE(indexed(store, QStringLiteral("platypus")).size(), std::size_t(2));
        }
        {
            // Another run, with no search: a deletion and a new message.
            const Store store = Store::open(dir.path(), getObjectBoxModel());
            QVERIFY(ChatArchive::deleteSession(store, gone));
            kept = ::storeChat(store, QStringLiteral("Three"), {QStringLiteral("platypus three")});
        }
        const Store store = Store::open(dir.path(), getObjectBoxModel());
        const ChatSearch search(store);
        const auto hits = search.search(QStringLiteral("platypus"));
        // Zero rebuilds means that the existing index was brought up to date: one message dropped
        // and one added.
        QCOMPARE(search.index().rebuilds(), 0);
        // Counts the messages of the two chats left; their titles are not part of this number.
        QCOMPARE(search.index().documentCount(), std::uint64_t(2));
        QCOMPARE(hits.size(), std::size_t(2));
        // The chat stored last comes first.
        QCOMPARE(hits[0].sessionId, kept);
        QCOMPARE(hits[0].snippet, QStringLiteral("platypus three"));
    }

    // The index is built again when it cannot be used or is not of this copy of the database;
    // what it found before that is then gone.
    void indexIsBuiltAgain_data()
    {
        // Each row names one way to spoil the index; the test branches on that word.
        QTest::addColumn<QString>("change");
        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("damaged") << QStringLiteral("damaged");
        QTest::newRow("an older copy of the database") << QStringLiteral("older");
        QTest::newRow("the index of another database") << QStringLiteral("other");
    }
    void indexIsBuiltAgain()
    {
        QFETCH(QString, change);
        QTemporaryDir dir;
        QTemporaryDir other;
        const QString index = SearchIndex::folderOf(dir.path());
        const QString data = QDir(dir.path()).filePath(QStringLiteral("data.mdb"));
        // Lies in the other directory under a name of its own, so it does not get in the way of
        // the database made there later.
        const QString backup = QDir(other.path()).filePath(QStringLiteral("backup.mdb"));
        {
            const Store store = Store::open(dir.path(), getObjectBoxModel());
            ::storeChat(store, QStringLiteral("Old"), {QStringLiteral("an echidna")});
        }
        // Copied while no store is open. This copy holds only the first echidna message.
        QVERIFY(QFile::copy(data, backup));
        {
            const Store store = Store::open(dir.path(), getObjectBoxModel());
            ::storeChat(store, QStringLiteral("New"), {QStringLiteral("a newer echidna"), QStringLiteral("a wallaby")});
            // Brings the index to three messages, two of them with an echidna, before the damage
            // is done.
            QCOMPARE(indexed(store, QStringLiteral("echidna")).size(), std::size_t(2));
        }
        if (change == u"missing") {
            QVERIFY(QDir(index).removeRecursively());
        } else if (change == u"damaged") {
            for (QDirIterator it(index, QDir::Files); it.hasNext();) {
                QFile file(it.next());
                QVERIFY(file.open(QIODevice::ReadWrite));
                // Overwrites each file from its start with as many bytes as it had, so neither a
                // missing file nor a changed size gives the damage away.
                file.write(QByteArray(static_cast<qsizetype>(file.size()), 'x'));
            }
        } else if (change == u"older") {
            // QFile::copy does not replace an existing file, so the newer database has to be
            // removed first. The index left in place then knows two messages that the database
            // does not.
            QVERIFY(QFile::remove(data));
            QVERIFY(QFile::copy(backup, data));
        } else {
            // Another database, as many messages, other times: its index moved here.
            {
                const Store store = Store::open(other.path(), getObjectBoxModel());
                // Makes the times of the other database's messages differ, so that an equal number
                // of messages is not enough to take its index for this one's.
                QTest::qWait(5);
                ::storeChat(store, QStringLiteral("Else"), {QStringLiteral("a wombat"), QStringLiteral("a koala"),
                                                         QStringLiteral("a dingo")});
                QCOMPARE(indexed(store, QStringLiteral("dingo")).size(), std::size_t(1));
            }
            // The folder must be gone before the foreign index can be renamed into its place.
            QVERIFY(QDir(index).removeRecursively());
            QVERIFY(QDir().rename(SearchIndex::folderOf(other.path()), index));
        }
        const Store store = Store::open(dir.path(), getObjectBoxModel());
        const ChatSearch search(store);
        // The older copy has only "an echidna"; in the other cases "a newer echidna" is there as
        // well.
        const std::size_t echidnas = change == u"older" ? 1 : 2;
        QCOMPARE(search.search(QStringLiteral("echidna")).size(), echidnas);
        // The dingo exists only in the other database, so a hit would come from the index that was
        // moved here.
        QVERIFY(search.search(QStringLiteral("dingo")).empty());
        // An index made where there was none does not count as a rebuild; replacing an unusable or
        // foreign one does.
        QCOMPARE(search.index().rebuilds(), change == u"missing" ? 0 : 1);
        QCOMPARE(search.index().documentCount(), std::uint64_t(echidnas == 1 ? 1 : 3));
    }

    // A build stopped halfway (the program quit) keeps what it indexed and goes on from there.
    void stoppedBuildGoesOnLater()
    {
        QTemporaryDir dir;
        const Store store = Store::open(dir.path(), getObjectBoxModel());
        QStringList texts;
        for (int i = 0; i < 5000; ++i)
            texts << QStringLiteral("line %1 of a bandicoot").arg(i);
        ::storeChat(store, QStringLiteral("Many"), texts);
        const ChatSearch search(store);
        std::vector<int> heard;
        // Stops from within the progress callback, so exactly one report is heard and the build
        // ends partway, as if the program had quit.
        search.updateIndex([&](int percent) {
            heard.push_back(percent);
            search.stopIndexing();
        });
        QCOMPARE(heard.size(), std::size_t(1));
        const std::uint64_t partial = search.index().documentCount();
        // Some messages must be indexed and some left, or the second call would have nothing to
        // continue.
        QVERIFY2(partial > 0 && partial < 5000, qPrintable(QString::number(partial)));
        search.updateIndex();
        QCOMPARE(search.index().documentCount(), std::uint64_t(5000));
        // Reaching 5000 without a rebuild shows that the second call kept the first part.
        QCOMPARE(search.index().rebuilds(), 0);
        // All 5000 messages match, and a search without an explicit limit returns 50 of them.
        QCOMPARE(search.search(QStringLiteral("bandicoot")).size(), std::size_t(50));
    }

    // The index is as private as the database: the folder 0700, its files 0600.
    void indexIsPrivate()
    {
        QTemporaryDir dir;
        // With this mask, files and folders created with the usual modes would be readable by
        // others (0644 and 0755), so the private modes can only come from the index code. The old
        // mask is put back after the block, as it applies to the whole process.
        const mode_t before = ::umask(022);
        {
            const Store store = Store::open(dir.path(), getObjectBoxModel());
            ::storeChat(store, QStringLiteral("Private"), {QStringLiteral("a secret numbat")});
            QCOMPARE(indexed(store, QStringLiteral("numbat")).size(), std::size_t(1));
        }
        ::umask(before);
        const QString index = SearchIndex::folderOf(dir.path());
        QCOMPARE(modeOf(index), mode_t(0700));
        int files = 0;
        // Hidden files are included, since QDir::Files alone would skip names that start with a
        // dot.
        for (QDirIterator it(index, QDir::Files | QDir::Hidden); it.hasNext(); ++files)
            QCOMPARE(modeOf(it.next()), mode_t(0600));
        // An empty folder would pass the loop without a single comparison.
        QVERIFY(files > 0);
    }

    // Three messages match and the limit is two, so the oldest, "wombat one", is left out. Within
    // one chat, too, the later message comes first.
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
        // These rows go straight to TextFold::find, which returns a start and a length in the
        // original text.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("marked"); // empty: no match
        QTest::newRow("accent in the text") << QStringLiteral("Le Café Blau") << QStringLiteral("CAFE") << QStringLiteral("Café");
        // The accent is a character of its own after the e, and the mark has to take it in rather
        // than end between the two.
        QTest::newRow("accent as a combining mark") << QStringLiteral("Café noir") << QStringLiteral("cafe")
                                                    << QStringLiteral("Café");
        // The third character folds to two letters and the query ends after the first of them. The
        // mark cannot cover half a character, so it takes the whole one.
        QTest::newRow("half of a character that folds to two") << QStringLiteral("Hoǆa") << QStringLiteral("HOD")
                                                               << QStringLiteral("Hoǆ");
        // Each emoji is two units, so the match starts at unit 8: four for the pair, four for " in
        // ".
        QTest::newRow("after surrogate pairs") << QStringLiteral("🙂🙂 in Zürich") << QStringLiteral("ZURICH")
                                               << QStringLiteral("Zürich");
        // Four letters in the query match three characters here, as the ligature folds to two.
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
        // Holds both ways: a row without marked text must find nothing, and the others must find
        // something.
        QCOMPARE(match.has_value(), !marked.isEmpty());
        if (match)
            QCOMPARE(text.mid(match->start, match->length), marked);
    }

    void snippetIsCutAroundTheMatch()
    {
        SearchHit hit;
        // 206 characters with the match in the middle, so there is text to cut away on both sides.
        const QString text = QString(100, u'x') + QStringLiteral("needle") + QString(100, u'y');
        ChatSearch::cutSnippet(text, QStringLiteral("NEEDLE"), hit);
        QVERIFY(hit.snippet.startsWith(u'…') && hit.snippet.endsWith(u'…'));
        // The start must allow for the leading ellipsis and the removed text; a position in the
        // original, 100 here, would miss the word.
        QCOMPARE(hit.snippet.mid(hit.matchStart, hit.matchLength), QStringLiteral("needle"));
        QVERIFY(hit.snippet.size() < 100);
    }
};

QTEST_GUILESS_MAIN(ChatSearchTest)
#include "chat_search_test.moc"
