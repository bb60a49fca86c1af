// Xapian comes before any Qt header: it uses names that Qt defines as macros (slots).
#include <xapian.h>

#include "infrastructure/storage/search_index.h"

#include "core/text/text_fold.h"
#include "infrastructure/storage/engine/box.h"
#include "infrastructure/storage/engine/store_log.h"
#include "infrastructure/storage/objectbox_entities.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_set>
#include <sys/stat.h>

namespace {

namespace M = ChatMessageProperty;
namespace S = ChatSessionProperty;

/// Written into every index; an index with another format (or none) is built again.
const std::string formatKey = "vantor.format";
const std::string format = "1";
/// The id of the last message indexed, and its time (milliseconds): the store must hold that
/// message with that time, or the index is of another copy of the database.
const std::string lastIdKey = "vantor.lastId";
const std::string lastTimeKey = "vantor.lastTime";

/// The term that marks every document of a chat.
std::string chatTerm(std::uint64_t sessionId)
{
    return "S" + std::to_string(sessionId);
}

/// Document ids count down as message ids count up: Xapian hands out matches in ascending
/// document id order and can stop after the first ones, which are then the newest.
constexpr std::uint64_t topDocId = 0xFFFFFFFFu;
Xapian::docid docIdOf(std::uint64_t messageId)
{
    return static_cast<Xapian::docid>(topDocId - messageId);
}
std::uint64_t messageIdOf(Xapian::docid docId)
{
    return topDocId - docId;
}

/// Beyond this many messages to index, update() reports its progress.
constexpr std::uint64_t longCatchUp = 2000;
/// One read transaction reads at most this many message ids, or this much text, so that it never
/// holds the store's map (which waits for it before it grows) for long.
constexpr std::uint64_t idsPerRead = 1000;
constexpr std::size_t textPerRead = std::size_t{8} << 20;
/// A build commits after about this much text: Xapian holds what is not committed in memory
/// (about 20 times the text), and a build stopped halfway goes on from the last commit.
constexpr std::size_t textPerCommit = std::size_t{8} << 20;
/// A word of the query stands for at most this many words of the index that start with it (the
/// most frequent ones).
constexpr Xapian::termcount prefixExpansion = 100;

Xapian::TermGenerator termGenerator()
{
    Xapian::TermGenerator generator;
    generator.set_flags(Xapian::TermGenerator::FLAG_CJK_NGRAM);
    generator.set_stemming_strategy(Xapian::TermGenerator::STEM_NONE);
    return generator;
}

/// Folds @p utf8 and adds its words to the generator's document, a mebibyte or so at a time, so
/// that an answer of many megabytes is never held folded whole. Each piece ends at a space where
/// it can, so that no word is cut in two.
void indexFolded(Xapian::TermGenerator &generator, std::span<const char> utf8)
{
    constexpr std::size_t piece = std::size_t{1} << 20;
    const auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
    const auto continuesCharacter = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    QByteArray folded;
    for (std::size_t at = 0; at < utf8.size();) {
        std::size_t end = std::min(utf8.size(), at + piece);
        if (end < utf8.size()) {
            std::size_t cut = end;
            while (cut > at && !isSpace(utf8[cut - 1]))
                --cut;
            if (cut == at) { // no space in a whole piece: cut between two characters
                cut = end;
                while (cut > at && continuesCharacter(utf8[cut]))
                    --cut;
            }
            end = cut > at ? cut : end;
        }
        folded.resize(0);
        TextFold::appendFoldedUtf8(utf8.subspan(at, end - at), folded);
        generator.index_text_without_positions(Xapian::Utf8Iterator(folded.constData(), static_cast<std::size_t>(folded.size())));
        at = end;
    }
}

/// Whether @p term is written in a script without spaces between words (indexed as single
/// characters and pairs, so never taken as the start of a longer word).
bool isCjk(const std::string &term)
{
    const unsigned c = *Xapian::Utf8Iterator(term);
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF)
        || (c >= 0x20000 && c <= 0x2FFFF);
}

std::size_t codePoints(const std::string &term)
{
    std::size_t n = 0;
    for (Xapian::Utf8Iterator it(term); it != Xapian::Utf8Iterator(); ++it)
        ++n;
    return n;
}

/// The query of the words of @p text: every one required, each also as the start of a longer word
/// (a single letter and a character of a script without spaces stand for themselves only).
Xapian::Query queryOf(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    Xapian::Document words;
    Xapian::TermGenerator generator = termGenerator();
    generator.set_document(words);
    indexFolded(generator, std::span<const char>(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    std::vector<Xapian::Query> parts;
    for (auto it = words.termlist_begin(); it != words.termlist_end(); ++it) {
        const std::string term = *it;
        if (codePoints(term) <= 1 || isCjk(term))
            parts.emplace_back(term);
        else
            parts.emplace_back(Xapian::Query::OP_OR, Xapian::Query(term),
                               Xapian::Query(Xapian::Query::OP_WILDCARD, term, prefixExpansion,
                                             Xapian::Query::WILDCARD_LIMIT_MOST_FREQUENT));
    }
    return Xapian::Query(Xapian::Query::OP_AND, parts.begin(), parts.end());
}

/// Makes the folder @p folder where it is missing, private to its owner (0700).
void makePrivateFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw SearchIndexError("Could not make the search index folder " + QFile::encodeName(folder).toStdString());
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

/// Makes the files of @p folder private to their owner (0600) where they were not.
void tightenFiles(const QString &folder)
{
    const QDir dir(folder);
    for (const QString &file : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QByteArray path = QFile::encodeName(dir.filePath(file));
        struct stat info {};
        if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0)
            ::chmod(path.constData(), S_IRUSR | S_IWUSR);
    }
}

QString describe(const Xapian::Error &e)
{
    return QString::fromStdString(e.get_description());
}

/// A message read for indexing: its ids and its text, not yet folded.
struct Unindexed {
    std::uint64_t id;
    std::uint64_t sessionId;
    QByteArray text;
};

} // namespace

std::shared_ptr<SearchIndex> SearchIndex::of(const Store &store)
{
    static std::mutex lock;
    static std::map<const StoreEngine *, std::weak_ptr<SearchIndex>> open;
    const std::lock_guard guard(lock);
    // An index holds its store open, so an engine listed with a live index is that store's.
    std::weak_ptr<SearchIndex> &entry = open[&store.engine()];
    std::shared_ptr<SearchIndex> index = entry.lock();
    if (!index) {
        std::erase_if(open, [](const auto &e) { return e.second.expired(); });
        index = std::make_shared<SearchIndex>(store);
        open[&store.engine()] = index;
    }
    return index;
}

QString SearchIndex::folderOf(const QString &databaseFolder)
{
    return QDir(databaseFolder).filePath(QStringLiteral("search-index"));
}

SearchIndex::SearchIndex(Store store)
    : _store(std::move(store))
    , _folder(folderOf(_store.directory()))
{
}

SearchIndex::~SearchIndex() = default;

void SearchIndex::update(const Progress &progress)
{
    const std::lock_guard turn(_turn);
    _stopping = false;
    try {
        _open();
        // Messages first, chats after: a chat deleted while its messages were read is seen deleted.
        _indexNewMessages(progress);
        _dropDeletedChats();
    } catch (const Xapian::DatabaseLockError &e) {
        _db.reset();
        throw SearchIndexError("The search index is in use by another program: " + e.get_description());
    } catch (const Xapian::Error &e) {
        // Damaged on the way: built again at the next update.
        qCWarning(lcStore, "search index: %s", qUtf8Printable(describe(e)));
        _db.reset();
        _damaged = true;
        throw SearchIndexError("The search index could not be written: " + e.get_description());
    }
}

namespace {

// Commits are not synced to disk: the index is made again from the store, and a catch-up after
// each exchange waited on the sync (a quarter of a second at a million messages). After a crash
// the index is at an earlier commit, whose last message id the catch-up goes on from, or damaged,
// which is found when it is opened and built anew.
constexpr int openFlags = Xapian::DB_BACKEND_GLASS | Xapian::DB_NO_SYNC;

} // namespace

void SearchIndex::_open()
{
    if (_db)
        return;
    const std::string path = QFile::encodeName(_folder).toStdString();
    if (_damaged) {
        _damaged = false;
        _recreate();
        return;
    }
    try {
        makePrivateFolder(_folder);
        _db = std::make_unique<Xapian::WritableDatabase>(path, Xapian::DB_CREATE_OR_OPEN | openFlags);
        const std::string written = _db->get_metadata(formatKey);
        if (written.empty() && _db->get_doccount() == 0 && _db->get_metadata(lastIdKey).empty()) {
            _db->set_metadata(formatKey, format);
            _lastId = 0;
            _dropped.clear();
            _commit();
            return;
        }
        _lastId = std::strtoull(_db->get_metadata(lastIdKey).c_str(), nullptr, 10);
        const std::string lastTime = _db->get_metadata(lastTimeKey);
        bool matches = written == format;
        if (matches && _lastId != 0) {
            StoreTransaction txn = _store.engine().readOnAnyThread();
            const auto last = txn.record(Box<ChatMessageEntity>::entity(), _lastId);
            matches = last && std::to_string(last->integer(M::timestamp)) == lastTime;
        }
        _dropped.clear();
        if (!matches) {
            qCDebug(lcStore, "search index: made for another copy of the database, built again");
            _recreate();
        }
    } catch (const Xapian::DatabaseLockError &) {
        _db.reset();
        throw;
    } catch (const Xapian::Error &e) {
        qCWarning(lcStore, "search index: %s; built again", qUtf8Printable(describe(e)));
        _recreate();
    }
}

void SearchIndex::_recreate()
{
    _db.reset();
    _lastId = 0;
    _dropped.clear();
    ++_rebuilds;
    if (!QDir(_folder).removeRecursively())
        throw SearchIndexError("Could not empty the search index folder " + QFile::encodeName(_folder).toStdString());
    makePrivateFolder(_folder);
    _db = std::make_unique<Xapian::WritableDatabase>(QFile::encodeName(_folder).toStdString(),
                                                      Xapian::DB_CREATE_OR_OVERWRITE | openFlags);
    _db->set_metadata(formatKey, format);
    _commit();
}

void SearchIndex::_commit()
{
    _db->commit();
    tightenFiles(_folder);
}

void SearchIndex::_indexNewMessages(const Progress &progress)
{
    const ModelEntity &messages = Box<ChatMessageEntity>::entity();
    const std::uint64_t start = _lastId;
    const std::uint64_t highest = std::min(_store.engine().readOnAnyThread().highestStoredId(messages), topDocId - 1);
    const bool reporting = progress && highest > start + longCatchUp;
    int reported = -1;
    Xapian::TermGenerator generator = termGenerator();
    std::size_t uncommitted = 0;
    std::uint64_t lastTime = 0;
    std::uint64_t next = start + 1;
    while (next <= highest && !_stopping) {
        // Read a batch in a short transaction, then fold and index it with the store let go.
        std::vector<Unindexed> batch;
        std::size_t bytes = 0;
        {
            StoreTransaction txn = _store.engine().readOnAnyThread();
            const std::uint64_t last = std::min(highest, next + idsPerRead - 1);
            for (; next <= last && bytes < textPerRead; ++next) {
                const auto r = txn.record(messages, next);
                if (!r)
                    continue;
                const std::span<const char> text = r->utf8(M::content);
                batch.push_back({next, static_cast<std::uint64_t>(r->integer(M::sessionId)),
                                 QByteArray(text.data(), static_cast<qsizetype>(text.size()))});
                lastTime = static_cast<std::uint64_t>(r->integer(M::timestamp));
                bytes += text.size();
            }
        }
        for (const Unindexed &m : batch) {
            Xapian::Document doc;
            generator.set_document(doc);
            indexFolded(generator, std::span<const char>(m.text.constData(), static_cast<std::size_t>(m.text.size())));
            if (doc.termlist_count() == 0)
                continue; // no words (an emptied text of a deleted chat, a picture of symbols)
            doc.add_boolean_term(chatTerm(m.sessionId));
            doc.set_data(std::to_string(m.sessionId));
            _db->replace_document(docIdOf(m.id), doc);
        }
        if (!batch.empty()) {
            _lastId = batch.back().id;
            _db->set_metadata(lastIdKey, std::to_string(_lastId));
            _db->set_metadata(lastTimeKey, std::to_string(lastTime));
        }
        uncommitted += bytes;
        if (uncommitted >= textPerCommit) {
            _commit();
            uncommitted = 0;
        }
        if (reporting) {
            const int percent = static_cast<int>((next - 1 - start) * 100 / (highest - start));
            if (percent != reported)
                progress(reported = percent);
        }
    }
    _commit();
}

void SearchIndex::_dropDeletedChats()
{
    std::vector<std::uint64_t> deleted;
    {
        StoreTransaction txn = _store.engine().readOnAnyThread();
        txn.forEachRecord(Box<ChatSessionEntity>::entity(), [&](const RecordView &r) {
            if (r.has(S::deletedAt) && !_dropped.contains(r.id()))
                deleted.push_back(r.id());
        });
    }
    bool changed = false;
    for (const std::uint64_t session : deleted) {
        const std::string term = chatTerm(session);
        if (_db->term_exists(term)) {
            _db->delete_document(term);
            changed = true;
        }
        _dropped.insert(session);
    }
    if (changed)
        _commit();
}

std::vector<SearchIndex::Match> SearchIndex::find(const QString &query, std::size_t limit)
{
    const std::lock_guard turn(_turn);
    std::vector<Match> found;
    if (!_db)
        return found;
    try {
        const Xapian::Query q = queryOf(query);
        if (q.empty())
            return found;
        Xapian::Enquire enquire(*_db);
        enquire.set_weighting_scheme(Xapian::BoolWeight());
        enquire.set_docid_order(Xapian::Enquire::ASCENDING);
        enquire.set_query(q);
        const Xapian::MSet matches = enquire.get_mset(0, static_cast<Xapian::doccount>(limit));
        found.reserve(matches.size());
        for (auto it = matches.begin(); it != matches.end(); ++it)
            found.push_back({std::strtoull(it.get_document().get_data().c_str(), nullptr, 10), messageIdOf(*it)});
    } catch (const Xapian::Error &e) {
        qCWarning(lcStore, "search index: %s", qUtf8Printable(describe(e)));
        _db.reset();
        _damaged = true; // built again at the next update
        throw SearchIndexError("The search index could not be read: " + e.get_description());
    }
    return found;
}

std::uint64_t SearchIndex::documentCount()
{
    const std::lock_guard turn(_turn);
    return _db ? _db->get_doccount() : 0;
}
