#include "infrastructure/storage/attachment_files.h"

#include "infrastructure/storage/engine/store_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

namespace {

bool isContentName(const QString &name)
{
    if (name.size() != 64)
        return false;
    for (const QChar c : name) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

constexpr auto privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

/// Makes @p folder, readable by its owner only, when it is missing.
void makeFolder(const QString &folder)
{
    if (QDir(folder).exists())
        return;
    if (!QDir().mkpath(folder))
        throw StoreError(QStringLiteral("Could not create the folder %1").arg(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

} // namespace

AttachmentFiles::AttachmentFiles(QString databaseDirectory)
    : _folder(folderOf(databaseDirectory))
{
}

QString AttachmentFiles::folderOf(const QString &databaseDirectory)
{
    return QDir(databaseDirectory).filePath(QStringLiteral("attachments"));
}

QString AttachmentFiles::nameOf(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString AttachmentFiles::put(const QByteArray &bytes) const
{
    const QString name = nameOf(bytes);
    const QString path = pathOf(name);
    if (QFile::exists(path))
        return name;
    makeFolder(_folder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(privateFile) || file.write(bytes) != bytes.size()
        || !file.commit())
        throw StoreError(QStringLiteral("Could not keep an attached file in %1: %2").arg(_folder, file.errorString()));
    return name;
}

namespace {

std::optional<QByteArray> readWhole(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

std::optional<QByteArray> AttachmentFiles::read(const QString &name) const
{
    std::optional<QByteArray> bytes = readWhole(pathOf(name));
    if (!bytes || nameOf(*bytes) != name)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> AttachmentFiles::read(const QString &name, qint64 size) const
{
    std::optional<QByteArray> bytes = readWhole(pathOf(name));
    if (!bytes || bytes->size() != size)
        return std::nullopt;
    return bytes;
}

QString AttachmentFiles::pathOf(const QString &name) const
{
    return isContentName(name) ? QDir(_folder).filePath(name) : QString();
}

qint64 AttachmentFiles::sweep(const QSet<QString> &named) const
{
    qint64 freed = 0;
    QDirIterator it(_folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        // What is neither a kept name nor named is a crash's leftover (QSaveFile's temporary).
        if (named.contains(name))
            continue;
        const qint64 size = it.fileInfo().size();
        if (QFile::remove(it.filePath()))
            freed += size;
    }
    return freed;
}

void AttachmentFiles::copyInto(const QString &databaseDirectory) const
{
    const QString target = folderOf(databaseDirectory);
    QDirIterator it(_folder, QDir::Files);
    while (it.hasNext()) {
        it.next();
        if (!isContentName(it.fileName()))
            continue;
        makeFolder(target);
        const QString copy = QDir(target).filePath(it.fileName());
        if (QFile::exists(copy))
            continue;
        if (!QFile::copy(it.filePath(), copy))
            throw StoreError(QStringLiteral("Could not copy the attached file %1 to %2").arg(it.filePath(), target));
        QFile::setPermissions(copy, privateFile);
    }
}

qint64 AttachmentFiles::size() const
{
    qint64 total = 0;
    QDirIterator it(_folder, QDir::Files);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}
