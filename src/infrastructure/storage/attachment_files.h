#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

/// The bytes of attached files, kept beside the database in the folder "attachments" (0700), one
/// file (0600) per distinct content, named by the SHA-256 of its bytes: the same file attached
/// twice is kept once, and a name says what the bytes must be.
///
/// Messages name the files they carry; a file no message names any more (a deleted chat's, a
/// draft's that was never sent) is removed by sweep(), which compaction runs. Reading is safe on
/// any thread; the folder's files are never changed once written.
class AttachmentFiles
{
public:
    /// The files of the database in @p databaseDirectory.
    explicit AttachmentFiles(QString databaseDirectory);

    /// The folder beside the database in @p databaseDirectory.
    [[nodiscard]] static QString folderOf(const QString &databaseDirectory);
    [[nodiscard]] const QString &folder() const { return _folder; }

    /// The name @p bytes are kept under: their SHA-256 in lowercase hexadecimal.
    [[nodiscard]] static QString nameOf(const QByteArray &bytes);

    /// Keeps @p bytes (written to a temporary file, flushed to disk and renamed, so that a crash
    /// leaves the whole file or none) unless a file of that content is kept already; returns
    /// its name. Throws StoreError when the disk refuses (full, read-only).
    QString put(const QByteArray &bytes) const;

    /// The bytes kept as @p name, or nothing when there is no such file or its bytes no longer
    /// match its name (damaged on disk).
    [[nodiscard]] std::optional<QByteArray> read(const QString &name) const;
    /// The bytes kept as @p name when they are @p size bytes long, or nothing: a cheaper check
    /// than read()'s, for what is read again with every request (a chat's images).
    [[nodiscard]] std::optional<QByteArray> read(const QString &name, qint64 size) const;

    /// The path of the file kept as @p name (which may not exist); empty for a name that is not
    /// a SHA-256, so that no name can reach outside the folder.
    [[nodiscard]] QString pathOf(const QString &name) const;

    /// Removes every kept file whose name is not in @p named, and any temporary file left by a
    /// crash; returns the bytes freed.
    qint64 sweep(const QSet<QString> &named) const;

    /// Copies every kept file into the attachments folder beside the database in
    /// @p databaseDirectory (a backup, a restore). Throws StoreError when a copy fails.
    void copyInto(const QString &databaseDirectory) const;

    /// The bytes of every kept file.
    [[nodiscard]] qint64 size() const;

private:
    QString _folder;
};
