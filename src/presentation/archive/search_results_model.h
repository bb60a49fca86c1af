#pragma once

#include "application/chat_finder.h"

#include <QAbstractListModel>
#include <QFutureWatcher>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

/**
 * @brief The sidebar's search: set `query` as the user types and the rows follow.
 *
 * Bringing the search index up to the store and the scan run on a worker thread, so that typing
 * and a streaming answer go on meanwhile; only the snippets of the (at most 50) results are read
 * here. A result that arrives after the query changed again is dropped.
 *
 * The index is brought up to the store when the model is made (at the first start that builds
 * it, `indexing` and `indexPercent` say how far it got, and a query waits until it is done) and
 * after storeChanged(), a moment after the last call.
 */
class SearchResultsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application root")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    /// Whether a search for the current query is still running.
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    /// Whether the index is being built (a long catch-up), and how far it got in percent.
    Q_PROPERTY(bool indexing READ indexing NOTIFY indexingChanged)
    Q_PROPERTY(int indexPercent READ indexPercent NOTIFY indexingChanged)

public:
    enum Role {
        SessionIdRole = Qt::UserRole + 1,
        MessageIdRole, ///< 0 for a match in the title
        TitleRole,     ///< the chat's title as shown
        DateRole,      ///< "Dec 16, 2026"
        SnippetRole,   ///< the snippet as rich text, the match in bold
        PlainSnippetRole,
    };

    explicit SearchResultsModel(ChatFinder finder, QObject *parent = nullptr);
    ~SearchResultsModel() override;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] QString query() const { return _query; }
    void setQuery(const QString &query);
    /// From the start of a scan until its result is shown: the watcher's own state turns false
    /// in the worker thread, before the result reaches the list.
    [[nodiscard]] bool searching() const { return _searching; }
    [[nodiscard]] bool indexing() const { return _indexing; }
    [[nodiscard]] int indexPercent() const { return _indexPercent; }

    /// Something was stored or deleted: the index catches up a moment after the last call.
    void storeChanged();

    /// @p snippet as rich text with the part at @p start of @p length in bold, without the
    /// Markdown marks a reader of the message never sees (withoutMarks).
    [[nodiscard]] static QString markedSnippet(const QString &snippet, qsizetype start, qsizetype length);
    /// @p markdown as it reads: emphasis, strike-through and code marks, heading and quote marks
    /// and a link's address taken out (the link's text stays).
    [[nodiscard]] static QString withoutMarks(const QString &markdown);

Q_SIGNALS:
    void queryChanged();
    void searchingChanged();
    /// The rows for the current query are in.
    void resultsReady();
    void indexingChanged();
    /// A catch-up of the index ended (for tests).
    void indexUpdated();

private:
    void _start();
    void _finished();
    void _updateIndex();
    void _indexFinished();

    ChatFinder _finder;
    QString _query;
    QString _running;
    std::vector<SearchHit> _hits;
    QFutureWatcher<std::shared_ptr<const ChatFinder::Scan>> _watcher;
    bool _searching = false;
    QFutureWatcher<QString> _indexWatcher;
    QTimer _catchUp;
    bool _indexing = false;
    int _indexPercent = 0;
    /// The store changed while the index was being brought up.
    bool _catchUpAgain = false;
    /// A query waits for the index.
    bool _waiting = false;
};
