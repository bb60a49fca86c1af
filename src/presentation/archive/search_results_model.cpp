#include "presentation/archive/search_results_model.h"

#include "presentation/formatting/display_text.h"
#include "presentation/ui_log.h"
#include "application/ledger_error.h"

#include <QLocale>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

namespace {
constexpr std::size_t maxResults = 50;
/// How long after the last change the index catches up: an exchange stores its prompt, then its
/// answer, and its state changes many times in between.
constexpr int catchUpDelayMs = 500;
}

SearchResultsModel::SearchResultsModel(ChatFinder finder, QObject *parent)
    : QAbstractListModel(parent)
    , _finder(std::move(finder))
{
    connect(&_watcher, &QFutureWatcherBase::finished, this, &SearchResultsModel::_finished);
    connect(&_indexWatcher, &QFutureWatcherBase::finished, this, &SearchResultsModel::_indexFinished);
    _catchUp.setSingleShot(true);
    _catchUp.setInterval(catchUpDelayMs);
    connect(&_catchUp, &QTimer::timeout, this, [this] {
        if (_indexWatcher.isRunning())
            _catchUpAgain = true;
        else
            _updateIndex();
    });
    _updateIndex();
}

SearchResultsModel::~SearchResultsModel()
{
    _finder.stopIndexing();
    _indexWatcher.waitForFinished();
    _watcher.waitForFinished();
}

int SearchResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_hits.size());
}

QVariant SearchResultsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SearchHit &hit = _hits[static_cast<std::size_t>(index.row())];
    switch (role) {
    case SessionIdRole: return QVariant::fromValue(static_cast<qint64>(hit.sessionId));
    case MessageIdRole: return QVariant::fromValue(static_cast<qint64>(hit.messageId));
    case TitleRole: return DisplayText::sessionTitle(hit.title);
    case DateRole:
        return QLocale(QLocale::English).toString(toLocalQDateTime(hit.time).date(), QStringLiteral("MMM d, yyyy"));
    case SnippetRole: return markedSnippet(hit.snippet, hit.matchStart, hit.matchLength);
    case PlainSnippetRole: return withoutMarks(hit.snippet);
    default: return {};
    }
}

QHash<int, QByteArray> SearchResultsModel::roleNames() const
{
    return {{SessionIdRole, "sessionId"}, {MessageIdRole, "messageId"}, {TitleRole, "title"},
            {DateRole, "date"},           {SnippetRole, "snippet"},     {PlainSnippetRole, "plainSnippet"}};
}

void SearchResultsModel::setQuery(const QString &query)
{
    if (query == _query)
        return;
    _query = query;
    Q_EMIT queryChanged();
    if (_indexWatcher.isRunning()) {
        // The index's catch-up starts the search when it is done.
        _waiting = true;
        if (!_searching) {
            _searching = true;
            Q_EMIT searchingChanged();
        }
    } else if (!_watcher.isRunning()) {
        _start();
    }
    // Otherwise the running scan's end starts the next one.
}

void SearchResultsModel::storeChanged()
{
    _catchUp.start();
}

void SearchResultsModel::_updateIndex()
{
    _catchUpAgain = false;
    // Progress comes from the worker; this object outlives it (the destructor waits), and a queued
    // call to it is dropped if it is gone.
    _indexWatcher.setFuture(QtConcurrent::run([this, finder = _finder] {
        return finder.updateIndex([this](int percent) {
            QMetaObject::invokeMethod(
                this,
                [this, percent] {
                    _indexing = true;
                    _indexPercent = percent;
                    Q_EMIT indexingChanged();
                },
                Qt::QueuedConnection);
        });
    }));
}

void SearchResultsModel::_indexFinished()
{
    if (const QString failure = _indexWatcher.result(); !failure.isEmpty())
        qCWarning(lcUi, "search index: %s", qUtf8Printable(failure));
    if (_indexing) {
        _indexing = false;
        Q_EMIT indexingChanged();
    }
    Q_EMIT indexUpdated();
    if (_catchUpAgain)
        _catchUp.start();
    if (_waiting && !_watcher.isRunning()) {
        _waiting = false;
        _start();
    }
}

void SearchResultsModel::_start()
{
    _running = _query;
    if (_running.trimmed().isEmpty()) {
        beginResetModel();
        _hits.clear();
        endResetModel();
        _searching = false;
        Q_EMIT searchingChanged();
        Q_EMIT resultsReady();
        return;
    }
    _searching = true;
    // The worker reads through its own copy: this one is adopted into only when it is done.
    _watcher.setFuture(QtConcurrent::run([finder = _finder, query = _running] { return finder.scan(query, maxResults); }));
    Q_EMIT searchingChanged();
}

void SearchResultsModel::_finished()
{
    const std::shared_ptr<const ChatFinder::Scan> scan = _watcher.result();
    if (_running != _query) {
        _start();
        return;
    }
    if (const QString failure = ChatFinder::failure(*scan); !failure.isEmpty()) {
        qCWarning(lcUi, "search: %s", qUtf8Printable(failure));
        _searching = false;
        Q_EMIT searchingChanged();
        return;
    }
    std::vector<SearchHit> hits;
    try {
        hits = _finder.hits(*scan, _running);
    } catch (const LedgerError &e) {
        qCWarning(lcUi, "search: %s", e.what());
    }
    beginResetModel();
    _hits = std::move(hits);
    endResetModel();
    _searching = false;
    Q_EMIT searchingChanged();
    Q_EMIT resultsReady();
}

QString SearchResultsModel::markedSnippet(const QString &snippet, qsizetype start, qsizetype length)
{
    // Each part on its own, so that the match stays where it was found.
    return withoutMarks(snippet.left(start)).toHtmlEscaped() + QStringLiteral("<b>")
        + withoutMarks(snippet.mid(start, length)).toHtmlEscaped() + QStringLiteral("</b>")
        + withoutMarks(snippet.mid(start + length)).toHtmlEscaped();
}

QString SearchResultsModel::withoutMarks(const QString &markdown)
{
    // A snippet is a cut of a message, so it is read by these few rules rather than parsed: a
    // cut can fall inside any construct.
    static const QRegularExpression link(QStringLiteral(R"(!?\[([^\]\n]*)\]\([^)\s]*\))"));
    static const QRegularExpression inlineMarks(
        QStringLiteral(R"((\*{1,3}|_{2,3}|~~|`+)(?=\S)|(?<=\S)(\*{1,3}|_{2,3}|~~|`+))"));
    // Line starts are gone from a snippet (its line breaks are spaces): only heading marks are
    // told apart from prose; a list's "-" or a quote's ">" could be either.
    static const QRegularExpression blockMarks(QStringLiteral(R"((^|\s)#{1,6}\s+(?=\S))"));
    QString text = markdown;
    text.replace(link, QStringLiteral("\\1"));
    text.replace(inlineMarks, QString());
    text.replace(blockMarks, QStringLiteral("\\1"));
    return text;
}
