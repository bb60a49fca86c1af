#include "output_capture.h"
#include "raw_lmdb.h"
#include "store_programs.h"

#include "infrastructure/storage/engine/store_error.h"
#include "infrastructure/storage/objectbox_entities.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <chrono>
#include <functional>
#include <limits>
#include <future>
#include <map>
#include <optional>
#include <thread>

/// The store when things go wrong: damaged records and indexes, a disk that fills up, a writer
/// killed at random moments.
class StoreEngineTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;

    Store open() { return Store::open(_dir->path(), getObjectBoxModel()); }

    [[nodiscard]] QByteArray dataFile() const
    {
        QFile file(_dir->filePath(QStringLiteral("data.mdb")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    /// Two sessions (ids 1 and 2), the first with one message.
    void storeTwoSessions()
    {
        const Store store = open();
        ChatSessionEntity first(QStringLiteral("gpt-4o"), QStringLiteral("openai"), QStringLiteral("first"));
        first.messages.add(std::make_shared<ChatMessageEntity>(QStringLiteral("hello"), QStringLiteral("user")));
        ChatSessionEntity second(QStringLiteral("gpt-4o"), QStringLiteral("openai"), QStringLiteral("second"));
        store.box<ChatSessionEntity>().put(first);
        store.box<ChatSessionEntity>().put(second);
    }

private Q_SLOTS:
    void init() { _dir = std::make_unique<QTemporaryDir>(); }

    void damagedRecordGivesClearError_data()
    {
        QTest::addColumn<int>("damage");
        QTest::newRow("cut short") << 0;
        QTest::newRow("garbage") << 1;
        QTest::newRow("root offset past the end") << 2;
        QTest::newRow("another record's bytes") << 3;
    }
    void damagedRecordGivesClearError()
    {
        QFETCH(int, damage);
        storeTwoSessions();
        {
            RawLmdb raw(_dir->path());
            QByteArray bytes = raw.get("records/2", 1);
            switch (damage) {
            case 0:
                bytes.truncate(6);
                break;
            case 1:
                bytes = QByteArray(64, '\xab');
                break;
            case 2:
                bytes[0] = '\xf0';
                bytes[1] = '\x7f';
                break;
            case 3:
                bytes = raw.get("records/2", 2);
                break;
            }
            raw.put("records/2", 1, bytes);
        }

        const Store store = open();
        const auto box = store.box<ChatSessionEntity>();
        const auto expectNamed = [](const std::function<void()> &read) {
            try {
                read();
            } catch (const StoreError &e) {
                return QString::fromUtf8(e.what()).contains(QStringLiteral("ChatSessionEntity with id 1 is damaged"));
            }
            return false;
        };
        QVERIFY(expectNamed([&] { (void)box.get(1); }));
        QVERIFY(expectNamed([&] { (void)box.getAll(); }));
        QVERIFY(expectNamed([&] { (void)store.box<ChatMessageEntity>().getAll().at(0)->session.target(); }));
        QCOMPARE(box.get(2)->title, QStringLiteral("second"));

        const ProgramResult check = runVantorDb(QStringLiteral("check"), _dir->path());
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.out.contains(QStringLiteral("ChatSessionEntity with id 1 is damaged")), qPrintable(check.out));
        const ProgramResult dump = runVantorDb(QStringLiteral("dump"), _dir->path());
        QCOMPARE(dump.exitCode, 1);
        QCOMPARE(dump.out.count(QStringLiteral("\"error\"")), 1);
    }

    void damagedIndexEntryGivesClearError()
    {
        storeTwoSessions();
        RawLmdb(_dir->path()).putIndexEntry("index/1", 1, 999);
        try {
            (void)open().box<ChatSessionEntity>().get(1)->messages.size();
            QFAIL("a list with a dangling index entry was loaded");
        } catch (const StoreError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("ChatMessageEntity with id 999")), e.what());
        }
        const ProgramResult check = runVantorDb(QStringLiteral("check"), _dir->path());
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.out.contains(QStringLiteral("ChatMessageEntity.sessionId lists ChatMessageEntity id 999")),
                 qPrintable(check.out));
    }

    // The checker finds both ways an index can disagree with its records: a record it does not
    // list, and an entry under a value its record does not hold (or for no record at all).
    void checkNamesIndexEntriesMissingAndExtra()
    {
        storeTwoSessions(); // message 1 in session 1, and its usage total
        {
            RawLmdb raw(_dir->path());
            raw.deleteIndexEntry("index/1", 1, 1);
            raw.putIndexEntry("index/1", 2, 1);
            raw.putIndexEntry("index/1", 1, 999);
        }
        const ProgramResult check = runVantorDb(QStringLiteral("check"), _dir->path());
        QCOMPARE(check.exitCode, 1);
        const QString expected = QStringLiteral(
            "problem: ChatMessageEntity id 1 holds sessionId = 1, but the index on ChatMessageEntity.sessionId does "
            "not list it.\n"
            "problem: the index on ChatMessageEntity.sessionId lists ChatMessageEntity id 999 under 1, but no such "
            "record holds that value.\n"
            "problem: the index on ChatMessageEntity.sessionId lists ChatMessageEntity id 1 under 2, but no such "
            "record holds that value.\n");
        QVERIFY2(check.out.contains(expected), qPrintable(check.out));
        QVERIFY2(check.out.contains(QStringLiteral("4 records and 3 index entries checked, 3 problems")), qPrintable(check.out));
    }

    // The store writes only into a database that is Vantor's and whole: tables are made only in a
    // new one, so another program's database, or one whose tables are gone, is refused untouched.
    void refusesWhatIsNotOursOrNotWhole_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("named");
        const QString notOurs = QStringLiteral("holds no Vantor database");
        QTest::newRow("another program's table") << 0 << notOurs;
        QTest::newRow("another program's keys") << 1 << notOurs;
        QTest::newRow("another program's meta table") << 2 << notOurs;
        QTest::newRow("a table gone") << 3 << QStringLiteral("its table records/2 cannot be found");
    }
    void refusesWhatIsNotOursOrNotWhole()
    {
        QFETCH(int, kind);
        QFETCH(QString, named);
        if (kind == 3)
            storeTwoSessions();
        {
            RawLmdb raw(_dir->path());
            switch (kind) {
            case 0:
                raw.putText("settings", "theme", "dark");
                break;
            case 1:
                raw.putText(nullptr, "theme", "dark");
                break;
            case 2:
                raw.putText("meta", "version", "7");
                break;
            case 3:
                raw.drop("records/2");
                break;
            }
        }
        const QByteArray before = dataFile();
        try {
            (void)open();
            QFAIL("the database was opened for writing");
        } catch (const StoreError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(named), e.what());
        }
        QVERIFY(dataFile() == before);
        const ProgramResult check = runVantorDb(QStringLiteral("check"), _dir->path());
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.out.contains(named), qPrintable(check.out));
    }

    // An id sequence below the highest stored id would hand out a stored record's id: the open
    // raises it, says so once, and the next new record takes a fresh id.
    void lowIdSequenceIsRaised_data()
    {
        QTest::addColumn<QByteArray>("sequence");
        QTest::addColumn<QString>("said");
        QTest::newRow("below") << QByteArray("\1\0\0\0\0\0\0\0", 8)
                               << QStringLiteral("stood at 1, below its highest stored id 2");
        QTest::newRow("at zero") << QByteArray(8, '\0') << QStringLiteral("stood at 0, below its highest stored id 2");
        QTest::newRow("unreadable") << QByteArray("\1\0\0", 3) << QStringLiteral("was unreadable");
    }
    void lowIdSequenceIsRaised()
    {
        QFETCH(QByteArray, sequence);
        QFETCH(QString, said);
        storeTwoSessions();
        RawLmdb(_dir->path()).putText("meta", "sequence/2", sequence);

        std::optional<Store> store;
        vantor::test::OutputCapture capture;
        store.emplace(open());
        QCOMPARE(capture.finish().out,
                 QStringLiteral("Vantor: repaired the id sequence of ChatSessionEntity in %1: it %2, so a new record "
                                "would have overwritten a stored one; new records now get ids above 2\n")
                     .arg(_dir->path(), said));
        ChatSessionEntity third(QStringLiteral("gpt-4o"), QStringLiteral("openai"), QStringLiteral("third"));
        QCOMPARE(store->box<ChatSessionEntity>().put(third), std::uint64_t(3));
        QCOMPARE(store->box<ChatSessionEntity>().get(2)->title, QStringLiteral("second"));
        QCOMPARE(store->box<ChatSessionEntity>().get(1)->messages.size(), std::size_t(1));
        store.reset();

        vantor::test::OutputCapture again;
        (void)open();
        QCOMPARE(again.finish().out, QString());
        QCOMPARE(runVantorDb(QStringLiteral("check"), _dir->path()).exitCode, 0);
    }

    // An id sequence at the top of its range does not start again at 0: the put fails with a
    // clear error and every stored record stays as it was.
    void idSequenceAtItsTopIsAnError_data()
    {
        QTest::addColumn<std::uint64_t>("sequence");
        QTest::addColumn<int>("idsLeft");
        QTest::newRow("at the top") << std::numeric_limits<std::uint64_t>::max() << 0;
        QTest::newRow("one below") << std::numeric_limits<std::uint64_t>::max() - 1 << 1;
    }
    void idSequenceAtItsTopIsAnError()
    {
        QFETCH(std::uint64_t, sequence);
        QFETCH(int, idsLeft);
        storeTwoSessions();
        RawLmdb(_dir->path()).putText("meta", "sequence/2", QByteArray(reinterpret_cast<const char *>(&sequence), 8));

        const Store store = open();
        const auto sessions = store.box<ChatSessionEntity>();
        for (int i = 0; i < idsLeft; ++i) {
            ChatSessionEntity last(QStringLiteral("gpt-4o"), QStringLiteral("openai"), QStringLiteral("last"));
            QCOMPARE(sessions.put(last), sequence + 1 + std::uint64_t(i));
        }
        ChatSessionEntity wrapped(QStringLiteral("gpt-4o"), QStringLiteral("openai"), QStringLiteral("wrapped"));
        try {
            (void)sessions.put(wrapped);
            QFAIL("a new id was handed out past the top of the sequence");
        } catch (const StoreError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("stands at its highest value")), e.what());
        }
        QCOMPARE(wrapped.id, std::uint64_t(0));
        QCOMPARE(sessions.get(1)->title, QStringLiteral("first"));
        QCOMPARE(sessions.get(2)->title, QStringLiteral("second"));
        QCOMPARE(sessions.getAll().size(), std::size_t(2 + idsLeft));
        QVERIFY(!sessions.get(0));
    }

    // A data file cut under a process that has it open: the reads of the map past its end end the
    // process with a message naming the database, not with SIGBUS.
    void readPastTheFileEndsWithAMessage()
    {
        storeTwoSessions();
        const ProgramResult cut = runProgram(QStringLiteral(STORE_WRITER), {QStringLiteral("cut"), _dir->path()});
        QVERIFY2(cut.exitCode == 1
                     && cut.out.contains(QStringLiteral("store_writer: the database in %1 is damaged: a read reached past "
                                                        "the end of its data file")
                                             .arg(_dir->path())),
                 qPrintable(cut.out));
    }

    // A disk that fills up (here: a file size limit in a child process) fails the put, stores
    // nothing of it and gives the objects their ids back.
    void failedWriteChangesNothing()
    {
        storeTwoSessions();
        const ProgramResult fill = runProgram(QStringLiteral(STORE_WRITER), {QStringLiteral("fill"), _dir->path()});
        QCOMPARE(fill.exitCode, 0);
        const QStringList lines = fill.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.size() > 1 && lines.last().startsWith(QStringLiteral("failed 0 0 0 2: Could not save a new "
                                                                              "ChatSessionEntity")),
                 qPrintable(fill.out));
        QVERIFY2(lines.last().contains(QStringLiteral("nothing was changed")), qPrintable(lines.last()));

        const Store store = open();
        const auto sessions = store.box<ChatSessionEntity>().getAll();
        QCOMPARE(sessions.size(), std::size_t(2 + lines.size() - 1));
        QCOMPARE(store.box<ChatMessageEntity>().getAll().size(), std::size_t(1 + 2 * (lines.size() - 1)));
        QCOMPARE(runVantorDb(QStringLiteral("check"), _dir->path()).exitCode, 0);
        ChatSessionEntity after(QStringLiteral("m"), QStringLiteral("openai"));
        QCOMPARE(store.box<ChatSessionEntity>().put(after), sessions.back()->id + 1);
    }

    // A read on another thread (the search reads there) keeps the map where its records point: a
    // write that needs a larger map waits until the read has ended, then grows it.
    void mapGrowsOnlyAfterAReadOnAnotherThreadEnds()
    {
        const Store store = Store::open(_dir->path(), getObjectBoxModel(), {.initialMapSize = std::size_t{1} << 20});
        ChatSessionEntity first(QStringLiteral("gpt-4o"), QStringLiteral("openai"), QStringLiteral("first"));
        const std::uint64_t id = store.box<ChatSessionEntity>().put(first);
        const std::size_t before = store.engine().mapSize();

        QSemaphore holding;
        QSemaphore checked;
        QString seen;
        std::thread reader([&] {
            StoreTransaction txn = store.engine().readOnAnyThread();
            const std::span<const char> title = txn.record(Box<ChatSessionEntity>::entity(), id)->utf8(ChatSessionProperty::title);
            holding.release();
            checked.acquire();
            // Read from the map only now, after the writer tried to grow it.
            seen = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
        });
        holding.acquire();
        std::future<void> writing = std::async(std::launch::async, [&] {
            ChatSessionEntity big(QStringLiteral("gpt-4o"), QStringLiteral("openai"), QStringLiteral("big"));
            big.messages.add(std::make_shared<ChatMessageEntity>(QString(1 << 20, u'x'), QStringLiteral("user")));
            store.box<ChatSessionEntity>().put(big);
        });
        const std::future_status whileReading = writing.wait_for(std::chrono::milliseconds(500));
        checked.release();
        reader.join();
        writing.get();
        QCOMPARE(whileReading, std::future_status::timeout);
        QCOMPARE(seen, QStringLiteral("first"));
        QVERIFY(store.engine().mapSize() > before);
    }

    // A writer process is killed with SIGKILL at random moments while it stores sessions with their
    // messages. After every kill the store must hold every put that returned, each one whole, and
    // "vantor-db check" must find nothing wrong.
    void killedWriterLosesNothingThatReturned()
    {
        QTemporaryDir dir;
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        std::map<std::uint64_t, std::size_t> acknowledged; // session id -> messages when its put returned

        for (int round = 0; round < 30; ++round) {
            QProcess writer;
            writer.start(QStringLiteral(STORE_WRITER),
                         {QStringLiteral("loop"), dir.path(), QString::number(random.generate())});
            QVERIFY(writer.waitForStarted());
            // Every third round the kill may come while the store is still opening; the others
            // wait for the first stored session, whatever the load of the machine.
            const bool early = round % 3 == 0;
            if (!early)
                QVERIFY(writer.waitForReadyRead(10000));
            QThread::msleep(random.bounded(early ? 150 : 100));
            writer.kill(); // SIGKILL
            QVERIFY(writer.waitForFinished());

            const QList<QByteArray> lines = writer.readAllStandardOutput().split('\n');
            // The last piece is either empty or a line cut off by the kill.
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                const QList<QByteArray> fields = lines[i].split(' ');
                QCOMPARE(fields.size(), 2);
                auto &count = acknowledged[fields[0].toULongLong()];
                count = std::max<std::size_t>(count, fields[1].toULongLong());
            }

            const Store store = Store::open(dir.path(), getObjectBoxModel());
            std::size_t storedMessages = 0;
            for (const auto &session : store.box<ChatSessionEntity>().getAll()) {
                // The title is the number of messages the session's last put held: all or nothing.
                QCOMPARE(session->messages.size(), session->title.toULongLong());
                for (const auto &message : session->messages) {
                    QCOMPARE(message->session.targetId(), session->id);
                    const qsizetype length = message->content.section(QLatin1Char(' '), 3, 3).toLongLong();
                    QCOMPARE(message->content.size(), length);
                }
                storedMessages += session->messages.size();
                const auto it = acknowledged.find(session->id);
                QVERIFY(it == acknowledged.end() || session->messages.size() >= it->second);
            }
            QCOMPARE(store.box<ChatMessageEntity>().getAll().size(), storedMessages);
            for (const auto &[id, count] : acknowledged)
                QVERIFY2(store.box<ChatSessionEntity>().get(id), qPrintable(QStringLiteral("session %1 lost").arg(id)));

            QProcess check;
            check.start(QStringLiteral(VANTOR_DB_TOOL), {QStringLiteral("check"), dir.path()});
            QVERIFY(check.waitForFinished());
            QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());
        }
        QVERIFY(acknowledged.size() >= 20);
        qInfo("%zu sessions acknowledged over 30 rounds", acknowledged.size());
    }
};

QTEST_GUILESS_MAIN(StoreEngineTest)
#include "store_engine_test.moc"
