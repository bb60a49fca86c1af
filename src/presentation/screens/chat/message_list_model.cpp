/*
 * Turns successive chat states into list rows and announces each change with the narrowest model
 * signal that fits. A state enters through update(), which either takes a new piece of the
 * streaming answer and lets a timer announce it, or builds a fresh row list with _rowsOf() and
 * hands it to a reset, _prepend() or _grow(). _rowsOf() reads the rows still on display to keep
 * the versions the user picked, so it has to run before they are replaced. The answer in progress
 * is a row without versions, stands last, and takes its text from _partial and _partialReasoning
 * rather than from a message. Flipping a prompt with showVersion() builds the rows again from the
 * last state, because other answers may belong below it.
 */
#include "presentation/screens/chat/message_list_model.h"

#include "presentation/attachments/attachment_actions.h"
#include "presentation/formatting/display_text.h"

#include <QScopeGuard>

#include <algorithm>

MessageListModel::MessageListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    _streamingRowTimer.setSingleShot(true);
    // About 10 times a second: the text still grows smoothly to the eye, and each announcement
    // lays out the growing block and, with the list following it, draws the view anew: under
    // OpenGL drawn in software each of those frames is drawn whole, 20 ms of CPU or more.
    _streamingRowTimer.setInterval(100);
    connect(&_streamingRowTimer, &QTimer::timeout, this, &MessageListModel::_announceStreamingRow);
}

void MessageListModel::_announceStreamingRow()
{
    // The rows can change between the start of the timer and its timeout, so the last row is
    // checked again before it is announced as the streaming one.
    if (_rows.isEmpty() || !_rows.constLast().streaming())
        return;
    const QModelIndex row = index(static_cast<int>(_rows.size()) - 1);
    // ThinkingRole is announced with the text because it turns false once the first text arrives.
    Q_EMIT dataChanged(row, row, {Qt::DisplayRole, ContentRole, ThinkingRole, ReasoningRole});
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = _rows.at(index.row());
    const bool streaming = row.streaming();
    // The streaming row has no versions, so Row::message() would index an empty list. The null
    // message stands for it below, and each role that reads the message tests it first.
    const MessageRef message = streaming ? nullptr : row.message();
    const bool damaged = message && message->damaged;
    const bool failed = message && message->outcome == MessageRecord::failedOutcome;
    const QString messageRole = message ? message->role : QStringLiteral("assistant");
    // A damaged message shows a notice built from its id in place of its content.
    const QString content = streaming ? _partial : damaged ? DisplayText::damagedMessage(message->id) : message->content;
    switch (role) {
    case Qt::DisplayRole: // what a bubble's body reads (MarkdownBlockModel::source)
    case ContentRole:
        return content;
    case RoleRole:
        return messageRole;
    case IsUserRole:
        return messageRole == QLatin1String("user");
    case AuthorRole:
        return DisplayText::authorName(messageRole);
    case MetaRole:
        // A failure cost nothing and says so by its look, not by a figure.
        return message && !failed && !damaged
            ? DisplayText::messageMeta(*message, _session ? _session->selectedModel : QString())
            : QString();
    case StreamingRole:
        return streaming;
    case ThinkingRole:
        return streaming && content.isEmpty();
    case ReasoningRole:
        return streaming ? _partialReasoning : message ? message->reasoning : QString();
    case AttachmentsRole: {
        QVariantList files;
        if (message) {
            for (const AttachmentRecord &a : message->attachments)
                files.append(AttachmentActions::entry(a));
        }
        return files;
    }
    case DamagedRole:
        return damaged;
    case UnsavedRole:
        return row.unsaved;
    case FailedRole:
        return failed;
    case StoppedRole:
        return message && message->outcome == MessageRecord::stoppedOutcome;
    case VersionCountRole:
        // The streaming row holds no versions but still counts as one.
        return std::max<int>(1, static_cast<int>(row.versions.size()));
    case VersionLabelRole:
        return row.versions.size() > 1
            ? DisplayText::versionLabel(static_cast<int>(row.shown), static_cast<int>(row.versions.size()))
            : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    // This hash replaces the base class's names, so a delegate can read just the roles listed here
    // by name. DisplayRole is answered by data() but has no name, and a new role needs an entry
    // here as well as a case there.
    return {{ContentRole, "content"},
            {RoleRole, "role"},               {IsUserRole, "isUser"},
            {AuthorRole, "authorName"},       {MetaRole, "meta"},
            {StreamingRole, "isStreaming"},   {ThinkingRole, "thinking"}, {ReasoningRole, "reasoning"},
            {AttachmentsRole, "attachments"},
            {DamagedRole, "damaged"},         {UnsavedRole, "unsaved"},
            {FailedRole, "failed"},           {StoppedRole, "stopped"},
            {VersionCountRole, "versionCount"}, {VersionLabelRole, "versionLabel"}};
}

void MessageListModel::showVersion(int row, int step)
{
    // Fewer than two versions leaves nothing to flip, and the test also keeps out the streaming
    // row, which has none.
    if (row < 0 || row >= _rows.size() || _rows.at(row).versions.size() < 2)
        return;
    Row &target = _rows[row];
    // With three versions and the second shown (index 1), a step of +1 gives 2. Another +1 is
    // clamped back to 2, equals what is shown, and ends without a signal.
    const qsizetype shown = std::clamp<qsizetype>(target.shown + step, 0, target.versions.size() - 1);
    if (shown == target.shown)
        return;
    target.shown = shown;
    // The row announces itself here because Row::sameAs() ignores the shown index: the _grow()
    // below would take a flipped row for an unchanged one.
    Q_EMIT dataChanged(index(row), index(row));
    // The answers below a prompt are those of the version it shows.
    if (target.message()->role == QLatin1String("user"))
        _grow(_rowsOf(_state));
}

int MessageListModel::lastPromptRow() const
{
    // Searches upwards from the end. An answer in progress or an unsaved one gives -1, and so does
    // a damaged last prompt: the search does not fall back to an earlier prompt.
    for (int row = static_cast<int>(_rows.size()) - 1; row >= 0; --row) {
        const Row &candidate = _rows.at(row);
        if (candidate.streaming() || candidate.unsaved)
            return -1;
        if (candidate.message()->role == QLatin1String("user"))
            return candidate.message()->damaged ? -1 : row;
    }
    return -1;
}

int MessageListModel::lastAnswerRow() const
{
    const int last = static_cast<int>(_rows.size()) - 1;
    // An answer needs a prompt above it, so a list of fewer than two rows has no candidate.
    if (last < 1 || _rows.at(last).streaming() || _rows.at(last).unsaved)
        return -1;
    const MessageRef &answer = _rows.at(last).message();
    const int prompt = lastPromptRow();
    if (answer->role == QLatin1String("user") || answer->damaged || prompt < 0)
        return -1;
    // Between the prompt and its answer only failed tries at that answer.
    for (int row = prompt + 1; row < last; ++row) {
        // With a prompt in row 0, a failed try in row 1 and an answer in row 2, the result is 2. A
        // last row that is itself a failed try also qualifies, since the loop stops before it.
        if (!_rows.at(row).failedTry)
            return -1;
    }
    return last;
}

QString MessageListModel::contentAt(int row) const
{
    if (row < 0 || row >= _rows.size())
        return {};
    // Gives the content as the message holds it, without the notice that data() puts in place of a
    // damaged one.
    return _rows.at(row).streaming() ? _partial : _rows.at(row).message()->content;
}

QList<MessageListModel::Row> MessageListModel::_rowsOf(const ChatState &state) const
{
    QList<Row> rows;
    const OpenSessionRef &session = state.currentSession;
    if (!session)
        return rows;
    const auto answer = state.answers.constFind(session->id);
    const bool streaming = answer != state.answers.cend();
    const std::uint64_t replacing = streaming ? answer->replacing : 0;

    // The versions of a message share the id of the first one; the row stands where it stood.
    QList<Row> groups;
    QHash<std::uint64_t, qsizetype> rowOfFirst;
    groups.reserve(static_cast<qsizetype>(session->messages.size()) + 1);
    for (const MessageRef &message : session->messages) {
        const std::uint64_t first = message->versionOf != 0 ? message->versionOf : message->id;
        // A message with versionOf 0 opens a new group. One that names a first version joins that
        // group if it is known, and otherwise opens it under that id, so later versions still find
        // it. Messages with ids 1, 2, 3 (version of 1) and 4 (version of 2) become the groups [1,
        // 3] and [2, 4].
        const auto known = message->versionOf != 0 ? rowOfFirst.constFind(first) : rowOfFirst.cend();
        qsizetype at = known != rowOfFirst.cend() ? *known : -1;
        if (at < 0) {
            at = groups.size();
            groups.append(Row{});
            // Id 0 is not entered as a key, since 0 in versionOf means that a message is no
            // version of another.
            if (first != 0)
                rowOfFirst.insert(first, at);
        }
        groups[at].versions.append(message);
    }
    // The newest version is shown, unless the user flipped a row that has not changed since.
    QHash<std::uint64_t, const Row *> before;
    // The pointers lead into _rows, which stays untouched while this method runs. Rows are found
    // by the id of their first version.
    for (const Row &row : _rows) {
        if (!row.streaming() && row.versions.size() > 1)
            before.insert(row.versions.constFirst()->id, &row);
    }
    const auto showChosen = [&before](Row &row) {
        row.shown = row.versions.size() - 1;
        if (row.versions.size() > 1) {
            const Row *old = before.value(row.versions.constFirst()->id);
            // The user's choice holds while the list of versions is equal. A version added to it
            // makes the newest one show again.
            if (old && old->versions == row.versions)
                row.shown = old->shown;
        }
    };
    for (Row &group : groups) {
        // A group counts as the answers to a prompt when the row just before it is a user message
        // and the group itself is not. The prompt has already been through showChosen(), so its
        // shown version can decide which answers follow.
        const bool answers = !rows.isEmpty() && !rows.constLast().failedTry
            && rows.constLast().message()->role == QLatin1String("user") && group.versions.constFirst()->role != QLatin1String("user");
        if (!answers) {
            showChosen(group);
            rows.append(std::move(group));
            continue;
        }
        for (Row &row : _answerRows(rows.constLast(), group)) {
            showChosen(row);
            rows.append(std::move(row));
        }
    }
    if (replacing != 0) {
        // Removes the whole row, with its other versions, while the replacement streams in the row
        // appended at the end.
        rows.removeIf([replacing](const Row &row) {
            return std::any_of(row.versions.cbegin(), row.versions.cend(),
                               [replacing](const MessageRef &m) { return m->id == replacing; });
        });
    }
    for (const UnsavedReply &reply : state.unsavedReplies) {
        if (reply.sessionId == session->id)
            rows.append(Row{.versions = {reply.message}, .shown = 0, .unsaved = true});
    }
    // The streaming row has to come last: update() and _announceStreamingRow() look for it there.
    if (streaming)
        rows.append(Row{});
    return rows;
}

QList<MessageListModel::Row> MessageListModel::_answerRows(const Row &prompt, const Row &answers)
{
    // An answer answered the prompt version stored last before it (ids grow as messages are
    // stored).
    const auto promptVersionOf = [&prompt](const MessageRef &answer) {
        // With prompt versions 1 and 3, answer 2 belongs to index 0 and answer 4 to index 1, the
        // last version with a smaller id. Index 0 is also the result if no version has a smaller
        // id.
        qsizetype version = 0;
        for (qsizetype i = 0; i < prompt.versions.size(); ++i) {
            if (prompt.versions.at(i)->id < answer->id)
                version = i;
        }
        return version;
    };
    QList<MessageRef> mine;
    for (const MessageRef &answer : answers.versions) {
        if (promptVersionOf(answer) == prompt.shown)
            mine.append(answer);
    }
    const auto failed = [](const MessageRef &m) { return m->outcome == MessageRecord::failedOutcome; };
    const auto newestGood = std::find_if(mine.crbegin(), mine.crend(), [&](const MessageRef &m) { return !failed(m); });
    // Also taken when the shown prompt version has no answers at all, and then the result is
    // empty.
    if (newestGood == mine.crend()) {
        // Nothing but failed tries: each stands where it happened.
        QList<Row> rows;
        for (const MessageRef &m : std::as_const(mine))
            rows.append(Row{.versions = {m}, .failedTry = true});
        return rows;
    }
    // The newest good answer fixes where the shared row stands. For 2 failed, 3 good, 4 failed, 5
    // good and 6 failed, the rows are 2, 4, [3, 5], 6.
    const std::uint64_t newest = (*newestGood)->id;
    QList<Row> rows;
    Row good;
    QList<Row> after;
    for (const MessageRef &m : std::as_const(mine)) {
        if (!failed(m))
            good.versions.append(m);
        else if (m->id < newest)
            rows.append(Row{.versions = {m}, .failedTry = true});
        else
            after.append(Row{.versions = {m}, .failedTry = true});
    }
    rows.append(std::move(good));
    rows.append(std::move(after));
    return rows;
}

bool MessageListModel::update(const ChatState &state)
{
    // Kept on every call, also for a mere piece of text, so that showVersion() rebuilds from the
    // latest state.
    _state = state;
    const OpenSessionRef &session = state.currentSession;
    // The session's message count stands in for comparing the messages when a new piece is told
    // apart from a larger change.
    const qsizetype stored = session ? session->messages.size() : 0;
    // The same opening of the same chat grows the list; another one is a new list.
    const bool sameChat = session && _session ? session->id == _session->id && session->opening == _session->opening
                                              : session == _session;
    const auto answer = session ? state.answers.constFind(session->id) : state.answers.cend();
    const bool streaming = answer != state.answers.cend();
    const std::uint64_t replacing = streaming ? answer->replacing : 0;
    QList<MessageRef> unsaved;
    for (const UnsavedReply &reply : state.unsavedReplies) {
        if (session && reply.sessionId == session->id)
            unsaved.append(reply.message);
    }

    // Only a new piece of the answer in progress: announced with the next ones.
    const bool wasStreaming = !_rows.isEmpty() && _rows.constLast().streaming();
    if (sameChat && stored == _stored && unsaved == _unsaved && streaming && wasStreaming
        && replacing == _replacing) {
        if (_partial == answer->text && _partialReasoning == answer->reasoning)
            return false;
        _partial = answer->text;
        _partialReasoning = answer->reasoning;
        // A running timer is left alone. Restarting it with each piece would put the announcement
        // off for as long as pieces arrive faster than its interval.
        if (!_streamingRowTimer.isActive())
            _streamingRowTimer.start();
        return true;
    }
    // From here the row list itself is replaced, so an announcement still pending for the old
    // streaming row is dropped.
    _streamingRowTimer.stop();

    QList<Row> rows = _rowsOf(state);
    // The comparison with _unsaved also catches the state in which the last unsaved answer
    // disappears. The paths that do not rebuild therefore have an empty list on both sides and
    // need not store it.
    const bool rebuild = !sameChat || unsaved != _unsaved || !unsaved.isEmpty();
    // Compared before _session is overwritten below. sameChat together with a session implies that
    // _session is set.
    const bool readEarlier = sameChat && session && session->earlier.count < _session->earlier.count;
    const bool hadEarlier = hasEarlier();
    // Runs on each return below, after the rows have changed, and compares with the value taken
    // before _session was replaced.
    const auto announceEarlier = qScopeGuard([this, hadEarlier] {
        if (hasEarlier() != hadEarlier)
            Q_EMIT hasEarlierChanged();
    });
    _session = session;
    _stored = stored;
    _replacing = replacing;
    _partial = streaming ? answer->text : QString();
    _partialReasoning = streaming ? answer->reasoning : QString();
    // Unsaved answers sit between the stored messages and the one in progress: a list with any
    // is rebuilt rather than grown (they are rare).
    if (rebuild) {
        beginResetModel();
        _unsaved = std::move(unsaved);
        _rows = std::move(rows);
        endResetModel();
        return false;
    }
    if (readEarlier)
        _prepend(std::move(rows));
    else
        _grow(std::move(rows));
    return false;
}

void MessageListModel::_prepend(QList<Row> rows)
{
    // Earlier messages are read from a prompt on, with all their versions: the rows shown before
    // stay as they were, after the new ones.
    const qsizetype added = rows.size() - _rows.size();
    // With 4 rows before and 7 now, added is 3 and the old rows 0 to 3 are compared with the new
    // rows 3 to 6. Testing added first keeps the iterator within the list. If an old row differs,
    // the list is reset, since an insertion at the top would not describe the change.
    const bool kept = added > 0 && std::equal(_rows.cbegin(), _rows.cend(), rows.cbegin() + added, [](const Row &old, const Row &row) {
        return old.streaming() ? row.streaming() : old.sameAs(row);
    });
    if (!kept) {
        beginResetModel();
        _rows = std::move(rows);
        endResetModel();
        return;
    }
    beginInsertRows({}, 0, static_cast<int>(added) - 1);
    _rows = std::move(rows);
    endInsertRows();
}

void MessageListModel::_grow(QList<Row> rows)
{
    // Rows the same as before stay as they are (a session mostly gains messages at its end); the
    // rows after them are changed in place, and the difference is added or removed at the end.
    const qsizetype common = std::min(_rows.size(), rows.size());
    qsizetype same = 0;
    // A streaming row does not count as the same, so its text is announced again even if it keeps
    // its place.
    while (same < common && !rows.at(same).streaming() && rows.at(same).sameAs(_rows.at(same)))
        ++same;
    const int oldRows = static_cast<int>(_rows.size());
    const int newRows = static_cast<int>(rows.size());
    if (newRows > oldRows) {
        beginInsertRows({}, oldRows, newRows - 1);
        _rows = std::move(rows);
        endInsertRows();
    } else if (newRows < oldRows) {
        beginRemoveRows({}, newRows, oldRows - 1);
        _rows = std::move(rows);
        endRemoveRows();
    } else {
        // The usual end of an answer: prompt and streaming row become prompt and stored answer,
        // still two rows, and the signal below redraws row 1 in place.
        _rows = std::move(rows);
    }
    // Covers rows present both before and after. If either list is empty this is -1 and nothing is
    // announced.
    const int lastChanged = std::min(oldRows, newRows) - 1;
    if (same <= lastChanged)
        Q_EMIT dataChanged(index(static_cast<int>(same)), index(lastChanged));
}

int MessageListModel::rowOf(qint64 messageId) const
{
    for (int row = 0; row < _rows.size(); ++row) {
        const QList<MessageRef> &versions = _rows.at(row).versions;
        // Looks at all versions in the row, so the id of a version not currently shown finds it
        // too. An answer to a prompt version that is not shown has no row and gives -1.
        if (std::any_of(versions.cbegin(), versions.cend(),
                        [messageId](const MessageRef &m) { return m->id == static_cast<std::uint64_t>(messageId); }))
            return row;
    }
    return -1;
}
