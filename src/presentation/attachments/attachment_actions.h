#pragma once

#include "core/attachments/attachment_record.h"

#include <QList>
#include <QStringList>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

class AttachmentService;

/**
 * @brief The files waiting to go with the next prompt (the chips above the input), and what can
 * be done with a sent message's files: view, open, save. Made by the application root; QML reaches
 * it as `VantorApp.attachments`.
 *
 * Files are read on a worker thread; while any is, `busy` holds. A file that cannot be attached
 * is said in `problem` and nothing of it is kept.
 */
class AttachmentActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application root")
    /// The chips: each a map of name, details (AttachmentText::details), isImage, file.
    Q_PROPERTY(QVariantList drafts READ drafts NOTIFY draftsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    /// Why the last file could not be attached; empty when it could.
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)

public:
    explicit AttachmentActions(AttachmentService &attachments, QObject *parent = nullptr);

    [[nodiscard]] QVariantList drafts() const;
    [[nodiscard]] bool busy() const { return _reading > 0; }
    [[nodiscard]] QString problem() const { return _problem; }

    /// Attaches the local files @p urls, in order.
    Q_INVOKABLE void addFiles(const QList<QUrl> &urls);
    /// Attaches what the clipboard holds when it is an image or local files; false, doing
    /// nothing, when it holds neither (a text paste goes to the input as usual).
    Q_INVOKABLE bool paste();
    /// Attaches @p bytes as a file named @p name (what paste() does with an image).
    void addBytes(QByteArray bytes, const QString &name);
    Q_INVOKABLE void remove(int index);
    Q_INVOKABLE void dismissProblem();
    /// Says @p problem where a refused file is said (no file dialog can be shown).
    Q_INVOKABLE void tell(const QString &problem) { _setProblem(problem); }

    /// The address of the kept file @p file, for an image to show it; empty when it is gone.
    Q_INVOKABLE [[nodiscard]] QUrl imageUrl(const QString &file) const;
    /// Opens the kept file @p file, as @p name, in the desktop's program for it.
    Q_INVOKABLE QString open(const QString &file, const QString &name);
    /// Writes the kept file @p file to @p target; the failure's text, or empty.
    Q_INVOKABLE QString saveAs(const QString &file, const QUrl &target);

    /// The files waiting to go with the next prompt.
    [[nodiscard]] QList<AttachmentRecord> records() const { return _drafts; }
    /// Takes the waiting files (they go with a prompt).
    QList<AttachmentRecord> take();
    /// Puts back @p records ahead of the waiting ones (a prompt that was not sent).
    void restore(const QList<AttachmentRecord> &records);

    /// A record as QML reads it (the chips, a message's files).
    [[nodiscard]] static QVariantMap entry(const AttachmentRecord &record);

Q_SIGNALS:
    void draftsChanged();
    void busyChanged();
    void problemChanged();

private:
    /// Attaches the files @p paths in order, or else @p bytes as a file named @p name.
    QCoro::Task<> _attach(QStringList paths, QByteArray bytes, QString name);
    void _setProblem(const QString &problem);

    AttachmentService &_attachments;
    QList<AttachmentRecord> _drafts;
    int _reading = 0;
    QString _problem;
};
