#include "presentation/archive/export_file.h"

#include "presentation/archive/private_file.h"

#include "core/utils/work_slices.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

ExportFile::ExportFile(const QString &path)
    : _out(std::make_unique<QSaveFile>(path))
{
}

bool ExportFile::open()
{
    if (openPrivate(*_out))
        return true;
    _out->cancelWriting();
    return false;
}

QCoro::Task<std::optional<QString>> ExportFile::writeAndPause(WorkSlices &slices)
{
    const bool written = co_await _write();
    co_await slices.next();
    if (written)
        co_return std::nullopt;
    co_return _out->errorString();
}

QCoro::Task<bool> ExportFile::_write()
{
    if (_pending.isEmpty())
        co_return true;
    // The GUI thread waits for it without touching the file.
    QFuture<bool> written = QtConcurrent::run(
        [out = _out.get(), bytes = std::exchange(_pending, QByteArray())] { return out->write(bytes) == bytes.size(); });
    const bool ok = co_await written;
    co_return ok;
}

QCoro::Task<std::optional<QString>> ExportFile::close(std::optional<QString> failure)
{
    if (failure) {
        _out->cancelWriting();
        co_return failure;
    }
    bool done = co_await _write();
    if (done) {
        QFuture<bool> committed = QtConcurrent::run([out = _out.get()] { return out->commit(); });
        done = co_await committed;
    }
    if (done)
        co_return std::nullopt;
    const QString why = _out->errorString();
    _out->cancelWriting();
    co_return why;
}
