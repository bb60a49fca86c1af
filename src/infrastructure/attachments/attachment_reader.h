#pragma once

#include "core/attachments/attachment_record.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>


/// How much of a file is read and sent.
struct AttachmentLimits {
    int longestSide = 2048; ///< images are scaled down so that neither side exceeds this
    qint64 largestFile = 64ll << 20; ///< bytes read at most (a 40 MB photo is fine)
    qsizetype longestText = 400'000; ///< characters of text sent at most
    qint64 largestImage = 3ll << 20; ///< an encoded image above this is re-encoded as JPEG
};

/// A file made ready to send: what is stored and what is sent.
struct PreparedAttachment {
    enum class Kind { image, text, pdf };
    Kind kind = Kind::text;
    /// The file's name without its folder ("photo.jpg"); "Pasted image.png" (or .jpg) for pasted
    /// bytes that came without a name.
    QString name;
    /// Images: "image/png" or "image/jpeg" (any other format is converted, a GIF's first frame
    /// taken); text: "text/plain" or a more precise type the name or content gives ("text/markdown",
    /// "text/csv", "application/json"); PDF: "application/pdf".
    QString mimeType;
    /// What is kept: the (scaled) encoded image, or the text file's or PDF's bytes as read.
    QByteArray content;
    /// Text files: the decoded text (UTF-8 or UTF-16 with its byte order mark, else Windows-1252;
    /// a byte order mark dropped). PDF: the pages' text, a blank line between pages. Images: empty.
    QString text;
    int width = 0, height = 0; ///< images: pixel size after scaling
};

/// What reading a file gave: an attachment, or the problem that stopped it.
struct AttachmentOutcome {
    std::optional<PreparedAttachment> attachment;
    AttachmentProblem problem = AttachmentProblem::none;
    QString detail; ///< for `unreadable`: the system's reason
};

/**
 * @brief Turns a file, or pasted bytes, into an attachment ready to send with a prompt.
 *
 * What a file is comes from its content first and its name second: PNG, JPEG, GIF and WebP (and
 * other raster formats Qt reads) are images, `%PDF-` a PDF, bytes that decode as text with few
 * control characters text. Images are scaled to AttachmentLimits::longestSide and sent as PNG or
 * JPEG; PDFs have their text extracted. No GUI object is made: safe on a worker thread.
 */
class AttachmentReader
{
public:
    /// Reads the file at @p path. Never throws.
    static AttachmentOutcome readFile(const QString &path, const AttachmentLimits &limits = {});
    /// Reads @p bytes as if they were a file named @p name (pasted image data, tests).
    static AttachmentOutcome readBytes(QByteArray bytes, const QString &name, const AttachmentLimits &limits = {});
};
