/*
 * Reads files and pasted bytes into kept attachments on a worker thread and hands the kept bytes
 * back for requests. Both attach methods run the reader and pass its outcome to kept(), which
 * writes the files and makes the record that later calls look them up by. AttachmentFiles is built
 * anew from the directory for each use, so worker and window share no object. The drafts held form
 * a separate set, replaced as a whole by holdDrafts().
 */
#include "application/attachment_service.h"

#include "application/ledger_error.h"
#include "infrastructure/attachments/attachment_reader.h"
#include "infrastructure/storage/attachment_files.h"
#include "infrastructure/storage/engine/store_error.h"
#include "infrastructure/storage/objectbox_store.h"

#include <QFile>

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace {

/// Keeps what @p outcome read and makes its record.
AttachmentIntake kept(const AttachmentFiles &files, AttachmentOutcome outcome)
{
    // Nothing was read: the reader's reason goes on unchanged, and the empty record tells the
    // caller it failed.
    if (!outcome.attachment)
        return AttachmentIntake{.problem = outcome.problem, .detail = outcome.detail};
    const PreparedAttachment &ready = *outcome.attachment;
    try {
        AttachmentRecord record{.name = ready.name,
                                .mimeType = ready.mimeType,
                                .size = ready.content.size(),
                                .file = files.put(ready.content),
                                .width = ready.width,
                                .height = ready.height};
        // Other kinds keep two files, the original and its text; forRequest() sends the text one.
        // textLength counts UTF-16 units, not the file's bytes: "é" is 1 here and 2 bytes on disk.
        if (ready.kind != PreparedAttachment::Kind::image) {
            record.textFile = files.put(ready.text.toUtf8());
            record.textLength = ready.text.size();
        }
        return AttachmentIntake{.record = std::move(record)};
    } catch (const StoreError &e) {
        return AttachmentIntake{.problem = AttachmentProblem::notKept, .detail = QString::fromUtf8(e.what())};
    }
}

} // namespace

AttachmentService::AttachmentService(ObjectBoxStore &store)
    : _directory(store.store().directory())
{
}

// The work is started apart from the co_await: GCC 12 mishandles a temporary inside one.
QCoro::Task<AttachmentIntake> AttachmentService::attachFile(QString path)
{
    // The worker gets its own copy of the directory and no pointer to the service, and nothing
    // after the co_await touches a member.
    QFuture<AttachmentIntake> work = QtConcurrent::run(
        [directory = _directory, path] { return kept(AttachmentFiles(directory), AttachmentReader::readFile(path)); });
    AttachmentIntake intake = co_await work;
    co_return intake;
}

QCoro::Task<AttachmentIntake> AttachmentService::attachBytes(QByteArray bytes, QString name)
{
    QFuture<AttachmentIntake> work = QtConcurrent::run([directory = _directory, bytes = std::move(bytes), name] {
        return kept(AttachmentFiles(directory), AttachmentReader::readBytes(bytes, name));
    });
    AttachmentIntake intake = co_await work;
    co_return intake;
}

void AttachmentService::holdDrafts(const QList<AttachmentRecord> &drafts)
{
    // Replaces what was held, so the caller passes all the waiting drafts each time; an empty list
    // releases them all.
    _held.clear();
    for (const AttachmentRecord &a : drafts) {
        _held.insert(a.file);
        if (!a.textFile.isEmpty())
            _held.insert(a.textFile);
    }
}

QList<MessageAttachment> AttachmentService::forRequest(const QList<AttachmentRecord> &attachments) const
{
    const AttachmentFiles files(_directory);
    QList<MessageAttachment> sent;
    for (const AttachmentRecord &a : attachments) {
        // An image is read again with every request that sends its prompt: checked by its size,
        // not hashed again (a chat of 200 photos would hash 100 MB each time).
        const std::optional<QByteArray> bytes = a.isImage() ? files.read(a.file, a.size) : files.read(a.textFile);
        if (!bytes)
            throw LedgerError(QStringLiteral("The attached file %1 is missing from %2 or damaged: remove it and attach it again")
                                  .arg(a.name, files.folder())
                                  .toStdString());
        MessageAttachment attachment{.name = a.name, .mimeType = a.mimeType};
        if (a.isImage())
            attachment.image = *bytes;
        else
            attachment.text = QString::fromUtf8(*bytes);
        sent.append(std::move(attachment));
    }
    return sent;
}

std::optional<QByteArray> AttachmentService::bytesOf(const QString &file) const
{
    return AttachmentFiles(_directory).read(file);
}

QString AttachmentService::pathOf(const QString &file) const
{
    const QString path = AttachmentFiles(_directory).pathOf(file);
    // Only existence is checked here, not the content.
    return QFile::exists(path) ? path : QString();
}
