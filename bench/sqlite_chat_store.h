#pragma once

#include "infrastructure/storage/objectbox_entities.h"

#include <QString>

#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

/// The benchmark's peer: the same sessions and messages in SQLite, one row per object with every
/// stored field as a column, in WAL mode with synchronous=FULL (every commit durable, like the
/// store's).
class SqliteChatStore
{
public:
    explicit SqliteChatStore(const QString &path);
    SqliteChatStore(const SqliteChatStore &) = delete;
    SqliteChatStore &operator=(const SqliteChatStore &) = delete;
    ~SqliteChatStore();

    /// Inserts (id 0) or updates @p session and inserts every message in @p added, pointing at it,
    /// in one transaction; writes the new ids into the objects.
    void putSession(ChatSessionEntity &session, const std::vector<std::shared_ptr<ChatMessageEntity>> &added);

    [[nodiscard]] std::vector<std::shared_ptr<ChatMessageEntity>> allMessages();
    [[nodiscard]] std::vector<std::shared_ptr<ChatSessionEntity>> allSessions();
    [[nodiscard]] std::vector<std::shared_ptr<ChatMessageEntity>> messagesOf(std::uint64_t sessionId);
    [[nodiscard]] std::shared_ptr<ChatSessionEntity> session(std::uint64_t id);

private:
    void exec(const char *sql);
    sqlite3_stmt *prepare(const char *sql);
    void step(sqlite3_stmt *statement);

    sqlite3 *_db = nullptr;
    sqlite3_stmt *_begin = nullptr;
    sqlite3_stmt *_commit = nullptr;
    sqlite3_stmt *_insertSession = nullptr;
    sqlite3_stmt *_updateSession = nullptr;
    sqlite3_stmt *_insertMessage = nullptr;
    sqlite3_stmt *_allMessages = nullptr;
    sqlite3_stmt *_allSessions = nullptr;
    sqlite3_stmt *_messagesOf = nullptr;
    sqlite3_stmt *_session = nullptr;
};
