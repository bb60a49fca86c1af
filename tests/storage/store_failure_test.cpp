/*
 * Checks how the store reacts when its data or its surroundings are broken, and that the command
 * line tool reports the same damage. Tests first fill a temporary directory through the normal
 * store, close it, then harm it through RawLmdb, a foreign model or a size-limited child process.
 * After that they read it again in this process and with the tool in a child process. The create()
 * tests redirect HOME and standard output instead, as both the folder and the printed lines are
 * checked. Each step on a directory relies on the previous handle to it being closed.
 */
#include "raw_lmdb.h"

#include "coro_test.h"

#include "infrastructure/storage/objectbox_entities.h"
#include "infrastructure/storage/objectbox_store.h"
#include "infrastructure/storage/store_error.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <unistd.h>

#include <cstdio>
#include <functional>

namespace {

struct ToolResult {
    int exitCode = -1;
    QString out;
};

ToolResult runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A program that cannot start or runs past 30 seconds gives the default result: exit code -1
    // and no output.
    if (!process.waitForFinished(30000))
        return {};
    // A crash is mapped to -1 because exitCode() is meaningful only after a normal exit.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

ToolResult vantorDb(const QString &command, const QString &directory)
{
    return runProgram(QStringLiteral(VANTOR_DB_TOOL), {command, directory});
}

/// What @p work printed on standard output.
QString captureStdout(const std::function<void()> &work)
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    // Text still buffered from earlier prints must go out first, or it would end up in the
    // captured file.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(file.handle(), STDOUT_FILENO);
    // Puts the real standard output back if work throws; without it the rest of the test log would
    // go into the temporary file.
    auto restore = qScopeGuard([&] {
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    });
    work();
    // From here the restore is done by hand, because the file is read before the function returns.
    // Left armed, the guard would run again on a descriptor that is already closed.
    restore.dismiss();
    // Work's last text may still sit in the stdio buffer; it has to be flushed while the
    // descriptor still points to the file.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // The duplicated descriptor shares its offset with the file, and the writes moved that to the
    // end, so reading must start again from 0.
    file.seek(0);
    return QString::fromUtf8(file.readAll());
}

/// Runs ObjectBoxStore::create() and gives the text of the StoreError it fails with (empty when
/// it succeeds).
QString createError()
{
    // The lambda captures nothing, so the coroutine does not depend on the closure object staying
    // alive. Exceptions other than StoreError are passed on to the caller.
    auto attempt = []() -> QCoro::Task<QString> {
        try {
            co_await ObjectBoxStore::create();
        } catch (const StoreError &e) {
            co_return QString::fromUtf8(e.what());
        }
        co_return QString();
    };
    return vantor::test::runTask(attempt());
}

/// Sets HOME for one test, so that the documents folder lies in a temporary place.
class HomeOverride
{
public:
    // The old values are read in the initialisers, before the body overwrites them.
    // XDG_CONFIG_HOME moves along because a user-dirs.dirs file in it can place the documents
    // folder somewhere other than under HOME.
    explicit HomeOverride(const QString &home) : _home(qgetenv("HOME")), _config(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", home.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
    }
    ~HomeOverride()
    {
        qputenv("HOME", _home);
        qputenv("XDG_CONFIG_HOME", _config);
    }

private:
    QByteArray _home;
    QByteArray _config;
};

} // namespace

class StoreFailureTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;

    Store open() { return Store::open(_dir->path(), getObjectBoxModel()); }

    /// Two sessions (ids 1 and 2), the first with one message.
    void storeTwoSessions()
    {
        // The store is local, so it is closed on return and the caller may open the files by other
        // means.
        const Store store = open();
        ChatSessionEntity first(QStringLiteral("gpt-4o"), QStringLiteral("openai"), QStringLiteral("first"));
        first.messages.add(std::make_shared<ChatMessageEntity>(QStringLiteral("hello"), QStringLiteral("user")));
        ChatSessionEntity second(QStringLiteral("gpt-4o"), QStringLiteral("openai"), QStringLiteral("second"));
        store.box<ChatSessionEntity>().put(first);
        store.box<ChatSessionEntity>().put(second);
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so damage done by one never
    // reaches the next.
    void init() { _dir = std::make_unique<QTemporaryDir>(); }

    void damagedRecordGivesClearError_data()
    {
        // The number selects the case in the switch of the test below.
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
            // The block closes the raw handle before the store opens the directory: LMDB does not
            // allow a process to have the same environment open twice.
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
                // These are the two low bytes of the little-endian root offset at the start of the
                // record: 0x7ff0 is 32752, far beyond a record this small.
                bytes[0] = '\xf0';
                bytes[1] = '\x7f';
                break;
            case 3:
                // Well-formed bytes, but those of session 2 stored under key 1, so decoding alone
                // cannot reveal the damage.
                bytes = raw.get("records/2", 2);
                break;
            }
            raw.put("records/2", 1, bytes);
        }

        const Store store = open();
        const auto box = store.box<ChatSessionEntity>();
        // Gives false both when nothing is thrown and when the message does not name the damaged
        // record.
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
        // The message record is intact; the error has to surface when its link to session 1 is
        // followed.
        QVERIFY(expectNamed([&] { (void)store.box<ChatMessageEntity>().getAll().at(0)->session.target(); }));
        // Damage to one record must leave its neighbour readable.
        QCOMPARE(box.get(2)->title, QStringLiteral("second"));

        const ToolResult check = vantorDb(QStringLiteral("check"), _dir->path());
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.out.contains(QStringLiteral("ChatSessionEntity with id 1 is damaged")), qPrintable(check.out));
        const ToolResult dump = vantorDb(QStringLiteral("dump"), _dir->path());
        QCOMPARE(dump.exitCode, 1);
        // One error entry for three records: the message and session 2 must still be dumped
        // without one.
        QCOMPARE(dump.out.count(QStringLiteral("\"error\"")), 1);
    }

    void damagedIndexEntryGivesClearError()
    {
        storeTwoSessions();
        // Lists a message 999 that was never stored under session 1. The temporary handle closes
        // at the end of the statement, before the store opens.
        RawLmdb(_dir->path()).putIndexEntry("index/1", 1, 999);
        try {
            (void)open().box<ChatSessionEntity>().get(1)->messages.size();
            QFAIL("a list with a dangling index entry was loaded");
        } catch (const StoreError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("ChatMessageEntity with id 999")), e.what());
        }
        const ToolResult check = vantorDb(QStringLiteral("check"), _dir->path());
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.out.contains(QStringLiteral("ChatMessageEntity.sessionId lists ChatMessageEntity id 999")),
                 qPrintable(check.out));
    }

    // A disk that fills up (here: a file size limit in a child process) fails the put, stores
    // nothing of it and gives the objects their ids back.
    void failedWriteChangesNothing()
    {
        storeTwoSessions();
        // The limit is set in a child because it holds for a whole process and would also hit this
        // test's own writes.
        const ToolResult fill = runProgram(QStringLiteral(STORE_WRITER), {QStringLiteral("fill"), _dir->path()});
        QCOMPARE(fill.exitCode, 0);
        const QStringList lines = fill.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The zeros are the ids of the session and its two messages after the failed put; the 2 is
        // the number of messages still pending. More than one line means that at least one put
        // succeeded before the limit was hit.
        QVERIFY2(lines.size() > 1 && lines.last().startsWith(QStringLiteral("failed 0 0 0 2: Could not save a new "
                                                                              "ChatSessionEntity")),
                 qPrintable(fill.out));
        QVERIFY2(lines.last().contains(QStringLiteral("nothing was changed")), qPrintable(lines.last()));

        const Store store = open();
        const auto sessions = store.box<ChatSessionEntity>().getAll();
        // Every line but the last stands for one stored session. With 10 "ok" lines there are 11
        // lines, so 2 + 11 - 1 = 12 sessions and 1 + 2 * 10 = 21 messages.
        QCOMPARE(sessions.size(), std::size_t(2 + lines.size() - 1));
        QCOMPARE(store.box<ChatMessageEntity>().getAll().size(), std::size_t(1 + 2 * (lines.size() - 1)));
        QCOMPARE(vantorDb(QStringLiteral("check"), _dir->path()).exitCode, 0);
        ChatSessionEntity after(QStringLiteral("m"), QStringLiteral("openai"));
        // The next id follows directly on the last stored one, so the failed put used none up.
        QCOMPARE(store.box<ChatSessionEntity>().put(after), sessions.back()->id + 1);
    }

    void createOpensTheDocumentsFolder()
    {
        const HomeOverride home(_dir->filePath(QStringLiteral("home")));
        const QString path = _dir->filePath(QStringLiteral("home/Documents/vantor_data"));
        std::unique_ptr<ObjectBoxStore> store;
        QString printed = captureStdout([&] { store = vantor::test::runTask(ObjectBoxStore::create()); });
        QCOMPARE(printed, QStringLiteral("Opening ObjectBox at: %1\n").arg(path));
        QVERIFY(QFileInfo(path).isDir());
        QVERIFY(store->store().box<ChatSessionEntity>().getAll().empty());
        ChatSessionEntity session(QStringLiteral("m"), QStringLiteral("gemini"), QStringLiteral("kept"));
        store->store().box<ChatSessionEntity>().put(session);
        // Closes the database first, as the next create() opens the same folder in this process.
        store.reset();

        printed = captureStdout([&] { store = vantor::test::runTask(ObjectBoxStore::create()); });
        QCOMPARE(printed, QStringLiteral("Opening ObjectBox at: %1\n").arg(path));
        QCOMPARE(store->store().box<ChatSessionEntity>().get(session.id)->title, QStringLiteral("kept"));
        QCOMPARE(ObjectBoxStore::defaultDirectory(), path);
    }

    void createReportsAFailedOpen()
    {
        const HomeOverride home(_dir->filePath(QStringLiteral("home")));
        const QString path = _dir->filePath(QStringLiteral("home/Documents/vantor_data"));
        QVERIFY(QDir().mkpath(path));
        Model other = getObjectBoxModel();
        // A changed uid makes the first entity a different one. The database is created with this
        // model and closed at once, so create() then meets a layout that is not its own.
        other.entities[0].idUid.uid = 1;
        (void)Store::open(path, other);

        QString error;
        const QString printed = captureStdout([&] { error = createError(); });
        QVERIFY(error.contains(QStringLiteral("different data model")));
        // The printed reason must be the very text that the exception carries.
        QCOMPARE(printed, QStringLiteral("Opening ObjectBox at: %1\nObjectBox initialization failed: %2\n").arg(path, error));
    }

    void createPassesOnAFolderThatCannotBeMade()
    {
        // HOME is a file: the documents folder below it cannot be created.
        QFile file(_dir->filePath(QStringLiteral("home")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const HomeOverride home(file.fileName());
        QString error;
        const QString printed = captureStdout([&] { error = createError(); });
        QVERIFY2(error.contains(QStringLiteral("Could not create the database folder")), qPrintable(error));
        QCOMPARE(printed.count(QLatin1Char('\n')), 1); // only "Opening ObjectBox at: ..."
    }

    void dumpPrintsEveryRecordAndChangesNothing()
    {
        {
            const Store store = open();
            ChatSessionEntity session(QStringLiteral("gpt-4o"), QStringLiteral("openai"), QStringLiteral("a \"b\""),
                                      DateTime{std::chrono::microseconds{-1}});
            session.messages.add(std::make_shared<ChatMessageEntity>(
                QStringLiteral("x\ny"), QStringLiteral("user"), DateTime{std::chrono::milliseconds{1500}}, 3, 0.5));
            store.box<ChatSessionEntity>().put(session);
            ChatMessageEntity bare(QStringLiteral("bare"), QStringLiteral("assistant"), DateTime{});
            store.box<ChatMessageEntity>().put(bare);
        }
        // An ordinary LMDB open creates this file again, so its absence from the later listings
        // shows that the tool left the directory alone.
        QVERIFY(QFile::remove(_dir->filePath(QStringLiteral("lock.mdb"))));
        const QStringList before = QDir(_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        const ToolResult dump = vantorDb(QStringLiteral("dump"), _dir->path());
        QCOMPARE(dump.exitCode, 0);
        QCOMPARE(QDir(_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        const QStringList lines = dump.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        const auto json = [&](int i) { return QJsonDocument::fromJson(lines[i].toUtf8()).object(); };
        // Compared as text, since parsing would lose the order of the keys. The raw value is taken
        // from the line itself and is checked separately for the session.
        QCOMPARE(lines[0],
                 QStringLiteral("{\"entity\":\"ChatMessageEntity\",\"id\":1,\"content\":\"x\\ny\",\"role\":\"user\","
                                "\"timestamp\":\"1970-01-01T00:00:01.500Z\",\"estimatedTokens\":3,"
                                "\"estimatedCost\":0.5,\"sessionId\":1,\"raw\":\"%1\"}")
                     .arg(json(0).value(QStringLiteral("raw")).toString()));
        // QJsonObject returns its keys sorted. The two estimates are missing because the bare
        // message has none, while sessionId is printed even without a session.
        QCOMPARE(json(1).keys(), (QStringList{QStringLiteral("content"), QStringLiteral("entity"), QStringLiteral("id"),
                                              QStringLiteral("raw"), QStringLiteral("role"),
                                              QStringLiteral("sessionId"), QStringLiteral("timestamp")}));
        QCOMPARE(json(1).value(QStringLiteral("timestamp")).toString(), QStringLiteral("1970-01-01T00:00:00.000Z"));
        QCOMPARE(json(2).value(QStringLiteral("title")).toString(), QStringLiteral("a \"b\""));
        // One microsecond before the epoch rounds down to the millisecond before it; rounding
        // towards zero would give 1970-01-01T00:00:00.000Z.
        QCOMPARE(json(2).value(QStringLiteral("createdAt")).toString(), QStringLiteral("1969-12-31T23:59:59.999Z"));
        const QByteArray raw = QByteArray::fromBase64(json(2).value(QStringLiteral("raw")).toString().toLatin1());

        const ToolResult check = vantorDb(QStringLiteral("check"), _dir->path());
        QCOMPARE(check.exitCode, 0);
        // Two messages and one session make 3 records; only the message inside the session has an
        // index entry.
        QVERIFY2(check.out.contains(QStringLiteral("3 records and 1 index entries checked, 0 problems")),
                 qPrintable(check.out));
        QCOMPARE(QDir(_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        // Read last, so it shows both that the dump gave the stored bytes and that neither tool
        // run altered them.
        QCOMPARE(raw, RawLmdb(_dir->path()).get("records/2", 1));

        // A mistyped path must fail and must not leave a new empty database behind.
        const QString missing = _dir->filePath(QStringLiteral("missing"));
        QCOMPARE(vantorDb(QStringLiteral("check"), missing).exitCode, 1);
        QVERIFY(!QFileInfo::exists(missing));
    }
};

QTEST_GUILESS_MAIN(StoreFailureTest)
#include "store_failure_test.moc"
