#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

/// The words of search, delete, export and compaction, for QML as the singleton `ArchiveText`.
class ArchiveText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString searchHint MEMBER searchHint CONSTANT)
    Q_PROPERTY(QString noResults MEMBER noResults CONSTANT)
    Q_PROPERTY(QString deleteAction MEMBER deleteAction CONSTANT)
    Q_PROPERTY(QString deleteTitle MEMBER deleteTitle CONSTANT)
    Q_PROPERTY(QString cancel MEMBER cancel CONSTANT)
    Q_PROPERTY(QString rename MEMBER rename CONSTANT)
    Q_PROPERTY(QString exportMarkdown MEMBER exportMarkdown CONSTANT)
    Q_PROPERTY(QString exportJson MEMBER exportJson CONSTANT)
    Q_PROPERTY(QString dataCardTitle MEMBER dataCardTitle CONSTANT)
    Q_PROPERTY(QString compactDatabase MEMBER compactDatabase CONSTANT)
    Q_PROPERTY(QString exportAllChats MEMBER exportAllChats CONSTANT)

public:
    using QObject::QObject;

    const QString searchHint = tr("Search chats");
    const QString noResults = tr("No matches");
    const QString deleteAction = tr("Delete");
    const QString deleteTitle = tr("Delete Chat");
    const QString cancel = tr("Cancel");
    const QString rename = tr("Rename");
    const QString exportMarkdown = tr("Export as Markdown…");
    const QString exportJson = tr("Export as JSON…");
    const QString dataCardTitle = tr("Your Data");
    const QString compactDatabase = tr("Compact database");
    const QString exportAllChats = tr("Export all chats…");

    /// The delete confirmation, naming the chat by its shown title.
    Q_INVOKABLE [[nodiscard]] static QString deleteQuestion(const QString &title);
    /// While the search index is built: "Indexing chats… 45%".
    Q_INVOKABLE [[nodiscard]] static QString indexing(int percent);
    /// While every chat is written to a file: "Exporting chats… 45%".
    Q_INVOKABLE [[nodiscard]] static QString exporting(int percent);
    /// "12.4 MB", "830 KB", "512 bytes".
    [[nodiscard]] static QString fileSize(qint64 bytes);
    /// What compaction did: the data file's size before and after.
    [[nodiscard]] static QString compacted(qint64 before, qint64 after);
    /// What an export wrote, or why it failed.
    [[nodiscard]] static QString exported(int chats, const QString &path);
    [[nodiscard]] static QString exportFailed(const QString &path, const QString &why);
};
