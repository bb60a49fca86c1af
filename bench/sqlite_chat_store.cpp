/*
 * Keeps chat sessions and their messages in a SQLite database, one row for each entity. The
 * constructor creates the tables and prepares the statements; later calls only bind, step and
 * reset them, so a statement must be reset before its next use. Writes go through putSession,
 * which puts a session and its new messages into one transaction and writes the assigned ids back
 * into the entities. Reads pass each row through messageFromRow or sessionFromRow, which build
 * fresh entities by column position.
 */
#include "sqlite_chat_store.h"

#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <type_traits>
#include <string>

namespace {

// Parameter indexes start at 1, while the column indexes used for reading start at 0.
void bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed on
    // return, before the statement is stepped. An empty string is bound as empty text, not NULL,
    // so it satisfies the NOT NULL columns.
    sqlite3_bind_text(statement, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt *statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

template<class T>
std::optional<T> optionalColumn(sqlite3_stmt *s, int column)
{
    // The type is checked first because SQLite reads NULL as 0, and an unknown token count or cost
    // must stay distinct from a real zero.
    if (sqlite3_column_type(s, column) == SQLITE_NULL)
        return std::nullopt;
    if constexpr (std::is_floating_point_v<T>)
        return sqlite3_column_double(s, column);
    else
        return sqlite3_column_int64(s, column);
}

void bindOptional(sqlite3_stmt *s, int index, const std::optional<std::int64_t> &value)
{
    // NULL is bound explicitly because sqlite3_reset keeps old bindings: skipping an empty value
    // would store the one from the previous row.
    value ? sqlite3_bind_int64(s, index, *value) : sqlite3_bind_null(s, index);
}

void bindOptional(sqlite3_stmt *s, int index, const std::optional<double> &value)
{
    value ? sqlite3_bind_double(s, index, *value) : sqlite3_bind_null(s, index);
}

// The column numbers follow the order of messageColumns, so a change to that list must be repeated
// here. As id is column 0, the other columns have the same numbers as the parameters of the
// message insert: cost is 12 in both.
std::shared_ptr<ChatMessageEntity> messageFromRow(sqlite3_stmt *s)
{
    auto m = std::make_shared<ChatMessageEntity>(columnText(s, 1), columnText(s, 2),
                                                 fromEpochMilliseconds(sqlite3_column_int64(s, 3)),
                                                 optionalColumn<std::int64_t>(s, 4), optionalColumn<double>(s, 5));
    m->id = static_cast<std::uint64_t>(sqlite3_column_int64(s, 0));
    m->session.setTargetId(static_cast<std::uint64_t>(sqlite3_column_int64(s, 6)));
    m->inputTokens = optionalColumn<std::int64_t>(s, 7);
    m->cachedInputTokens = optionalColumn<std::int64_t>(s, 8);
    m->outputTokens = optionalColumn<std::int64_t>(s, 9);
    m->reasoningTokens = optionalColumn<std::int64_t>(s, 10);
    m->tokensEstimated = sqlite3_column_int(s, 11) != 0;
    m->cost = optionalColumn<double>(s, 12);
    m->priceEntry = columnText(s, 13);
    m->outcome = columnText(s, 14);
    m->versionOf = static_cast<std::uint64_t>(sqlite3_column_int64(s, 15));
    m->superseded = sqlite3_column_int(s, 16) != 0;
    return m;
}

std::shared_ptr<ChatSessionEntity> sessionFromRow(sqlite3_stmt *s)
{
    // The constructor takes model, provider, title and time, hence columns 3, 4, 1 and 2 instead
    // of the order selected.
    auto session = std::make_shared<ChatSessionEntity>(columnText(s, 3), columnText(s, 4), columnText(s, 1),
                                                       fromEpochMilliseconds(sqlite3_column_int64(s, 2)));
    session->id = static_cast<std::uint64_t>(sqlite3_column_int64(s, 0));
    if (const auto deletedAt = optionalColumn<std::int64_t>(s, 5))
        session->deletedAt = fromEpochMilliseconds(*deletedAt);
    return session;
}

/// Every row @p statement yields, built by @p fromRow; leaves the statement reset.
template<typename FromRow>
auto collectRows(sqlite3_stmt *statement, FromRow fromRow)
{
    std::vector<decltype(fromRow(statement))> out;
    // Each row is converted before the next step, since the text pointers SQLite returns are valid
    // only until then.
    while (sqlite3_step(statement) == SQLITE_ROW)
        out.push_back(fromRow(statement));
    sqlite3_reset(statement);
    return out;
}

// Every stored field of ChatMessageEntity and ChatSessionEntity, a column each.
const char *const messageColumns =
    "SELECT id, content, role, timestamp, estimatedTokens, estimatedCost, sessionId, inputTokens, cachedInputTokens, "
    "outputTokens, reasoningTokens, tokensEstimated, cost, priceEntry, outcome, versionOf, superseded FROM message";
const char *const sessionColumns =
    "SELECT id, title, createdAt, selectedModel, selectedProvider, deletedAt FROM session";

} // namespace

// The CREATE statements have no IF NOT EXISTS, so opening a database that already has these tables
// throws.
SqliteChatStore::SqliteChatStore(const QString &path)
{
    if (sqlite3_open(path.toUtf8().constData(), &_db) != SQLITE_OK)
        throw std::runtime_error("sqlite3_open failed");
    exec("PRAGMA journal_mode=WAL");
    // With the write-ahead log, FULL syncs the log at each commit, so a committed exchange
    // survives a power loss.
    exec("PRAGMA synchronous=FULL");
    exec("CREATE TABLE session (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, createdAt INTEGER NOT "
         "NULL, selectedModel TEXT NOT NULL, selectedProvider TEXT NOT NULL, deletedAt INTEGER)");
    exec("CREATE TABLE message (id INTEGER PRIMARY KEY AUTOINCREMENT, content TEXT NOT NULL, role TEXT NOT NULL, "
         "timestamp INTEGER NOT NULL, estimatedTokens INTEGER, estimatedCost REAL, sessionId INTEGER NOT NULL, "
         "inputTokens INTEGER, cachedInputTokens INTEGER, outputTokens INTEGER, reasoningTokens INTEGER, "
         "tokensEstimated INTEGER NOT NULL, cost REAL, priceEntry TEXT NOT NULL, outcome TEXT NOT NULL, "
         "versionOf INTEGER NOT NULL, superseded INTEGER NOT NULL)");
    // Lets messagesOf go straight to one session's rows. Entries with an equal sessionId lie in
    // rowid order, so its ORDER BY id needs no separate sort.
    exec("CREATE INDEX message_session ON message (sessionId)");
    // Statements are prepared only after the tables exist, because SQLite resolves table and
    // column names while preparing.
    _begin = prepare("BEGIN");
    _commit = prepare("COMMIT");
    _insertSession = prepare("INSERT INTO session (title, createdAt, selectedModel, selectedProvider, deletedAt) "
                             "VALUES (?, ?, ?, ?, ?)");
    _updateSession = prepare("UPDATE session SET title = ?, createdAt = ?, selectedModel = ?, selectedProvider = ?, "
                             "deletedAt = ? WHERE id = ?");
    _insertMessage = prepare("INSERT INTO message (content, role, timestamp, estimatedTokens, estimatedCost, "
                             "sessionId, inputTokens, cachedInputTokens, outputTokens, reasoningTokens, "
                             "tokensEstimated, cost, priceEntry, outcome, versionOf, superseded) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    _allMessages = prepare((std::string(messageColumns) + " ORDER BY id").c_str());
    _allSessions = prepare((std::string(sessionColumns) + " ORDER BY id").c_str());
    _messagesOf = prepare((std::string(messageColumns) + " WHERE sessionId = ? ORDER BY id").c_str());
    _session = prepare((std::string(sessionColumns) + " WHERE id = ?").c_str());
}

SqliteChatStore::~SqliteChatStore()
{
    // Statements are finalized before the close, as sqlite3_close refuses to close a connection
    // that still has some.
    for (sqlite3_stmt *s : {_begin, _commit, _insertSession, _updateSession, _insertMessage, _allMessages,
                            _allSessions, _messagesOf, _session})
        sqlite3_finalize(s);
    sqlite3_close(_db);
}

void SqliteChatStore::exec(const char *sql)
{
    if (sqlite3_exec(_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(_db));
}

sqlite3_stmt *SqliteChatStore::prepare(const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(_db, sql, -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(_db));
    return statement;
}

// Runs a statement that returns no rows; a row counts as failure here, just like an error.
void SqliteChatStore::step(sqlite3_stmt *statement)
{
    const int rc = sqlite3_step(statement);
    // The reset comes before the check so that the statement can be used again even when this run
    // throws.
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(_db));
}

// Inserts or updates the session depending on whether its id is 0, then inserts every message in
// added as a new row, whatever id it had. In an empty database, a new session with two messages
// gets id 1, and the messages get ids 1 and 2 with session 1 as their target.
void SqliteChatStore::putSession(ChatSessionEntity &session,
                                 const std::vector<std::shared_ptr<ChatMessageEntity>> &added)
{
    // One transaction for all the rows means one commit to sync, and readers see the session
    // together with its messages.
    step(_begin);
    // Both statements take the same first five parameters, so the binding below is shared; only
    // the update has a sixth, the id.
    sqlite3_stmt *s = session.id ? _updateSession : _insertSession;
    bindText(s, 1, session.title);
    sqlite3_bind_int64(s, 2, toEpochMilliseconds(session.createdAt));
    bindText(s, 3, session.selectedModel);
    bindText(s, 4, session.selectedProvider);
    bindOptional(s, 5, session.deletedAt ? std::optional(toEpochMilliseconds(*session.deletedAt)) : std::nullopt);
    if (session.id)
        sqlite3_bind_int64(s, 6, static_cast<sqlite3_int64>(session.id));
    step(s);
    // The id must be read before the messages are inserted: they need it as their sessionId, and
    // each insert changes the last rowid.
    if (!session.id)
        session.id = static_cast<std::uint64_t>(sqlite3_last_insert_rowid(_db));
    sqlite3_stmt *const insert = _insertMessage;
    // All 16 parameters are bound again for each message, so nothing carries over from the one
    // before.
    for (const auto &m : added) {
        bindText(insert, 1, m->content);
        bindText(insert, 2, m->role);
        sqlite3_bind_int64(insert, 3, toEpochMilliseconds(m->timestamp));
        bindOptional(insert, 4, m->estimatedTokens);
        bindOptional(insert, 5, m->estimatedCost);
        sqlite3_bind_int64(insert, 6, static_cast<sqlite3_int64>(session.id));
        bindOptional(insert, 7, m->inputTokens);
        bindOptional(insert, 8, m->cachedInputTokens);
        bindOptional(insert, 9, m->outputTokens);
        bindOptional(insert, 10, m->reasoningTokens);
        sqlite3_bind_int(insert, 11, m->tokensEstimated ? 1 : 0);
        bindOptional(insert, 12, m->cost);
        bindText(insert, 13, m->priceEntry);
        bindText(insert, 14, m->outcome);
        sqlite3_bind_int64(insert, 15, static_cast<sqlite3_int64>(m->versionOf));
        sqlite3_bind_int(insert, 16, m->superseded ? 1 : 0);
        step(insert);
        m->id = static_cast<std::uint64_t>(sqlite3_last_insert_rowid(_db));
        m->session.setTargetId(session.id);
    }
    step(_commit);
}

std::vector<std::shared_ptr<ChatMessageEntity>> SqliteChatStore::allMessages()
{
    return collectRows(_allMessages, messageFromRow);
}

std::vector<std::shared_ptr<ChatSessionEntity>> SqliteChatStore::allSessions()
{
    return collectRows(_allSessions, sessionFromRow);
}

// Returns the messages in id order, or an empty vector when the session has none.
std::vector<std::shared_ptr<ChatMessageEntity>> SqliteChatStore::messagesOf(std::uint64_t sessionId)
{
    sqlite3_bind_int64(_messagesOf, 1, static_cast<sqlite3_int64>(sessionId));
    return collectRows(_messagesOf, messageFromRow);
}

// Returns a null pointer when no row has this id. The session's messages are not loaded;
// messagesOf reads those.
std::shared_ptr<ChatSessionEntity> SqliteChatStore::session(std::uint64_t id)
{
    sqlite3_bind_int64(_session, 1, static_cast<sqlite3_int64>(id));
    std::shared_ptr<ChatSessionEntity> out;
    if (sqlite3_step(_session) == SQLITE_ROW)
        out = sessionFromRow(_session);
    // Stepping stopped at the first row, so without this reset the statement would stay active,
    // holding its read snapshot and rejecting the next bind.
    sqlite3_reset(_session);
    return out;
}
