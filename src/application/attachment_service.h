#pragma once

#include "core/attachments/attachment_record.h"
#include "core/providers/message_attachment.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class ObjectBoxStore;

/// A file made an attachment, or why it could not be.
struct AttachmentIntake {
    std::optional<AttachmentRecord> record;
    AttachmentProblem problem = AttachmentProblem::none;
    /// The system's words for an unreadable file or a disk that refused it; empty otherwise.
    QString detail;
};

/**
 * @brief Files attached to prompts: read, made ready and kept beside the database, then handed
 * to the providers with every request that sends them.
 *
 * Reading a file (decoding and scaling an image, taking a PDF's text) and keeping its bytes run on
 * a worker thread, so a 40 MB photo never stalls the window. The bytes are kept the moment a file
 * is attached, under the name of their content; a compaction keeps the files of the drafts held
 * (holdDrafts()) even though no stored message names them yet.
 */
class AttachmentService
{
public:
    explicit AttachmentService(ObjectBoxStore &store);

    /// Attaches the file at @p path.
    QCoro::Task<AttachmentIntake> attachFile(QString path);
    /// Attaches @p bytes as a file named @p name (a pasted image).
    QCoro::Task<AttachmentIntake> attachBytes(QByteArray bytes, QString name);

    /// What the providers are sent for @p attachments: each image's bytes, each other file's text.
    /// Throws LedgerError naming a file whose kept bytes are missing or damaged.
    [[nodiscard]] QList<MessageAttachment> forRequest(const QList<AttachmentRecord> &attachments) const;

    /// The kept bytes named @p file; nothing when they are missing or damaged. Safe on any thread.
    [[nodiscard]] std::optional<QByteArray> bytesOf(const QString &file) const;
    /// Where the bytes named @p file are kept; empty for a name that names no kept file.
    [[nodiscard]] QString pathOf(const QString &file) const;

    /// Marks @p drafts as waiting to go with a prompt: a compaction keeps their files.
    void holdDrafts(const QList<AttachmentRecord> &drafts);
    /// The files of the drafts held.
    [[nodiscard]] const QSet<QString> &heldFiles() const { return _held; }

private:
    QString _directory;
    QSet<QString> _held;
};
