#pragma once

#include "presentation/archive/search_results_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class ArchiveService;

/**
 * @brief What the screens can do with the stored data as a whole: search it, export chats to
 * files, compact the database. Made by the application root; QML reaches it as `VantorApp.archive`.
 *
 * Every action returns the text to show the user: what was done, or what failed and what to do;
 * an export of every chat, which can take seconds, says it when it ends (`allExported`).
 */
class ArchiveActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application root")
    Q_PROPERTY(SearchResultsModel *searchResults READ searchResults CONSTANT)
    /// The data file's size, as "12.4 MB".
    Q_PROPERTY(QString databaseSize READ databaseSize NOTIFY databaseSizeChanged)
    /// How far an export of every chat is, 0 to 100; -1 while none runs.
    Q_PROPERTY(int exportPercent READ exportPercent NOTIFY exportPercentChanged)

public:
    explicit ArchiveActions(ArchiveService &archive, QObject *parent = nullptr);

    [[nodiscard]] SearchResultsModel *searchResults() { return &_search; }
    [[nodiscard]] QString databaseSize() const;

    /// Writes the chat @p sessionId to @p file as "markdown" or "json" (@p format).
    Q_INVOKABLE QString exportChat(qint64 sessionId, const QUrl &file, const QString &format);
    /// Writes every chat that is not deleted to @p file as JSON Lines. It runs in slices of a few
    /// milliseconds with the window drawn between them, and ends with allExported(); an export
    /// asked for while one runs is not started.
    Q_INVOKABLE void exportAll(const QUrl &file);
    [[nodiscard]] int exportPercent() const { return _exportPercent; }
    /// Rewrites the database into a compacted file; says the size before and after.
    Q_INVOKABLE QString compact();

Q_SIGNALS:
    void databaseSizeChanged();
    void exportPercentChanged();
    /// What the export of every chat did, or why it failed.
    void allExported(const QString &outcome);

private:
    QCoro::Task<> _exportAll(QUrl file);
    void _setExportPercent(int percent);

    int _exportPercent = -1;
    ArchiveService &_archive;
    SearchResultsModel _search;
};
