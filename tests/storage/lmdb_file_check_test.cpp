#include "store_programs.h"

#include "infrastructure/storage/engine/store_error.h"
#include "infrastructure/storage/objectbox_entities.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

// Where LMDB keeps what the damage below changes (64-bit layout): the page size in the free
// table's pad, the main table's root, the transaction id.
constexpr qsizetype pageSizeAt = 40;
constexpr qsizetype mainRootAt = 128;
constexpr qsizetype txnIdAt = 144;

template <class T> T numberAt(const QByteArray &bytes, qsizetype offset)
{
    T n;
    std::memcpy(&n, bytes.constData() + offset, sizeof n);
    return n;
}

template <class T> void setNumberAt(QByteArray &bytes, qsizetype offset, T n)
{
    std::memcpy(bytes.data() + offset, &n, sizeof n);
}

enum class Damage {
    cut, // to `at` bytes; negative: that many bytes short of the whole
    cutPages, // to `at` pages; negative: that many pages short of the whole
    cutHalf,
    zeroMagic, // of meta page `at`
    newestRootBeyond, // the newest meta's main table root past the end of the file
    newestTxnZero, // the newest meta's transaction id
    newestRootEmpty, // the newest meta's main table: none (no tables to be found)
    tableRootBeyond, // the root of the table "records/1" past the end of the file
    branchToMeta, // a child of the messages' root (a branch page) is meta page 1
    branchToRoot, // a child of the messages' root is that root
    overflowTooLong, // the large message's value says it is 15 MiB, far past its overflow pages
};

// MDB_page: pgno (8), pad (2), flags (2), lower (2), upper (2); MDB_node: lo, hi, flags, key size.
constexpr qsizetype pageHeaderSize = 16;
constexpr std::uint16_t pageBranch = 0x01;
constexpr std::uint16_t nodeBigData = 0x01;

} // namespace

/// A data file cut short or with damaged meta and root pages is refused with a clear error, by
/// the store's open and by vantor-db, without a signal and without a byte changed.
class LmdbFileCheckTest : public QObject
{
    Q_OBJECT

    QTemporaryDir _pristine;
    QByteArray _whole;
    std::unique_ptr<QTemporaryDir> _dir;

    [[nodiscard]] qsizetype pageSize() const { return numberAt<std::uint32_t>(_whole, pageSizeAt); }
    /// The offset of the meta page with the higher transaction id.
    [[nodiscard]] qsizetype newestMeta() const
    {
        return numberAt<std::uint64_t>(_whole, pageSize() + txnIdAt) > numberAt<std::uint64_t>(_whole, txnIdAt)
            ? pageSize()
            : 0;
    }

    QByteArray damaged(Damage damage, qsizetype at) const
    {
        QByteArray bytes = _whole;
        const qsizetype newest = newestMeta();
        switch (damage) {
        case Damage::cut:
            bytes.truncate(at >= 0 ? at : bytes.size() + at);
            break;
        case Damage::cutPages:
            bytes.truncate((at >= 0 ? at : bytes.size() / pageSize() + at) * pageSize());
            break;
        case Damage::cutHalf:
            bytes.truncate(bytes.size() / 2);
            break;
        case Damage::zeroMagic:
            setNumberAt<std::uint32_t>(bytes, at * pageSize() + 16, 0);
            break;
        case Damage::newestRootBeyond:
            setNumberAt<std::uint64_t>(bytes, newest + mainRootAt, 0x7fffffff);
            break;
        case Damage::newestTxnZero:
            setNumberAt<std::uint64_t>(bytes, newest + txnIdAt, 0);
            break;
        case Damage::newestRootEmpty:
            setNumberAt<std::uint64_t>(bytes, newest + mainRootAt, ~std::uint64_t { 0 });
            break;
        case Damage::tableRootBeyond:
            setNumberAt<std::uint64_t>(bytes, messagesEntry(bytes) + 40, 0x12345678);
            break;
        case Damage::branchToMeta:
        case Damage::branchToRoot: {
            const std::uint64_t root = numberAt<std::uint64_t>(bytes, messagesEntry(bytes) + 40);
            const qsizetype page = qsizetype(root) * pageSize();
            Q_ASSERT(numberAt<std::uint16_t>(bytes, page + 10) & pageBranch);
            // A branch node's page number: lo, hi and flags, 16 bits each.
            const qsizetype node = page + numberAt<std::uint16_t>(bytes, page + pageHeaderSize + 2);
            const std::uint64_t child = damage == Damage::branchToMeta ? 1 : root;
            for (int part = 0; part < 3; ++part)
                setNumberAt<std::uint16_t>(bytes, node + 2 * part, std::uint16_t(child >> (16 * part)));
            break;
        }
        case Damage::overflowTooLong: {
            // The one value large enough for overflow pages: its size is lo and hi.
            const qsizetype node = bigValueNode(bytes);
            setNumberAt<std::uint16_t>(bytes, node, 0);
            setNumberAt<std::uint16_t>(bytes, node + 2, 0xF0);
            break;
        }
        }
        return bytes;
    }

    /// Where the main table's root page keeps the MDB_db of the messages' table ("records/1").
    [[nodiscard]] qsizetype messagesEntry(const QByteArray &bytes) const
    {
        const qsizetype root = numberAt<std::uint64_t>(bytes, newestMeta() + mainRootAt) * pageSize();
        const qsizetype name = bytes.indexOf("records/1", root);
        Q_ASSERT(name > root && name < root + pageSize());
        return name + 9;
    }

    /// The messages' leaf entry whose value lives on overflow pages (found from the table's root:
    /// the file also holds older copies of pages that no tree leads to).
    [[nodiscard]] qsizetype bigValueNode(const QByteArray &bytes) const
    {
        QList<std::uint64_t> pages{numberAt<std::uint64_t>(bytes, messagesEntry(bytes) + 40)};
        while (!pages.isEmpty()) {
            const qsizetype at = qsizetype(pages.takeFirst()) * pageSize();
            const bool branch = numberAt<std::uint16_t>(bytes, at + 10) & pageBranch;
            const qsizetype count = (numberAt<std::uint16_t>(bytes, at + 12) - pageHeaderSize) / 2;
            for (qsizetype i = 0; i < count; ++i) {
                const qsizetype node = at + numberAt<std::uint16_t>(bytes, at + pageHeaderSize + 2 * i);
                if (branch)
                    pages.append(numberAt<std::uint32_t>(bytes, node)); // lo and hi: small files
                else if (numberAt<std::uint16_t>(bytes, node + 4) & nodeBigData)
                    return node;
            }
        }
        Q_ASSERT(false);
        return 0;
    }

    void write(const QByteArray &bytes, const QString &path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

private Q_SLOTS:
    void initTestCase()
    {
        {
            const Store store = Store::open(_pristine.path(), getObjectBoxModel());
            for (int s = 0; s < 8; ++s) {
                ChatSessionEntity session(
                    QStringLiteral("gpt-4o"), QStringLiteral("openai"), QStringLiteral("session %1").arg(s));
                for (int m = 0; m < 40; ++m)
                    session.messages.add(std::make_shared<ChatMessageEntity>(
                        QString(300 + 37 * m, QLatin1Char('a' + m % 26)), QStringLiteral("user")));
                if (s == 0) // one value that needs overflow pages
                    session.messages.add(
                        std::make_shared<ChatMessageEntity>(QString(20000, QLatin1Char('z')), QStringLiteral("assistant")));
                store.box<ChatSessionEntity>().put(session);
            }
        }
        QFile file(_pristine.filePath(QStringLiteral("data.mdb")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        _whole = file.readAll();
        QVERIFY2(_whole.size() >= 20 * pageSize(), "the database should span many pages");
    }

    void init() { _dir = std::make_unique<QTemporaryDir>(); }

    void damagedFileIsRefused_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<qsizetype>("at");
        QTest::addColumn<QString>("named");
        const QString cutShort = QStringLiteral("is cut short");
        QTest::newRow("cut to nothing") << Damage::cut << qsizetype(0) << QStringLiteral("is empty: not a database");
        QTest::newRow("cut to 1 byte") << Damage::cut << qsizetype(1) << cutShort;
        QTest::newRow("cut to 100 bytes") << Damage::cut << qsizetype(100) << cutShort;
        QTest::newRow("cut to a page") << Damage::cutPages << qsizetype(1) << cutShort;
        QTest::newRow("cut to the meta pages") << Damage::cutPages << qsizetype(2) << cutShort;
        QTest::newRow("cut to three pages") << Damage::cutPages << qsizetype(3) << cutShort;
        QTest::newRow("cut in half") << Damage::cutHalf << qsizetype(0) << cutShort;
        QTest::newRow("all but one page") << Damage::cutPages << qsizetype(-1) << cutShort;
        QTest::newRow("all but one byte") << Damage::cut << qsizetype(-1) << cutShort;
        QTest::newRow("meta 0 without magic")
            << Damage::zeroMagic << qsizetype(0) << QStringLiteral("meta page 0 is damaged: it lacks LMDB's signature");
        QTest::newRow("meta 1 without magic")
            << Damage::zeroMagic << qsizetype(1) << QStringLiteral("meta page 1 lacks LMDB's signature");
        QTest::newRow("newest root beyond the file")
            << Damage::newestRootBeyond << qsizetype(0) << QStringLiteral("places a table at page 2147483647");
        QTest::newRow("newest transaction id zeroed")
            << Damage::newestTxnZero << qsizetype(0) << QStringLiteral("has transaction id 0 but describes");
        QTest::newRow("table root beyond the file")
            << Damage::tableRootBeyond << qsizetype(0) << QStringLiteral("the table \"records/1\"");
        QTest::newRow("newest meta without tables")
            << Damage::newestRootEmpty << qsizetype(0) << QStringLiteral("holds no Vantor database");
    }
    void damagedFileIsRefused()
    {
        QFETCH(Damage, damage);
        QFETCH(qsizetype, at);
        QFETCH(QString, named);
        const QByteArray bytes = damaged(damage, at);
        const QString path = _dir->filePath(QStringLiteral("data.mdb"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();

        try {
            (void)Store::open(_dir->path(), getObjectBoxModel());
            QFAIL("a damaged database was opened");
        } catch (const StoreError &e) {
            const QString text = QString::fromUtf8(e.what());
            QVERIFY2(text.contains(named) && text.contains(_dir->path()) && text.contains(QStringLiteral("backup")),
                e.what());
        }
        for (const QString &command : { QStringLiteral("check"), QStringLiteral("dump") }) {
            const ProgramResult tool = runVantorDb(command, _dir->path());
            QCOMPARE(tool.exitCode, 1);
            QVERIFY2(tool.out.contains(named), qPrintable(tool.out));
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == bytes);
    }

    // Damage below the roots, which LMDB would follow into an assertion (abort), a read past the
    // end of the file (SIGBUS) or a copy without end: every command of vantor-db ends with a
    // clear error, a backup is never made, and the program ends with a message too.
    void deepDamageEndsWithAMessage_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QString>("named");
        QTest::addColumn<bool>("programReadsIt");
        QTest::newRow("branch to a meta page")
            << Damage::branchToMeta << QStringLiteral("leads to page 1 (1 pages)") << true;
        QTest::newRow("branch to its own root") << Damage::branchToRoot << QStringLiteral("a second time") << true;
        // The program reads a record by the offsets inside it, all on its pages: the size past
        // them is never read, and it goes on.
        QTest::newRow("overflow value too long")
            << Damage::overflowTooLong << QStringLiteral("says it holds 15728640 bytes, but its 5 overflow pages")
            << false;
    }
    void deepDamageEndsWithAMessage()
    {
        QFETCH(Damage, damage);
        QFETCH(QString, named);
        QFETCH(bool, programReadsIt);
        const QByteArray bytes = damaged(damage, 0);
        const QString home = _dir->path();
        const QString db = _dir->filePath(QStringLiteral("Documents/vantor_data"));
        QVERIFY(QDir().mkpath(db));
        write(bytes, db + QStringLiteral("/data.mdb"));

        for (const QString &command : {QStringLiteral("check"), QStringLiteral("dump"), QStringLiteral("export"),
                                       QStringLiteral("compact"), QStringLiteral("totals")}) {
            const ProgramResult tool = runVantorDb(command, db);
            QVERIFY2(tool.exitCode == 1 && tool.out.contains(named) && tool.out.contains(db),
                     qPrintable(command + QStringLiteral(": ") + tool.out));
        }
        const QString copy = _dir->filePath(QStringLiteral("copy"));
        const ProgramResult backup = runProgram(QStringLiteral(VANTOR_DB_TOOL), {QStringLiteral("backup"), copy, db});
        QVERIFY2(backup.exitCode == 1 && backup.out.contains(named), qPrintable(backup.out));
        QVERIFY(QDir(copy).entryList(QDir::Files).isEmpty());
        QFile file(db + QStringLiteral("/data.mdb"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == bytes);

        // The program reads every message at its first start (the search index).
        const std::unique_ptr<QProcess> app = startApp(home, home);
        if (programReadsIt) {
            const ProgramResult program = finish(*app, 60000);
            QVERIFY2(program.exitCode == 1 && program.out.contains(QStringLiteral("is damaged")),
                     qPrintable(program.out));
        } else {
            QVERIFY2(!app->waitForFinished(10000), app->readAll().constData());
            app->terminate();
            (void)finish(*app, 10000);
        }
    }
};

QTEST_GUILESS_MAIN(LmdbFileCheckTest)
#include "lmdb_file_check_test.moc"
