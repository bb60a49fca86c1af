#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSaveFile>
#include <QString>

#include <memory>
#include <optional>

class WorkSlices;

/**
 * @brief A file an export writes while the window goes on: what the GUI thread gathers is
 * written by a worker thread, so that the disk's pace (the kernel holds back a writer that has
 * written gigabytes) never stops the window.
 *
 * Owner-only (0600) whatever the umask, as the database is; it appears whole or not at all.
 */
class ExportFile
{
public:
    explicit ExportFile(const QString &path);

    /// Opens it for writing; false (errorString() says why) when it cannot be.
    bool open();
    /// Adds @p bytes to what the next writeAndPause() or close() writes.
    void append(const QByteArray &bytes) { _pending += bytes; }
    /// Writes what was added since the last write on a worker thread, then lets the event loop
    /// run before the next of @p slices; why the write failed, or nothing.
    QCoro::Task<std::optional<QString>> writeAndPause(WorkSlices &slices);
    /// Ends the export: after @p failure (what went wrong while it was made) the file that was
    /// there, or none, is left; else the rest is written and the file put in place. The failure,
    /// or nothing.
    QCoro::Task<std::optional<QString>> close(std::optional<QString> failure);
    [[nodiscard]] QString errorString() const { return _out->errorString(); }

private:
    QCoro::Task<bool> _write();

    std::unique_ptr<QSaveFile> _out;
    QByteArray _pending;
};
