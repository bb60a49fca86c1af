#include "infrastructure/storage/objectbox_store.h"

#include "infrastructure/storage/diagnostics.h"
#include "infrastructure/storage/engine/store_error.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

namespace {

QCoro::Task<QString> documentsDirectory()
{
    co_return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString dataDirectoryUnder(const QString &documents)
{
    if (documents.isEmpty())
        throw StoreError(QStringLiteral("The system reports no documents folder, where Vantor keeps its data. Set "
                                        "up a home folder for your user and start Vantor again."),
                         ENOENT);
    return QDir::toNativeSeparators(documents + QDir::separator() + QStringLiteral("vantor_data"));
}

QCoro::Task<void> ensureDirectory(QString path)
{
    if (QFileInfo(path).isDir())
        co_return;
    // The folder is private from its first moment, whatever the umask (the parents are not ours
    // to narrow).
    const QByteArray name = QFile::encodeName(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())
        || (::mkdir(name.constData(), S_IRWXU) != 0 && errno != EEXIST) || ::chmod(name.constData(), S_IRWXU) != 0)
        throw StoreError(QStringLiteral("Could not create the database folder %1. Check that its parent folders "
                                        "exist or may be created, and that you may write there.")
                             .arg(path),
                         EACCES);
}

} // namespace

QString ObjectBoxStore::defaultDirectory()
{
    return dataDirectoryUnder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QCoro::Task<std::unique_ptr<ObjectBoxStore>> ObjectBoxStore::create()
{
    const QString path = dataDirectoryUnder(co_await documentsDirectory());
    printDiagnosticLine(QStringLiteral("Opening ObjectBox at: ") + path);
    co_await ensureDirectory(path);
    try {
        co_return std::make_unique<ObjectBoxStore>(co_await openStore(path));
    } catch (const std::exception &e) {
        printDiagnosticLine(QStringLiteral("ObjectBox initialization failed: ") + QString::fromUtf8(e.what()));
        throw;
    }
}

ObjectBoxStore::ObjectBoxStore(std::unique_ptr<Store> store) : _store(std::move(store)) {}

QCoro::Task<std::unique_ptr<Store>> openStore(QString directory)
{
    Store::Options options;
    options.backupBeforeUpgrade = true;
    co_return std::make_unique<Store>(Store::open(directory, getObjectBoxModel(), options));
}
