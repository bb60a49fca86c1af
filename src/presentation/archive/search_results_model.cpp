#include "presentation/archive/search_results_model.h"

#include "presentation/formatting/display_text.h"
#include "presentation/ui_log.h"
#include "application/ledger_error.h"

#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>

namespace {
constexpr std::size_t maxResults = 50;
}

SearchResultsModel::SearchResultsModel(ChatFinder finder, QObject *parent)
    : QAbstractListModel(parent)
    , _finder(std::move(finder))
{
    connect(&_watcher, &QFutureWatcherBase::finished, this, &SearchResultsModel::_finished);
}

SearchResultsModel::~SearchResultsModel()
{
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
    case PlainSnippetRole: return hit.snippet;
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
    if (!_watcher.isRunning())
        _start();
    // Otherwise the running scan's end starts the next one.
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
    _finder.adopt(*scan);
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
    return snippet.left(start).toHtmlEscaped() + QStringLiteral("<b>") + snippet.mid(start, length).toHtmlEscaped()
        + QStringLiteral("</b>") + snippet.mid(start + length).toHtmlEscaped();
}
