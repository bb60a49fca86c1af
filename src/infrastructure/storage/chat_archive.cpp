#include "infrastructure/storage/chat_archive.h"

#include "core/pricing/money_decimal.h"
#include "core/providers/provider_catalog.h"
#include "infrastructure/storage/attachment_files.h"
#include "infrastructure/storage/diagnostics.h"
#include "infrastructure/storage/engine/box.h"
#include "infrastructure/storage/engine/database_copy.h"
#include "infrastructure/storage/engine/store_error.h"
#include "infrastructure/storage/engine/store_transaction.h"

#include <QDateTime>
#include <QDir>
#include <QTimeZone>
#include <QUrl>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

QString isoUtc(DateTime time)
{
    // "yyyy-MM-ddTHH:mm:ss.zzzZ" as QDateTime writes it, without a QDateTime for the years it
    // writes that way (0 to 9999).
    using namespace std::chrono;
    const std::int64_t ms = toEpochMilliseconds(time);
    constexpr std::int64_t year10000 = 253402300800000; // 10000-01-01T00:00:00Z
    constexpr std::int64_t year0 = -62167219200000;     // 0000-01-01T00:00:00Z
    if (ms < year0 || ms >= year10000)
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
    const sys_time<milliseconds> at{milliseconds(ms)};
    const auto day = floor<days>(at);
    const year_month_day date(day);
    const hh_mm_ss clock(at - day);
    char text[24];
    const auto put = [&text](int at, unsigned value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = static_cast<char>('0' + value % 10);
    };
    put(0, static_cast<unsigned>(static_cast<int>(date.year())), 4);
    text[4] = '-';
    put(5, static_cast<unsigned>(date.month()), 2);
    text[7] = '-';
    put(8, static_cast<unsigned>(date.day()), 2);
    text[10] = 'T';
    put(11, static_cast<unsigned>(clock.hours().count()), 2);
    text[13] = ':';
    put(14, static_cast<unsigned>(clock.minutes().count()), 2);
    text[16] = ':';
    put(17, static_cast<unsigned>(clock.seconds().count()), 2);
    text[19] = '.';
    put(20, static_cast<unsigned>(clock.subseconds().count()), 3);
    text[23] = 'Z';
    return QString::fromLatin1(text, sizeof text);
}

/// One JSON line, written as QJsonDocument's compact form writes the same values.
class JsonLineWriter
{
public:
    JsonLineWriter() { _out.reserve(64 * 1024); }

    void open(char bracket)
    {
        _out.append(bracket);
        _first = true;
    }
    void close(char bracket)
    {
        _out.append(bracket);
        _first = false;
    }
    /// Before an array element.
    JsonLineWriter &element()
    {
        if (!_first)
            _out.append(',');
        _first = false;
        return *this;
    }
    /// Before a member's value: its name (ASCII, nothing to escape).
    JsonLineWriter &member(const char *name)
    {
        element();
        _out.append('"').append(name).append("\":");
        return *this;
    }
    template<class T>
    void optional(const char *name, const std::optional<T> &value)
    {
        if (value)
            member(name).number(static_cast<double>(*value));
    }
    /// A dollar amount: its own decimal digits (MoneyDecimal), as json() holds it.
    void money(const char *name, const std::optional<double> &value)
    {
        if (value)
            member(name).number(MoneyDecimal::rounded(*value));
    }
    void boolean(bool value) { _out.append(value ? "true" : "false"); }
    /// A QJsonValue of a double: a whole number a double holds exactly (up to 2^53) is written
    /// as an integer; anything else as the shortest text that reads back the same ('g'), null
    /// when not finite.
    void number(double value)
    {
        constexpr double exactWhole = 9007199254740992.0; // 2^53
        if (value >= -exactWhole && value <= exactWhole && std::trunc(value) == value)
            _out.append(QByteArray::number(static_cast<qint64>(value)));
        else if (std::isfinite(value))
            _out.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
        else
            _out.append("null");
    }
    /// '"', '\\' and control characters escaped (\b, \f, \n, \r, \t or \u00xx), everything
    /// else as UTF-8; a lone surrogate as \uxxxx.
    void string(QStringView text)
    {
        _out.append('"');
        if (text.isValidUtf16())
            appendEscaped(text.toUtf8());
        else
            appendUnitByUnit(text);
        _out.append('"');
    }
    [[nodiscard]] QByteArray finish()
    {
        _out.append('\n');
        return std::move(_out);
    }
    /// What was written so far, handed over; the line goes on from where it stands.
    [[nodiscard]] QByteArray take()
    {
        QByteArray written = std::move(_out);
        _out = QByteArray();
        _out.reserve(64 * 1024);
        return written;
    }
    [[nodiscard]] qsizetype size() const { return _out.size(); }

private:
    static bool needsEscape(unsigned char b) { return b < 0x20 || b == '"' || b == '\\'; }

    void appendEscape(char16_t unit)
    {
        static constexpr char hex[] = "0123456789abcdef";
        switch (unit) {
        case '"': _out.append("\\\""); return;
        case '\\': _out.append("\\\\"); return;
        case '\b': _out.append("\\b"); return;
        case '\f': _out.append("\\f"); return;
        case '\n': _out.append("\\n"); return;
        case '\r': _out.append("\\r"); return;
        case '\t': _out.append("\\t"); return;
        default: {
            const char escape[] = {'\\', 'u', hex[(unit >> 12) & 0xF], hex[(unit >> 8) & 0xF], hex[(unit >> 4) & 0xF],
                                   hex[unit & 0xF]};
            _out.append(escape, sizeof escape);
        }
        }
    }

    void appendEscaped(const QByteArray &utf8)
    {
        const char *p = utf8.constData();
        const char *const end = p + utf8.size();
        while (p < end) {
            const char *run = p;
            while (p < end && !needsEscape(static_cast<unsigned char>(*p)))
                ++p;
            _out.append(run, p - run);
            if (p < end)
                appendEscape(static_cast<unsigned char>(*p++));
        }
    }

    void appendUnitByUnit(QStringView text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                _out.append(text.sliced(i, 2).toUtf8());
                ++i;
            } else if (c.isSurrogate()) {
                appendEscape(c.unicode());
            } else if (c.unicode() < 0x80 && needsEscape(static_cast<unsigned char>(c.unicode()))) {
                appendEscape(c.unicode());
            } else {
                _out.append(QStringView(&c, 1).toUtf8());
            }
        }
    }

    QByteArray _out;
    bool _first = true;
};

template<class T>
void putOptional(QJsonObject &object, const QString &key, const std::optional<T> &value)
{
    if (value)
        object.insert(key, static_cast<double>(*value));
}

/// A dollar amount, held as the double its own decimal digits read as (MoneyDecimal).
void putMoney(QJsonObject &object, const QString &key, const std::optional<double> &value)
{
    if (value)
        object.insert(key, MoneyDecimal::rounded(*value));
}

QJsonObject messageJson(const ChatMessageEntity &m)
{
    QJsonObject o{
        {QStringLiteral("id"), static_cast<double>(m.id)},
        {QStringLiteral("role"), m.role},
        {QStringLiteral("timestamp"), isoUtc(m.timestamp)},
        {QStringLiteral("content"), m.content},
        {QStringLiteral("tokensEstimated"), m.tokensEstimated},
        {QStringLiteral("priceEntry"), m.priceEntry},
        {QStringLiteral("outcome"), m.outcome},
        {QStringLiteral("versionOf"), static_cast<double>(m.versionOf)},
        {QStringLiteral("superseded"), m.superseded},
    };
    putOptional(o, QStringLiteral("estimatedTokens"), m.estimatedTokens);
    putMoney(o, QStringLiteral("estimatedCost"), m.estimatedCost);
    putOptional(o, QStringLiteral("inputTokens"), m.inputTokens);
    putOptional(o, QStringLiteral("cachedInputTokens"), m.cachedInputTokens);
    putOptional(o, QStringLiteral("cacheWriteTokens"), m.cacheWriteTokens);
    putOptional(o, QStringLiteral("outputTokens"), m.outputTokens);
    putOptional(o, QStringLiteral("reasoningTokens"), m.reasoningTokens);
    putMoney(o, QStringLiteral("cost"), m.cost);
    if (const QList<AttachmentRecord> attachments = AttachmentList::fromJson(m.attachments); !attachments.isEmpty()) {
        QJsonArray list;
        for (const AttachmentRecord &a : attachments)
            list.append(QJsonObject{{QStringLiteral("name"), a.name},
                                    {QStringLiteral("type"), a.mimeType},
                                    {QStringLiteral("size"), static_cast<double>(a.size)},
                                    {QStringLiteral("sha256"), a.file}});
        o.insert(QStringLiteral("attachments"), list);
    }
    return o;
}

/// @p text as one line of Markdown text: its own marks shown as written, not read as Markdown.
QString markdownLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (QStringView(u"\\`*_[]<>#|~").contains(c))
            out += u'\\';
        out += c;
    }
    return out;
}

/// The fence that closes a fenced code block @p markdown leaves open, or empty.
QString openFence(const QString &markdown)
{
    QString open;
    for (const QStringView line : QStringView(markdown).split(u'\n')) {
        qsizetype indent = 0;
        while (indent < line.size() && line[indent] == u' ')
            ++indent;
        if (indent > 3)
            continue; // indented four or more: code or text, never a fence
        const QStringView bare = line.trimmed();
        const QChar mark = bare.isEmpty() ? QChar() : bare.front();
        if (mark != u'`' && mark != u'~')
            continue;
        qsizetype run = 0;
        while (run < bare.size() && bare[run] == mark)
            ++run;
        if (run < 3)
            continue;
        if (open.isEmpty()) {
            if (mark == u'`' && bare.mid(run).contains(u'`'))
                continue; // a backtick fence's info string holds no backtick
            open = QString(run, mark);
        } else if (mark == open.front() && run >= open.size() && bare.mid(run).trimmed().isEmpty()) {
            open.clear();
        }
    }
    return open;
}

QString roleName(const QString &role)
{
    if (role == QLatin1String("user"))
        return QStringLiteral("User");
    if (role == QLatin1String("assistant"))
        return QStringLiteral("Assistant");
    return role;
}

} // namespace

namespace {

/// Deletes the chat @p sessionId in @p store (see ChatArchive::deleteSession).
bool deleteIn(const Store &store, std::uint64_t sessionId)
{
    const auto sessions = store.box<ChatSessionEntity>();
    const auto session = sessions.get(sessionId);
    if (!session || session->deletedAt)
        return false;
    const auto messages = store.box<ChatMessageEntity>();
    store.engine().write([&](StoreTransaction &txn) {
        for (const auto &message : session->messages) {
            message->content.clear();
            message->reasoning.clear();
            message->attachments.clear(); // their files go at the next compaction
            messages.putIn(txn, *message);
        }
        session->title.clear();
        session->systemPrompt.clear();
        session->deletedAt = currentDateTime();
        sessions.putIn(txn, *session);
    });
    return true;
}

} // namespace

bool ChatArchive::deleteSession(const Store &store, std::uint64_t sessionId)
{
    if (!deleteIn(store, sessionId))
        return false;
    // The upgrade backups hold the chat as it was: a deleted chat is deleted there too, each
    // backup keeping the layout of the version that wrote it.
    Store::Options keepLayout;
    keepLayout.keepLayout = true;
    for (const QString &backup : DatabaseCopy::upgradeBackups(store.directory())) {
        try {
            (void)deleteIn(Store::open(backup, store.model(), keepLayout), sessionId);
        } catch (const StoreError &e) {
            // A backup the chat cannot be deleted from would bring it back: it goes.
            printDiagnosticLine(QStringLiteral("Vantor: removed the backup %1, from which the deleted chat could not "
                                               "be removed: %2")
                                    .arg(backup, QString::fromUtf8(e.what())));
            QDir(backup).removeRecursively();
        }
    }
    return true;
}

QString ChatArchive::exportedName(const AttachmentRecord &attachment)
{
    QString name = attachment.name;
    for (QChar &c : name) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            c = u'_';
    }
    if (name.isEmpty() || name.startsWith(u'.'))
        name.prepend(u'_');
    return attachment.file.left(8) + u'-' + name;
}

qint64 ChatArchive::sweepAttachments(const Store &store, const QSet<QString> &keep)
{
    QSet<QString> named = keep;
    {
        StoreTransaction txn = store.engine().read();
        txn.forEachRecord(EntityBinding<ChatMessageEntity>::entity(), [&](const RecordView &r) {
            const std::span<const char> list = r.utf8(ChatMessageProperty::attachments);
            if (list.empty())
                return;
            for (const AttachmentRecord &a :
                 AttachmentList::fromJson(QString::fromUtf8(list.data(), static_cast<qsizetype>(list.size())))) {
                named.insert(a.file);
                if (!a.textFile.isEmpty())
                    named.insert(a.textFile);
            }
        });
    }
    return AttachmentFiles(store.directory()).sweep(named);
}

QString ChatArchive::markdown(const ChatSessionEntity &session, const QString &attachmentFolder)
{
    // The chat's own structure is a title, then each message under a rule and a bold author line:
    // no heading of the export's can be mistaken for a heading inside an answer.
    const ProviderInfo *provider = findProviderInfo(session.selectedProvider);
    QString title = session.title.simplified();
    if (title.isEmpty())
        title = QStringLiteral("Untitled chat");
    QString text = QStringLiteral("# %1\n\nProvider: %2  \nModel: %3\n")
                       .arg(markdownLine(title), provider ? provider->displayName : session.selectedProvider,
                            markdownLine(session.selectedModel));
    for (const auto &m : session.messages) {
        text += QStringLiteral("\n---\n\n**%1** \u00b7 %2\n\n%3\n")
                    .arg(roleName(m->role),
                         toLocalQDateTime(m->timestamp).toString(QStringLiteral("yyyy-MM-dd HH:mm")), m->content);
        // A stopped answer may end inside a code block: closed here, so the next message does not
        // read as code.
        if (const QString fence = openFence(m->content); !fence.isEmpty())
            text += fence + u'\n';
        for (const AttachmentRecord &a : AttachmentList::fromJson(m->attachments)) {
            if (attachmentFolder.isEmpty()) {
                text += QStringLiteral("\nAttached: %1\n").arg(markdownLine(a.name));
                continue;
            }
            const QString target = QString::fromLatin1(
                QUrl::toPercentEncoding(attachmentFolder + u'/' + exportedName(a), "/"));
            text += QStringLiteral("\n%1[%2](%3)\n").arg(a.isImage() ? QStringLiteral("!") : QString(),
                                                           markdownLine(a.name), target);
        }
    }
    return text;
}

QJsonObject ChatArchive::json(const ChatSessionEntity &session)
{
    QJsonArray messages;
    for (const auto &m : session.messages)
        messages.append(messageJson(*m));
    QJsonObject o{
        {QStringLiteral("id"), static_cast<double>(session.id)},
        {QStringLiteral("title"), session.title},
        {QStringLiteral("createdAt"), isoUtc(session.createdAt)},
        {QStringLiteral("selectedProvider"), session.selectedProvider},
        {QStringLiteral("selectedModel"), session.selectedModel},
        {QStringLiteral("messages"), messages},
    };
    if (session.deletedAt)
        o.insert(QStringLiteral("deletedAt"), isoUtc(*session.deletedAt));
    return o;
}

namespace {

// A chat's JSON line: its members in the order QJsonObject keeps them (sorted by name), every
// value as QJsonDocument's compact form writes it: the same bytes as QJsonDocument(json()), at a
// fraction of the cost. Written in three parts, so that a long chat's messages can be read and
// written a few at a time.

void writeHead(JsonLineWriter &line, const ChatSessionEntity &session)
{
    line.open('{');
    line.member("createdAt").string(isoUtc(session.createdAt));
    if (session.deletedAt)
        line.member("deletedAt").string(isoUtc(*session.deletedAt));
    line.member("id").number(static_cast<double>(session.id));
    line.member("messages").open('[');
}

void writeMessage(JsonLineWriter &line, const ChatMessageEntity &m)
{
    line.element().open('{');
    if (const QList<AttachmentRecord> attachments = AttachmentList::fromJson(m.attachments); !attachments.isEmpty()) {
        line.member("attachments").open('[');
        for (const AttachmentRecord &a : attachments) {
            line.element().open('{');
            line.member("name").string(a.name);
            line.member("sha256").string(a.file);
            line.member("size").number(static_cast<double>(a.size));
            line.member("type").string(a.mimeType);
            line.close('}');
        }
        line.close(']');
    }
    line.optional("cachedInputTokens", m.cachedInputTokens);
    line.optional("cacheWriteTokens", m.cacheWriteTokens);
    line.member("content").string(m.content);
    line.money("cost", m.cost);
    line.money("estimatedCost", m.estimatedCost);
    line.optional("estimatedTokens", m.estimatedTokens);
    line.member("id").number(static_cast<double>(m.id));
    line.optional("inputTokens", m.inputTokens);
    line.member("outcome").string(m.outcome);
    line.optional("outputTokens", m.outputTokens);
    line.member("priceEntry").string(m.priceEntry);
    line.optional("reasoningTokens", m.reasoningTokens);
    line.member("role").string(m.role);
    line.member("superseded").boolean(m.superseded);
    line.member("timestamp").string(isoUtc(m.timestamp));
    line.member("tokensEstimated").boolean(m.tokensEstimated);
    line.member("versionOf").number(static_cast<double>(m.versionOf));
    line.close('}');
}

void writeTail(JsonLineWriter &line, const QString &model, const QString &provider, const QString &title)
{
    line.close(']');
    line.member("selectedModel").string(model);
    line.member("selectedProvider").string(provider);
    line.member("title").string(title);
    line.close('}');
}

} // namespace

QByteArray ChatArchive::jsonLine(const ChatSessionEntity &session)
{
    JsonLineWriter line;
    writeHead(line, session);
    for (const auto &m : session.messages)
        writeMessage(line, *m);
    writeTail(line, session.selectedModel, session.selectedProvider, session.title);
    return line.finish();
}

struct ChatArchive::JsonLinePieces::State {
    const Store *store = nullptr;
    std::uint64_t id = 0;
    /// The chat's messages as they were when its line began, and how many are written.
    std::vector<std::uint64_t> messageIds;
    std::size_t written = 0;
    QString model;
    QString provider;
    QString title;
    JsonLineWriter line;
    bool exists = false;
    bool done = true;
};

ChatArchive::JsonLinePieces::JsonLinePieces(const Store &store, std::uint64_t id)
    : _state(std::make_unique<State>())
{
    State &s = *_state;
    s.store = &store;
    s.id = id;
    StoreTransaction txn = store.engine().read();
    const std::optional<RecordView> record = txn.record(EntityBinding<ChatSessionEntity>::entity(), id);
    if (!record)
        return;
    // The session alone: its messages are read a few at a time.
    const auto session = EntityBinding<ChatSessionEntity>::fromFlatBuffer(store, *record);
    if (session->deletedAt)
        return;
    s.exists = true;
    s.done = false;
    s.model = session->selectedModel;
    s.provider = session->selectedProvider;
    s.title = session->title;
    writeHead(s.line, *session);
    const ModelEntity &messages = EntityBinding<ChatMessageEntity>::entity();
    s.messageIds = txn.indexedIds(messages, messages.property(ChatMessageProperty::sessionId), id);
}

ChatArchive::JsonLinePieces::~JsonLinePieces() = default;

bool ChatArchive::JsonLinePieces::exists() const
{
    return _state->exists;
}

bool ChatArchive::JsonLinePieces::done() const
{
    return _state->done;
}

QByteArray ChatArchive::JsonLinePieces::next(qsizetype bytes)
{
    State &s = *_state;
    if (s.done)
        return {};
    const ModelEntity &entity = EntityBinding<ChatMessageEntity>::entity();
    const ModelProperty &bySession = entity.property(ChatMessageProperty::sessionId);
    // A batch of messages per read transaction, each message written whole; those of a batch
    // past the piece's size are read again in the next one.
    constexpr std::size_t batch = 64;
    while (s.written < s.messageIds.size() && s.line.size() < bytes) {
        const std::size_t end = std::min(s.written + batch, s.messageIds.size());
        const std::uint64_t below = end < s.messageIds.size() ? s.messageIds[end] : s.messageIds.back() + 1;
        StoreTransaction txn = s.store->engine().read();
        txn.forEachIndexed(
            entity, bySession, s.id,
            [&](const RecordView &record) {
                if (s.line.size() >= bytes)
                    return;
                writeMessage(s.line, *EntityBinding<ChatMessageEntity>::fromFlatBuffer(*s.store, record));
                s.written = static_cast<std::size_t>(
                    std::upper_bound(s.messageIds.cbegin(), s.messageIds.cend(), record.id()) - s.messageIds.cbegin());
            },
            {}, s.messageIds[s.written], below);
    }
    if (s.written < s.messageIds.size())
        return s.line.take();
    writeTail(s.line, s.model, s.provider, s.title);
    s.done = true;
    return s.line.finish();
}

void ChatArchive::forEachJsonLine(const Store &store, const std::function<void(const QByteArray &)> &write)
{
    // One chat at a time, and of a long chat a mebibyte at a time: the ids first, then each
    // chat read, written and let go before the next.
    for (const std::uint64_t id : exportedChats(store)) {
        JsonLinePieces line(store, id);
        while (!line.done())
            write(line.next(1024 * 1024));
    }
}

std::vector<std::uint64_t> ChatArchive::exportedChats(const Store &store)
{
    const auto sessions = store.box<ChatSessionEntity>();
    std::vector<std::uint64_t> ids;
    StoreTransaction txn = store.engine().read();
    ids.reserve(txn.recordCount(sessions.entity()));
    txn.forEachRecord(sessions.entity(), [&](const RecordView &record) {
        if (!record.has(ChatSessionProperty::deletedAt))
            ids.push_back(record.id());
    });
    return ids;
}
