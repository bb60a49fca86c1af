/*
 * Exercises copying, restoring and compacting a whole database, mostly by running the vantor-db
 * program as a child process and judging its exit code and output. Every test starts from a fresh
 * root folder made in init, with the database folder inside it. Stores opened in the test process
 * are kept in short blocks, so that they are closed before a tool has to change the database. The
 * tests on refusal first hold the database, through SingleInstance or the real program, then
 * release it and expect the same kind of command to succeed.
 */
#include "store_programs.h"

#include "infrastructure/desktop/single_instance.h"
#include "infrastructure/storage/objectbox_entities.h"
#include "infrastructure/storage/engine/database_copy.h"
#include "infrastructure/storage/engine/database_lock.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Opens with the backup before an upgrade switched on. Tests that are not about upgrades call
// Store::open without these options.
Store openWith(const QString &dir, const Model &model)
{
    Store::Options options;
    options.backupBeforeUpgrade = true;
    return Store::open(dir, model, options);
}

// Runs the tool to its end and hands back its exit code and output, so a failed check can print
// what the tool said.
ProgramResult vantorDb(const QStringList &arguments)
{
    return runProgram(QStringLiteral(VANTOR_DB_TOOL), arguments);
}

} // namespace

/// Copies of the whole database: backups, upgrade backups, restore and what refuses while the
/// program runs.
class DatabaseCopyTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _root;
    QString _db;

private Q_SLOTS:
    // Runs before every test and every data row. Replacing _root deletes the previous folder with
    // all that was in it, so no database or backup carries over.
    void init()
    {
        _root = std::make_unique<QTemporaryDir>();
        _db = _root->filePath(QStringLiteral("vantor_data"));
        QVERIFY(QDir().mkpath(_db));
        // The program listens in the runtime folder; the children inherit this one.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(_root->path()));
    }

    void backupWhileAnotherProcessWritesIsWhole()
    {
        { const Store store = Store::open(_db, getObjectBoxModel()); }
        QProcess writer;
        writer.start(QStringLiteral(STORE_WRITER), {QStringLiteral("loop"), _db, QStringLiteral("7")});
        QVERIFY(writer.waitForStarted());
        for (int copy = 0; copy < 3; ++copy) {
            // Waits for fresh output from the writer, so each copy is taken while the writer is at
            // work and not before it has stored anything.
            QVERIFY(writer.waitForReadyRead(10000));
            writer.readAll();
            const QString dest = _root->filePath(QStringLiteral("copy%1").arg(copy));
            const ProgramResult backup = vantorDb({QStringLiteral("backup"), dest, _db});
            QVERIFY2(backup.exitCode == 0, qPrintable(backup.out));
            const ProgramResult check = vantorDb({QStringLiteral("check"), dest});
            QVERIFY2(check.exitCode == 0, qPrintable(check.out));
            // An empty copy would also pass the check. The space before the 0 keeps a count such
            // as 10 records from matching.
            QVERIFY2(!check.out.contains(QStringLiteral(" 0 records")), qPrintable(check.out));
        }
        writer.kill();
        writer.waitForFinished();

        // A folder that already holds a database is not overwritten.
        const ProgramResult again = vantorDb({QStringLiteral("backup"), _root->filePath(QStringLiteral("copy0")), _db});
        // The first copy made above is the target here, so the refusal is tested against a real
        // database.
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.out.contains(QStringLiteral("already holds a database")), qPrintable(again.out));
    }

    void upgradeBackupIsMadeOnceAndTheLastThreeAreKept()
    {
        {
            const Store store = openWith(_db, laterLayout(0));
            ChatSessionEntity session(QStringLiteral("gpt-4o"), QStringLiteral("openai"), QStringLiteral("before"));
            store.box<ChatSessionEntity>().put(session);
        }
        { const Store same = openWith(_db, laterLayout(0)); }
        // Neither creating the database nor opening it again with the same layout counts as an
        // upgrade.
        QCOMPARE(DatabaseCopy::upgradeBackups(_db).size(), 0);

        { const Store newer = openWith(_db, laterLayout(1)); }
        const QStringList first = DatabaseCopy::upgradeBackups(_db);
        QCOMPARE(first.size(), 1);
        { const Store again = openWith(_db, laterLayout(1)); }
        // Comparing the whole list, not just its size, also shows that the first backup was not
        // replaced by another.
        QCOMPARE(DatabaseCopy::upgradeBackups(_db), first);
        // The backup is the database as the older layout left it.
        const ProgramResult dump = vantorDb({QStringLiteral("dump"), first[0]});
        QVERIFY2(dump.out.contains(QStringLiteral("\"title\":\"before\"")), qPrintable(dump.out));

        // Each pass opens with a newer layout and closes at once. Together with step 1 that makes
        // four upgrades, one more than the number of backups kept.
        for (int step = 2; step <= 4; ++step) {
            { const Store newer = openWith(_db, laterLayout(step)); }
        }
        const QStringList kept = DatabaseCopy::upgradeBackups(_db);
        QCOMPARE(kept.size(), DatabaseCopy::keptBackups);
        // The oldest backup is the one to go, and it must be gone from the disk as well as from
        // the list.
        QVERIFY(!kept.contains(first[0]));
        QVERIFY(!QFileInfo::exists(first[0]));
    }

    void restoreAndCompactRefuseWhileTheProgramRuns_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // SRC and DB stand for paths that are not known yet: this function runs before init has
        // made the folder for the row. The test puts the real paths in.
        QTest::newRow("restore") << QStringList{QStringLiteral("restore"), QStringLiteral("SRC"), QStringLiteral("DB")};
        QTest::newRow("compact") << QStringList{QStringLiteral("compact"), QStringLiteral("DB")};
        QTest::newRow("totals") << QStringList{QStringLiteral("totals"), QStringLiteral("DB")};
    }
    void restoreAndCompactRefuseWhileTheProgramRuns()
    {
        QFETCH(QStringList, arguments);
        const QString backup = _root->filePath(QStringLiteral("backup"));
        {
            const Store store = Store::open(_db, getObjectBoxModel());
            ChatSessionEntity session(QStringLiteral("gpt-4o"), QStringLiteral("openai"), QStringLiteral("old"));
            store.box<ChatSessionEntity>().put(session);
            // The backup is taken between the two puts, so it holds the title old while the
            // database goes on to new. The title found at the end therefore tells which of the two
            // is in place.
            DatabaseCopy::backup(_db, backup);
            session.title = QStringLiteral("new");
            store.box<ChatSessionEntity>().put(session);
        }
        arguments.replaceInStrings(QStringLiteral("SRC"), backup);
        arguments.replaceInStrings(QStringLiteral("DB"), _db);
        {
            // The test process itself plays the running program. The claim ends with this block,
            // which is what lets the same command succeed afterwards.
            SingleInstance running(_db);
            QCOMPARE(running.claim(), SingleInstance::Claim::first);
            const ProgramResult refused = vantorDb(arguments);
            QCOMPARE(refused.exitCode, 1);
            QVERIFY2(refused.out.contains(QStringLiteral("Vantor has the database in %1 open").arg(_db)),
                     qPrintable(refused.out));
            // Reading is still allowed while the database is held, and the title shows that the
            // refused command changed nothing.
            QVERIFY(vantorDb({QStringLiteral("dump"), _db}).out.contains(QStringLiteral("\"title\":\"new\"")));
        }
        const ProgramResult done = vantorDb(arguments);
        QVERIFY2(done.exitCode == 0, qPrintable(done.out));
        // Only restore brings back the older title; compact and totals must leave the data as it
        // was.
        const QString expected = arguments[0] == QLatin1String("restore") ? QStringLiteral("old") : QStringLiteral("new");
        QVERIFY(vantorDb({QStringLiteral("dump"), _db}).out.contains(QStringLiteral("\"title\":\"%1\"").arg(expected)));
        QCOMPARE(vantorDb({QStringLiteral("check"), _db}).exitCode, 0);
    }

    // The real program holds its database folder's lock: a second start that reaches the folder
    // through a symlinked home, with a runtime folder of its own, brings the first forward and
    // ends; vantor-db compact refuses by either path until the program has ended.
    void programAndUpkeepShareOneLockWhateverThePath()
    {
        const QString home = _root->filePath(QStringLiteral("home"));
        const QString linked = _root->filePath(QStringLiteral("linked-home"));
        QVERIFY(QDir().mkpath(home));
        QVERIFY(QFile::link(home, linked));
        const QString db = home + QStringLiteral("/Documents/vantor_data");
        const std::unique_ptr<QProcess> first = startApp(home, _root->path());
        // A started process is not enough. The second start has to reach the first one, so the
        // test waits until the lock's holder text has a line for the socket.
        QTRY_VERIFY_WITH_TIMEOUT(DatabaseLock::holderOf(db).contains("\nsocket "), 30000);

        // With a separate runtime folder the second start cannot find the first one there, which
        // leaves the lock in the database folder as their meeting point.
        QTemporaryDir otherRuntime;
        const std::unique_ptr<QProcess> second = startApp(linked, otherRuntime.path());
        const ProgramResult forwarded = finish(*second, 30000);
        QVERIFY2(forwarded.exitCode == 0
                     && forwarded.out.contains(QStringLiteral("Vantor is already running; its window was brought forward.")),
                 qPrintable(forwarded.out));
        // The direct path and the one through the link lead to the same folder and must be refused
        // alike.
        for (const QString &path : {db, linked + QStringLiteral("/Documents/vantor_data")}) {
            const ProgramResult refused = vantorDb({QStringLiteral("compact"), path});
            QVERIFY2(refused.exitCode == 1 && refused.out.contains(QStringLiteral("Vantor has the database in")),
                     qPrintable(refused.out));
        }
        // Neither the second start nor the refused commands may have ended the first program.
        QCOMPARE(first->state(), QProcess::Running);

        // Waiting for the end matters: the compact below succeeds only once the program has let go
        // of the lock.
        first->terminate();
        (void)finish(*first, 30000);
        const ProgramResult compacted = vantorDb({QStringLiteral("compact"), db});
        QVERIFY2(compacted.exitCode == 0, qPrintable(compacted.out));
    }

    void restoreRefusesWhatIsNotADatabase()
    {
        { const Store store = Store::open(_db, getObjectBoxModel()); }
        const QString empty = _root->filePath(QStringLiteral("empty"));
        QVERIFY(QDir().mkpath(empty));
        // Read while no store is open, so the bytes can be compared exactly later.
        const QByteArray before = [&] { QFile f(_db + QStringLiteral("/data.mdb")); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        const ProgramResult refused = vantorDb({QStringLiteral("restore"), empty, _db});
        QCOMPARE(refused.exitCode, 1);
        QFile after(_db + QStringLiteral("/data.mdb"));
        QVERIFY(after.open(QIODevice::ReadOnly));
        // The refusal must come before anything is written: the target has to be the same byte for
        // byte, not merely still readable.
        QCOMPARE(after.readAll(), before);
    }
};

QTEST_GUILESS_MAIN(DatabaseCopyTest)
#include "database_copy_test.moc"
