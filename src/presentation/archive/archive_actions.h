#pragma once

#include "presentation/archive/search_results_model.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class ArchiveService;

/**
 * @brief What the screens can do with the stored data as a whole: search it, export chats to
 * files, compact the database. Made by the application root; QML reaches it as `VantorApp.archive`.
 *
 * Every action returns the text to show the user: what was done, or what failed and what to do.
 */
class ArchiveActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application root")
    Q_PROPERTY(SearchResultsModel *searchResults READ searchResults CONSTANT)
    /// The data file's size, as "12.4 MB".
    Q_PROPERTY(QString databaseSize READ databaseSize NOTIFY databaseSizeChanged)

public:
    explicit ArchiveActions(ArchiveService &archive, QObject *parent = nullptr);

    [[nodiscard]] SearchResultsModel *searchResults() { return &_search; }
    [[nodiscard]] QString databaseSize() const;

    /// Writes the chat @p sessionId to @p file as "markdown" or "json" (@p format).
    Q_INVOKABLE QString exportChat(qint64 sessionId, const QUrl &file, const QString &format);
    /// Writes every chat that is not deleted to @p file as JSON Lines.
    Q_INVOKABLE QString exportAll(const QUrl &file);
    /// Rewrites the database into a compacted file; says the size before and after.
    Q_INVOKABLE QString compact();

Q_SIGNALS:
    void databaseSizeChanged();

private:
    ArchiveService &_archive;
    SearchResultsModel _search;
};
