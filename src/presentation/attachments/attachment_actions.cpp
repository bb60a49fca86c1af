#include "presentation/attachments/attachment_actions.h"

#include "application/attachment_service.h"
#include "presentation/archive/private_file.h"
#include "presentation/attachments/attachment_text.h"

#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>

AttachmentActions::AttachmentActions(AttachmentService &attachments, QObject *parent)
    : QObject(parent)
    , _attachments(attachments)
{
}

QVariantMap AttachmentActions::entry(const AttachmentRecord &record)
{
    return {{QStringLiteral("name"), record.name},
            {QStringLiteral("details"), AttachmentText::details(record)},
            {QStringLiteral("isImage"), record.isImage()},
            {QStringLiteral("file"), record.file}};
}

QVariantList AttachmentActions::drafts() const
{
    QVariantList list;
    for (const AttachmentRecord &record : _drafts)
        list.append(entry(record));
    return list;
}

void AttachmentActions::addFiles(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    if (!paths.isEmpty())
        _attach(paths, {}, {});
}

bool AttachmentActions::paste()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return false;
    // Files copied in a file manager come as their addresses (some also as pixels): the file
    // itself is attached, under its own name and with its own bytes.
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        if (std::any_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); })) {
            addFiles(urls);
            return true;
        }
    }
    if (data->hasImage()) {
        // A screenshot arrives as pixels: kept as PNG, which loses nothing of it.
        const QImage image = qvariant_cast<QImage>(data->imageData());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (image.isNull() || !image.save(&buffer, "PNG"))
            return false;
        addBytes(std::move(png), AttachmentText::pastedImageName());
        return true;
    }
    return false;
}

void AttachmentActions::addBytes(QByteArray bytes, const QString &name)
{
    _attach({}, std::move(bytes), name);
}

QCoro::Task<> AttachmentActions::_attach(QStringList paths, QByteArray bytes, QString name)
{
    QPointer<AttachmentActions> self(this);
    ++_reading;
    Q_EMIT busyChanged();
    _setProblem({});
    // One after the other, so the chips stand in the order the files came.
    const qsizetype count = paths.isEmpty() ? 1 : paths.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QString shown = paths.isEmpty() ? name : QFileInfo(paths[i]).fileName();
        // Never a co_await inside a conditional expression: GCC 12 miscompiles it.
        AttachmentIntake intake;
        if (paths.isEmpty())
            intake = co_await _attachments.attachBytes(std::move(bytes), name);
        else
            intake = co_await _attachments.attachFile(paths[i]);
        if (!self)
            co_return;
        if (!intake.record) {
            _setProblem(AttachmentText::refused(shown, intake.problem, intake.detail));
            continue;
        }
        _drafts.append(*intake.record);
        _attachments.holdDrafts(_drafts);
        Q_EMIT draftsChanged();
    }
    --_reading;
    Q_EMIT busyChanged();
}

void AttachmentActions::remove(int index)
{
    if (index < 0 || index >= _drafts.size())
        return;
    _drafts.removeAt(index);
    _attachments.holdDrafts(_drafts);
    Q_EMIT draftsChanged();
}

void AttachmentActions::dismissProblem()
{
    _setProblem({});
}

void AttachmentActions::_setProblem(const QString &problem)
{
    if (_problem == problem)
        return;
    _problem = problem;
    Q_EMIT problemChanged();
}

QUrl AttachmentActions::imageUrl(const QString &file) const
{
    const QString path = _attachments.pathOf(file);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QString AttachmentActions::open(const QString &file, const QString &name)
{
    const std::optional<QByteArray> bytes = _attachments.bytesOf(file);
    if (!bytes)
        return AttachmentText::refused(name, AttachmentProblem::unreadable, _attachments.pathOf(file));
    // Opened as a copy under its own name, so the desktop picks the program by its type, and no
    // program is handed the kept file itself to change.
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                               .filePath(QStringLiteral("vantor-attachments-") + file.left(12));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QString safeName = QFileInfo(name).fileName();
    if (safeName.isEmpty() || safeName.startsWith(u'.'))
        safeName.prepend(u'_');
    QSaveFile out(QDir(folder).filePath(safeName));
    if (!openPrivate(out) || out.write(*bytes) != bytes->size() || !out.commit())
        return AttachmentText::refused(name, AttachmentProblem::notKept, out.errorString());
    QDesktopServices::openUrl(QUrl::fromLocalFile(out.fileName()));
    return {};
}

QString AttachmentActions::saveAs(const QString &file, const QUrl &target)
{
    const std::optional<QByteArray> bytes = _attachments.bytesOf(file);
    if (!bytes)
        return AttachmentText::refused(target.fileName(), AttachmentProblem::unreadable, _attachments.pathOf(file));
    QSaveFile out(target.toLocalFile());
    if (!openPrivate(out) || out.write(*bytes) != bytes->size() || !out.commit())
        return AttachmentText::refused(target.fileName(), AttachmentProblem::notKept, out.errorString());
    return {};
}

QList<AttachmentRecord> AttachmentActions::take()
{
    // Held until the prompt that takes them is stored (or handed back): a compaction meanwhile
    // keeps their files.
    QList<AttachmentRecord> taken = std::exchange(_drafts, {});
    _setProblem({}); // what was refused before the prompt went is not news after it
    if (!taken.isEmpty())
        Q_EMIT draftsChanged();
    return taken;
}

void AttachmentActions::restore(const QList<AttachmentRecord> &records)
{
    if (records.isEmpty())
        return;
    _drafts = records + _drafts;
    _attachments.holdDrafts(_drafts);
    Q_EMIT draftsChanged();
}
