#include "infrastructure/storage/engine/lmdb_file_check.h"

#include "infrastructure/storage/engine/store_error.h"

#include <lmdb.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The on-disk layout of LMDB 0.9 on a 64-bit machine (mdb.c: MDB_page, MDB_meta, MDB_db, MDB_node).
namespace {

constexpr std::uint32_t lmdbMagic = 0xBEEFC0DE;
constexpr std::uint32_t lmdbDataVersion = 1;
constexpr std::uint64_t invalidPage = ~std::uint64_t { 0 };
constexpr std::uint64_t metaPages = 2;

// MDB_page: pgno (8), pad (2), flags (2), lower (2), upper (2), then the node offsets.
constexpr std::size_t pageHeaderSize = 16;
constexpr std::uint16_t pageBranch = 0x01;
constexpr std::uint16_t pageLeaf = 0x02;
constexpr std::uint16_t pageOverflow = 0x04;
constexpr std::uint16_t pageMeta = 0x08;
constexpr std::uint16_t pageLeaf2 = 0x20;
constexpr std::uint16_t pageSub = 0x40;

// MDB_meta after the page header: magic, version, address, mapsize, dbs[2], last_pg, txnid.
constexpr std::size_t metaMagic = pageHeaderSize + 0;
constexpr std::size_t metaVersion = pageHeaderSize + 4;
constexpr std::size_t metaDbs = pageHeaderSize + 24;
constexpr std::size_t dbSize = 48;
constexpr std::size_t metaLastPage = metaDbs + 2 * dbSize;
constexpr std::size_t metaTxnId = metaLastPage + 8;
constexpr std::size_t metaEnd = metaTxnId + 8;

// MDB_db: pad (the page size, in the free table's copy), flags, depth, branch, leaf and overflow
// page counts, entries, root.
constexpr std::size_t dbPad = 0;
constexpr std::size_t dbFlags = 4;
constexpr std::size_t dbDepth = 6;
constexpr std::size_t dbBranchPages = 8;
constexpr std::size_t dbRoot = 40;

// MDB_node: lo, hi, flags, key size (2 each), then the key and the data.
constexpr std::size_t nodeHeaderSize = 8;
constexpr std::uint16_t nodeBigData = 0x01;
constexpr std::uint16_t nodeSubData = 0x02;
constexpr std::uint16_t nodeDupData = 0x04;

// MDB_db flags.
constexpr std::uint16_t tableDupFixed = 0x10;

// LMDB's cursors hold at most this many levels.
constexpr std::uint16_t maxTreeDepth = 32;

constexpr int maxTreePages = 4096;

template <class T> T numberAt(const std::vector<char> &bytes, std::size_t offset)
{
    T n;
    std::memcpy(&n, bytes.data() + offset, sizeof n);
    return n;
}

struct Table {
    std::uint64_t root = invalidPage;
    std::uint64_t pages = 0; // branch + leaf + overflow
    std::uint32_t pad = 0; // in a table of fixed-size duplicates, their size
    std::uint16_t flags = 0;
    std::uint16_t depth = 0;
};

Table tableAt(const std::vector<char> &bytes, std::size_t offset)
{
    Table t;
    t.root = numberAt<std::uint64_t>(bytes, offset + dbRoot);
    t.pad = numberAt<std::uint32_t>(bytes, offset + dbPad);
    t.flags = numberAt<std::uint16_t>(bytes, offset + dbFlags);
    t.depth = numberAt<std::uint16_t>(bytes, offset + dbDepth);
    for (int k = 0; k < 3; ++k)
        t.pages += numberAt<std::uint64_t>(bytes, offset + dbBranchPages + 8 * static_cast<std::size_t>(k));
    return t;
}

struct Meta {
    int number = 0;
    std::uint32_t pageSize = 0;
    std::uint64_t lastPage = 0;
    std::uint64_t txnId = 0;
    Table free;
    Table main;

    [[nodiscard]] bool isInitial() const
    {
        return lastPage == metaPages - 1 && free.root == invalidPage && main.root == invalidPage;
    }
};

/// Reads and checks one database file; every fault is thrown as a StoreError.
class Checker
{
public:
    Checker(QString directory, QString file, int fd, std::uint64_t size, bool everyPage)
        : _directory(std::move(directory))
        , _file(std::move(file))
        , _fd(fd)
        , _size(size)
        , _everyPage(everyPage)
    {
    }

    /// Whether a commit replaced the snapshot run() read since it read it.
    [[nodiscard]] bool committedSince() const
    {
        if (_txnId == 0)
            return false; // the meta pages themselves were found wanting
        try {
            return std::max(readMeta(0, _pageSize).txnId, readMeta(1, _pageSize).txnId) != _txnId;
        } catch (const StoreError &) {
            return false;
        }
    }

    void run()
    {
        if (_size == 0)
            fail(QStringLiteral("%1 is empty: not a database").arg(_file));
        const Meta first = readMeta(0, 0);
        if (_size < metaPages * first.pageSize)
            fail(QStringLiteral("%1 is cut short: it holds %2 bytes, less than its two meta pages of %3 bytes")
                     .arg(_file)
                     .arg(_size)
                     .arg(first.pageSize));
        const Meta second = readMeta(1, first.pageSize);
        if (second.pageSize != first.pageSize)
            damaged(QStringLiteral("meta page 1 gives a page size of %1 bytes, meta page 0 %2")
                        .arg(second.pageSize)
                        .arg(first.pageSize));
        _pageSize = first.pageSize;
        _pages = _size / _pageSize;
        checkTransactions(first, second);
        for (const Meta *m : { &first, &second })
            checkExtent(*m);
        const Meta &newest = first.txnId > second.txnId ? first : second;
        _lastPage = newest.lastPage;
        _txnId = newest.txnId;
        checkRoot(newest.free, QStringLiteral("the free-page table of meta page %1").arg(newest.number));
        checkRoot(newest.main, QStringLiteral("the main table of meta page %1").arg(newest.number));
        if (_everyPage) {
            _seen.assign(_lastPage + 1, false);
            walkTree(newest.free, QStringLiteral("the free-page table"));
            walkTree(newest.main, QStringLiteral("the main table"), true);
        } else if (newest.main.root != invalidPage) {
            walkMain(newest.main.root, 0);
        }
    }

private:
    [[noreturn]] void fail(const QString &fault) const
    {
        throw StoreError(QStringLiteral("%1. The database in %2 was not opened and nothing was changed. Restore the "
                                        "folder from a backup (a copy of the whole folder), or move it aside to "
                                        "start afresh.")
                             .arg(fault, _directory),
            MDB_CORRUPTED);
    }
    [[noreturn]] void damaged(const QString &detail) const
    {
        fail(QStringLiteral("%1 is damaged: %2").arg(_file, detail));
    }

    std::vector<char> readAt(std::uint64_t offset, std::size_t length, const QString &what) const
    {
        std::vector<char> bytes(length);
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n = ::pread(_fd, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fail(QStringLiteral("%1 could not be read (%2)")
                         .arg(_file, QString::fromLocal8Bit(std::strerror(errno))));
            if (n == 0)
                fail(QStringLiteral("%1 is cut short: it holds %2 bytes and ends inside %3")
                         .arg(_file)
                         .arg(_size)
                         .arg(what));
            done += static_cast<std::size_t>(n);
        }
        return bytes;
    }

    Meta readMeta(int number, std::uint32_t pageSize) const
    {
        const QString what = QStringLiteral("meta page %1").arg(number);
        const std::vector<char> bytes = readAt(std::uint64_t(number) * pageSize, metaEnd, what);
        Meta m;
        m.number = number;
        if (numberAt<std::uint32_t>(bytes, metaMagic) != lmdbMagic) {
            if (number == 0)
                fail(QStringLiteral("%1 is not an LMDB database, or its meta page 0 is damaged: it lacks LMDB's "
                                    "signature")
                         .arg(_file));
            damaged(what + QStringLiteral(" lacks LMDB's signature"));
        }
        const auto version = numberAt<std::uint32_t>(bytes, metaVersion);
        if (version != lmdbDataVersion)
            damaged(QStringLiteral("%1 gives data format version %2; this build reads version %3")
                        .arg(what)
                        .arg(version)
                        .arg(lmdbDataVersion));
        if (numberAt<std::uint64_t>(bytes, 0) != std::uint64_t(number)
            || !(numberAt<std::uint16_t>(bytes, 10) & pageMeta))
            damaged(what + QStringLiteral(" is not marked as a meta page"));
        m.pageSize = numberAt<std::uint32_t>(bytes, metaDbs + dbPad);
        if (m.pageSize < 512 || m.pageSize > 65536 || (m.pageSize & (m.pageSize - 1)) != 0)
            damaged(QStringLiteral("%1 gives a page size of %2 bytes").arg(what).arg(m.pageSize));
        m.free = tableAt(bytes, metaDbs);
        m.main = tableAt(bytes, metaDbs + dbSize);
        m.lastPage = numberAt<std::uint64_t>(bytes, metaLastPage);
        m.txnId = numberAt<std::uint64_t>(bytes, metaTxnId);
        return m;
    }

    // Commits write the two meta pages in turn: transaction t goes to page t % 2, so the two hold
    // consecutive ids. A fresh file holds transaction 0 in both, and nothing else.
    void checkTransactions(const Meta &first, const Meta &second) const
    {
        for (const Meta *m : { &first, &second }) {
            if (m->txnId == 0 && !m->isInitial())
                damaged(QStringLiteral("meta page %1 has transaction id 0 but describes stored tables").arg(m->number));
            if (m->txnId != 0 && m->txnId % 2 != std::uint64_t(m->number))
                damaged(QStringLiteral("meta page %1 has transaction id %2, which belongs to the other meta page")
                            .arg(m->number)
                            .arg(m->txnId));
        }
        const std::uint64_t gap = first.txnId > second.txnId ? first.txnId - second.txnId : second.txnId - first.txnId;
        if (gap > 1)
            damaged(QStringLiteral("its meta pages hold transactions %1 and %2, which do not follow each other "
                                   "(the newer one is damaged, and reading the older one would lose commits)")
                        .arg(first.txnId)
                        .arg(second.txnId));
    }

    void checkExtent(const Meta &m) const
    {
        if (m.lastPage < metaPages - 1 || m.lastPage >= _pages)
            fail(QStringLiteral("%1 is cut short or damaged: meta page %2 says it uses %3 pages of %4 bytes, but the "
                                "file holds %5 bytes")
                     .arg(_file)
                     .arg(m.number)
                     .arg(m.lastPage + 1)
                     .arg(_pageSize)
                     .arg(_size));
        for (const Table &t : { m.free, m.main }) {
            if (t.root != invalidPage && (t.root < metaPages || t.root > m.lastPage || t.pages > m.lastPage + 1))
                damaged(QStringLiteral("meta page %1 places a table at page %2 (with %3 pages), outside its %4 pages")
                            .arg(m.number)
                            .arg(t.root)
                            .arg(t.pages)
                            .arg(m.lastPage + 1));
        }
    }

    /// The page @p page after checking that it lies in the file, names itself and is a tree page.
    std::vector<char> treePage(std::uint64_t page, const QString &owner) const
    {
        if (page < metaPages || page > _lastPage)
            damaged(QStringLiteral("%1 has its root or a branch at page %2, outside the %3 pages in use")
                        .arg(owner)
                        .arg(page)
                        .arg(_lastPage + 1));
        std::vector<char> bytes = readAt(page * _pageSize, _pageSize, QStringLiteral("page %1").arg(page));
        const auto flags = numberAt<std::uint16_t>(bytes, 10);
        const auto lower = numberAt<std::uint16_t>(bytes, 12);
        const auto upper = numberAt<std::uint16_t>(bytes, 14);
        if (numberAt<std::uint64_t>(bytes, 0) != page || !(flags & (pageBranch | pageLeaf)) || lower < pageHeaderSize
            || lower > upper || upper > _pageSize)
            damaged(QStringLiteral("page %1, which %2 leads to, is not one of its pages").arg(page).arg(owner));
        return bytes;
    }

    void checkRoot(const Table &table, const QString &owner) const
    {
        if (table.root != invalidPage)
            (void)treePage(table.root, owner);
    }

    // Every page of every tree, as LMDB would read it: each page inside the pages in use and
    // reached once (a page reached twice is a loop, or two tables sharing a page), each a branch
    // above the table's depth and a leaf at it, every entry inside its page, every value that
    // lives on overflow pages inside the pages it names. A file that passes cannot make LMDB
    // read outside the file, trip its assertions or walk without end.
    void walkTree(const Table &table, const QString &owner, bool main = false)
    {
        if (table.root == invalidPage)
            return;
        if (table.depth == 0 || table.depth > maxTreeDepth)
            damaged(QStringLiteral("%1 gives its tree a depth of %2").arg(owner).arg(table.depth));
        walkPage(table.root, 1, table, owner, main);
    }

    /// Marks @p count pages from @p page as read, each inside the pages in use and read once.
    void claim(std::uint64_t page, std::uint64_t count, const QString &owner)
    {
        if (page < metaPages || count == 0 || page > _lastPage || count > _lastPage + 1 - page)
            damaged(QStringLiteral("%1 leads to page %2 (%3 pages), outside the pages %4 to %5 that hold its trees")
                        .arg(owner)
                        .arg(page)
                        .arg(count)
                        .arg(metaPages)
                        .arg(_lastPage));
        for (std::uint64_t p = page; p < page + count; ++p) {
            if (_seen[p])
                damaged(QStringLiteral("%1 leads to page %2 a second time (a loop in its tree, or a page two "
                                       "trees share)")
                            .arg(owner)
                            .arg(p));
            _seen[p] = true;
        }
    }

    void walkPage(std::uint64_t page, std::uint16_t level, const Table &table, const QString &owner, bool main)
    {
        claim(page, 1, owner);
        const std::vector<char> bytes = readAt(page * _pageSize, _pageSize, QStringLiteral("page %1").arg(page));
        const auto flags = numberAt<std::uint16_t>(bytes, 10);
        const auto lower = numberAt<std::uint16_t>(bytes, 12);
        const auto upper = numberAt<std::uint16_t>(bytes, 14);
        const bool leafLevel = level == table.depth;
        const bool fixed = (flags & pageLeaf2) != 0;
        const bool kindRight = leafLevel ? (flags & (pageLeaf | pageBranch | pageOverflow | pageMeta)) == pageLeaf
                                         : (flags & (pageLeaf | pageBranch | pageOverflow | pageMeta)) == pageBranch;
        if (numberAt<std::uint64_t>(bytes, 0) != page || !kindRight || (fixed && !leafLevel)
            || lower < pageHeaderSize || lower > upper || upper > _pageSize)
            damaged(QStringLiteral("page %1, which %2 leads to, is not the %3 it should be at level %4 of %5 of its tree")
                        .arg(page)
                        .arg(owner)
                        .arg(leafLevel ? QStringLiteral("leaf") : QStringLiteral("branch"))
                        .arg(level)
                        .arg(table.depth));
        const std::size_t count = (lower - pageHeaderSize) / 2;
        if (fixed) {
            // Fixed-size duplicates, one after the other, without entry headers.
            if (table.pad == 0 || !(table.flags & tableDupFixed) || pageHeaderSize + count * table.pad > _pageSize)
                damaged(QStringLiteral("page %1 of %2 holds more fixed-size entries than fit").arg(page).arg(owner));
            return;
        }
        if (!leafLevel && count == 0)
            damaged(QStringLiteral("branch page %1 of %2 leads nowhere").arg(page).arg(owner));
        for (std::size_t i = 0; i < count; ++i) {
            const auto offset = numberAt<std::uint16_t>(bytes, pageHeaderSize + 2 * i);
            const auto entryOutside = [&] {
                damaged(QStringLiteral("page %1 of %2 holds an entry outside the page").arg(page).arg(owner));
            };
            if (offset < upper || offset + nodeHeaderSize > _pageSize)
                entryOutside();
            const auto lo = numberAt<std::uint16_t>(bytes, offset);
            const auto hi = numberAt<std::uint16_t>(bytes, offset + 2);
            const auto nodeFlags = numberAt<std::uint16_t>(bytes, offset + 4);
            const auto keySize = numberAt<std::uint16_t>(bytes, offset + 6);
            const std::size_t data = offset + nodeHeaderSize + keySize;
            if (data > _pageSize)
                entryOutside();
            if (!leafLevel) {
                walkPage(lo | (std::uint64_t(hi) << 16) | (std::uint64_t(nodeFlags) << 32), level + 1, table, owner,
                         main);
                continue;
            }
            const std::size_t dataSize = lo | (std::size_t(hi) << 16);
            if (nodeFlags & nodeBigData) {
                if (data + 8 > _pageSize)
                    entryOutside();
                walkOverflow(numberAt<std::uint64_t>(bytes, data), dataSize, owner);
                continue;
            }
            if (data + dataSize > _pageSize)
                entryOutside();
            if (nodeFlags & nodeSubData) {
                // A named table (in the main table) or a tree of one key's duplicates.
                if (dataSize != dbSize)
                    damaged(QStringLiteral("page %1 of %2 holds a damaged table entry").arg(page).arg(owner));
                Table inner = tableAt(bytes, data);
                const QString name = main ? QStringLiteral("the table \"%1\"")
                                                .arg(QString::fromUtf8(bytes.data() + offset + nodeHeaderSize, keySize))
                                          : owner;
                if (!main)
                    inner.flags |= table.flags & tableDupFixed;
                walkTree(inner, name);
            } else if (nodeFlags & nodeDupData) {
                // A key's few duplicates on a small page inside the entry.
                const auto subPage = [&](std::size_t at) { return numberAt<std::uint16_t>(bytes, data + at); };
                if (dataSize < pageHeaderSize || !(subPage(10) & pageSub) || subPage(12) < pageHeaderSize
                    || subPage(12) > subPage(14) || subPage(14) > dataSize)
                    damaged(QStringLiteral("page %1 of %2 holds a damaged list of duplicates").arg(page).arg(owner));
            }
        }
    }

    void walkOverflow(std::uint64_t page, std::size_t size, const QString &owner)
    {
        if (page < metaPages || page > _lastPage)
            claim(page, 1, owner); // says it is outside
        const std::vector<char> header = readAt(page * _pageSize, pageHeaderSize, QStringLiteral("page %1").arg(page));
        const auto pages = numberAt<std::uint32_t>(header, 12);
        if (numberAt<std::uint64_t>(header, 0) != page || !(numberAt<std::uint16_t>(header, 10) & pageOverflow))
            damaged(QStringLiteral("page %1, which %2 leads to for a large value, is not an overflow page")
                        .arg(page)
                        .arg(owner));
        claim(page, pages, owner);
        if (pageHeaderSize + size > std::uint64_t(pages) * _pageSize)
            damaged(QStringLiteral("a value of %1 says it holds %2 bytes, but its %3 overflow pages from page %4 hold "
                                   "at most %5")
                        .arg(owner)
                        .arg(size)
                        .arg(pages)
                        .arg(page)
                        .arg(std::uint64_t(pages) * _pageSize - pageHeaderSize));
    }

    // The main table lists the named tables, each with its root: every root must be in the file.
    void walkMain(std::uint64_t page, int depth)
    {
        if (depth > 32 || ++_walked > maxTreePages)
            damaged(QStringLiteral("the main table's tree does not end"));
        const std::vector<char> bytes = treePage(page, QStringLiteral("the main table"));
        const auto flags = numberAt<std::uint16_t>(bytes, 10);
        const std::size_t nodes = (numberAt<std::uint16_t>(bytes, 12) - pageHeaderSize) / 2;
        for (std::size_t i = 0; i < nodes; ++i) {
            const auto offset = numberAt<std::uint16_t>(bytes, pageHeaderSize + 2 * i);
            if (offset < pageHeaderSize || offset + nodeHeaderSize > _pageSize)
                damaged(QStringLiteral("page %1 of the main table holds an entry outside the page").arg(page));
            const auto lo = numberAt<std::uint16_t>(bytes, offset);
            const auto hi = numberAt<std::uint16_t>(bytes, offset + 2);
            const auto nodeFlags = numberAt<std::uint16_t>(bytes, offset + 4);
            const auto keySize = numberAt<std::uint16_t>(bytes, offset + 6);
            if (flags & pageBranch) {
                walkMain(lo | (std::uint64_t(hi) << 16) | (std::uint64_t(nodeFlags) << 32), depth + 1);
                continue;
            }
            const std::size_t dataSize = lo | (std::size_t(hi) << 16);
            if ((nodeFlags & nodeBigData) || !(nodeFlags & nodeSubData))
                continue; // a plain value, not a table
            const std::size_t data = offset + nodeHeaderSize + keySize;
            if (dataSize != dbSize || data + dbSize > _pageSize)
                damaged(QStringLiteral("page %1 of the main table holds a damaged table entry").arg(page));
            const QString name = QString::fromUtf8(bytes.data() + offset + nodeHeaderSize, keySize);
            const Table table = tableAt(bytes, data);
            checkRoot(table, QStringLiteral("the table \"%1\"").arg(name));
        }
    }

    QString _directory;
    QString _file;
    int _fd;
    std::uint64_t _size;
    std::uint32_t _pageSize = 0;
    std::uint64_t _pages = 0;
    std::uint64_t _lastPage = 0;
    int _walked = 0;
    std::uint64_t _txnId = 0;
    bool _everyPage;
    std::vector<bool> _seen;
};

[[noreturn]] void cannotRead(const QString &what, int error)
{
    if (error == EACCES || error == EPERM)
        throw StoreError(QStringLiteral("Vantor cannot read %1: permission denied. Check that you may read the "
                                        "folder and its files.")
                             .arg(what),
            EACCES);
    throw StoreError(
        QStringLiteral("Vantor cannot read %1: %2.").arg(what, QString::fromLocal8Bit(std::strerror(error))), error);
}

} // namespace

bool LmdbFileCheck::verify(const QString &directory, Depth depth)
{
    const QString file = QDir(directory).filePath(QLatin1String(dataFileName));
    const QByteArray path = QFile::encodeName(file);
    struct stat info {
    };
    const int found = ::stat(QFile::encodeName(directory).constData(), &info);
    if (found != 0 && errno == EACCES)
        cannotRead(directory, errno);
    if (found != 0 || !S_ISDIR(info.st_mode))
        throw StoreError(QStringLiteral("There is no database folder at %1.").arg(directory), ENOENT);
    if (::stat(path.constData(), &info) != 0) {
        if (errno == ENOENT)
            return false;
        cannotRead(directory, errno);
    }
    if (!S_ISREG(info.st_mode))
        throw StoreError(
            QStringLiteral("%1 is not a file: not a database. Move it aside and start Vantor again.").arg(file),
            MDB_INVALID);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        cannotRead(file, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };
    // A program writing meanwhile may reuse the pages of the snapshot read here: what looks
    // damaged in a snapshot a commit has since replaced is read again, from the newer one.
    for (int attempt = 1;; ++attempt) {
        if (::fstat(fd, &info) != 0)
            cannotRead(file, errno);
        Checker checker(directory, file, fd, static_cast<std::uint64_t>(info.st_size), depth == Depth::everyPage);
        try {
            checker.run();
            return true;
        } catch (const StoreError &) {
            if (attempt == 5 || !checker.committedSince())
                throw;
        }
    }
}
