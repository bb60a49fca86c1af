#pragma once

#include <QList>
#include <QString>

/// A file attached to a stored message: what it is and where its bytes are kept. The bytes live
/// apart from the message, named by their content, so the message stays small and the same file
/// attached twice is kept once.
struct AttachmentRecord {
    /// The file's name as the user attached it.
    QString name;
    /// "image/png" or "image/jpeg" for an image (as sent); the file's type otherwise.
    QString mimeType;
    /// The bytes kept, which is what was sent for an image (scaled down) and the file as it was
    /// read otherwise.
    qint64 size = 0;
    /// The name of the kept bytes.
    QString file;
    /// For a file sent as text (a text file, a PDF): the name of the text sent; empty for an image.
    QString textFile;
    /// The text's length in characters; 0 for an image.
    qint64 textLength = 0;
    /// An image's pixel size; 0 otherwise.
    int width = 0;
    int height = 0;

    [[nodiscard]] bool isImage() const { return textFile.isEmpty(); }

    friend bool operator==(const AttachmentRecord &, const AttachmentRecord &) = default;
};

/// How a message's attachments are written in its record: a JSON array, empty text for none.
namespace AttachmentList {
[[nodiscard]] QString toJson(const QList<AttachmentRecord> &attachments);
/// The attachments written in @p json; entries that do not read are left out.
[[nodiscard]] QList<AttachmentRecord> fromJson(const QString &json);
} // namespace AttachmentList

/// Why a file cannot be attached.
enum class AttachmentProblem {
    none,
    /// The file could not be opened or read.
    unreadable,
    /// It holds nothing.
    empty,
    /// It is larger than the largest file read.
    tooLarge,
    /// Binary content that is no image, PDF or text (whatever its name says).
    notSupported,
    /// It looks like an image but does not decode.
    damagedImage,
    /// It looks like a PDF but cannot be opened (damaged or locked).
    damagedPdf,
    /// A PDF whose pages hold no text (a scan).
    pdfWithoutText,
    /// Its text is longer than the longest text sent.
    textTooLong,
    /// Its bytes could not be kept (a full disk).
    notKept,
};
