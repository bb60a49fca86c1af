#include "infrastructure/attachments/attachment_reader.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QPainter>
#include <QStringDecoder>

#include <poppler-qt6.h>

#include <array>

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcAttachments, "vantor.attachments", QtWarningMsg)

// Enough for an 8000×6000 photo decoded whole (192 MB), while a forged header asking for
// gigabytes is still refused.
constexpr int decodeLimitMb = 512;
constexpr int jpegQuality = 85;
// One character in a hundred may be a control character before bytes no longer pass for text.
constexpr qsizetype controlsPerText = 100;

AttachmentOutcome failure(AttachmentProblem problem, QString detail = {})
{
    return { std::nullopt, problem, std::move(detail) };
}

AttachmentOutcome success(PreparedAttachment attachment)
{
    return { std::move(attachment), AttachmentProblem::none, {} };
}

/// Qt's own limit (128 MB in Qt 6.4) refuses a full-size photo from a current phone.
void raiseDecodeLimit()
{
    static const bool raised = [] {
        const int current = QImageReader::allocationLimit();
        if (current != 0 && current < decodeLimitMb)
            QImageReader::setAllocationLimit(decodeLimitMb);
        return true;
    }();
    Q_UNUSED(raised);
}

/// Poppler reports every oddity of a damaged file on standard error unless told otherwise.
void routePopplerMessages()
{
    static const bool routed = [] {
        Poppler::setDebugErrorFunction(
            [](const QString &message, const QVariant &) { qCDebug(lcAttachments) << "poppler:" << message; },
            QVariant());
        return true;
    }();
    Q_UNUSED(routed);
}

/// The image format named by the first bytes, for the formats that are sent or converted most.
QByteArray imageFormatByMagic(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return "gif";
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return "webp";
    return {};
}

/// The Qt image format that reads @p mime, or nothing. SVG is text to a model, and rasterising it
/// would need a painter's fonts: it goes as text.
QByteArray rasterFormatFor(const QMimeType &mime)
{
    if (!mime.isValid() || !mime.name().startsWith(u"image/"_s) || mime.inherits(u"image/svg+xml"_s))
        return {};
    const QList<QByteArray> formats = QImageReader::imageFormatsForMimeType(mime.name().toLatin1());
    return formats.isEmpty() ? QByteArray() : formats.first();
}

/// The characters Windows-1252 puts where Latin-1 has its C1 controls; the five it leaves
/// undefined stay controls.
constexpr std::array<char16_t, 32> windows1252High = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

QString decodeWindows1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = QChar(byte >= 0x80 && byte < 0xa0 ? windows1252High[byte - 0x80] : char16_t(byte));
    }
    return text;
}

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    // Tabs, line ends and form feeds are text; so is ESC, which colours terminal logs.
    if (u == '\t' || u == '\n' || u == '\r' || u == '\f' || u == '\v' || u == 0x1b)
        return false;
    return u < 0x20 || (u >= 0x7f && u < 0xa0);
}

bool readsAsText(const QString &text)
{
    qsizetype controls = 0;
    for (const QChar c : text) {
        if (c.isNull())
            return false;
        if (isControl(c))
            ++controls;
    }
    return controls * controlsPerText <= text.size();
}

/// The text @p bytes hold, or nothing when they are binary: UTF-16 when a byte order mark says
/// so, else UTF-8 when they are valid UTF-8, else Windows-1252 (which Latin-1 is a part of).
std::optional<QString> decodeText(const QByteArray &bytes)
{
    QString text;
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff")) {
        QStringDecoder decoder(bytes.startsWith("\xff\xfe") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
            QStringConverter::Flag::Stateless);
        text = decoder(bytes);
        if (decoder.hasError())
            return std::nullopt;
    } else {
        if (bytes.contains('\0'))
            return std::nullopt;
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = utf8(bytes);
        if (utf8.hasError())
            text = decodeWindows1252(bytes);
    }
    if (text.startsWith(QChar(QChar::ByteOrderMark)))
        text.remove(0, 1);
    if (!readsAsText(text))
        return std::nullopt;
    return text;
}

/// A text type the name or content gives when it is one a reader knows as text; else text/plain.
QString textMimeType(const QMimeDatabase &mimes, const QString &name, const QByteArray &bytes)
{
    const QMimeType mime = mimes.mimeTypeForFileNameAndData(name, bytes);
    const QString type = mime.name();
    if (mime.inherits(u"text/plain"_s) && (type.startsWith(u"text/"_s) || type.startsWith(u"application/"_s)))
        return type;
    return u"text/plain"_s;
}

QByteArray encode(const QImage &image, const QByteArray &format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setOptimizedWrite(true);
    return writer.write(image) ? bytes : QByteArray();
}

QImage flattenedOnWhite(const QImage &image)
{
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.setColorSpace(image.colorSpace());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

AttachmentOutcome readImage(
    QByteArray bytes, const QByteArray &format, const QString &name, const AttachmentLimits &limits)
{
    raiseDecodeLimit();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(true);
    // Below 50, Qt's JPEG decoder takes the fast DCT and a nearest-pixel scaler.
    reader.setQuality(100);

    // Scaling while decoding lets the JPEG decoder skip most of a large photo's pixels. The size
    // is the one stored, before EXIF turns it; the limit holds for both sides alike.
    const QSize stored = reader.size();
    const bool scaleWhileDecoding
        = stored.isValid() && (stored.width() > limits.longestSide || stored.height() > limits.longestSide);
    if (scaleWhileDecoding)
        reader.setScaledSize(stored.scaled(limits.longestSide, limits.longestSide, Qt::KeepAspectRatio));

    QImage image;
    if (!reader.read(&image)) {
        // A decoder that scales while decoding (JPEG, PNG) allocates only the scaled image; the
        // others allocate the whole, which the limit may have refused.
        const QSize allocated
            = scaleWhileDecoding && reader.supportsOption(QImageIOHandler::ScaledSize) ? reader.scaledSize() : stored;
        if (allocated.isValid() && qint64(allocated.width()) * allocated.height() * 4 > qint64(decodeLimitMb) << 20)
            return failure(AttachmentProblem::tooLarge);
        qCDebug(lcAttachments) << "image does not decode:" << reader.errorString();
        return failure(AttachmentProblem::damagedImage);
    }
    bool changed = scaleWhileDecoding || reader.transformation() != QImageIOHandler::TransformationNone;
    if (image.width() > limits.longestSide || image.height() > limits.longestSide) {
        image = image.scaled(limits.longestSide, limits.longestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        changed = true;
    }

    PreparedAttachment attachment;
    attachment.kind = PreparedAttachment::Kind::image;
    attachment.name = name;
    attachment.width = image.width();
    attachment.height = image.height();
    const QByteArray read = reader.format();
    if (!changed && (read == "png" || read == "jpeg") && bytes.size() <= limits.largestImage) {
        attachment.mimeType = read == "png" ? u"image/png"_s : u"image/jpeg"_s;
        attachment.content = std::move(bytes);
        return success(std::move(attachment));
    }
    if (image.hasAlphaChannel()) {
        QByteArray png = encode(image, "png");
        if (!png.isEmpty() && png.size() <= limits.largestImage) {
            attachment.mimeType = u"image/png"_s;
            attachment.content = std::move(png);
            return success(std::move(attachment));
        }
    }
    attachment.mimeType = u"image/jpeg"_s;
    attachment.content = encode(image.hasAlphaChannel() ? flattenedOnWhite(image) : image, "jpeg", jpegQuality);
    if (attachment.content.isEmpty())
        return failure(AttachmentProblem::damagedImage);
    return success(std::move(attachment));
}

AttachmentOutcome readPdf(QByteArray bytes, const QString &name, const AttachmentLimits &limits)
{
    routePopplerMessages();
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    if (!document || document->isLocked())
        return failure(AttachmentProblem::damagedPdf);

    QStringList pages;
    qsizetype length = 0;
    for (int i = 0; i < document->numPages(); ++i) {
        const std::unique_ptr<Poppler::Page> page = document->page(i);
        const QString text = page ? page->text(QRectF()).trimmed() : QString();
        if (text.isEmpty())
            continue;
        length += text.size() + (pages.isEmpty() ? 0 : 2);
        // A long book stops here rather than after its last page.
        if (length > limits.longestText)
            return failure(AttachmentProblem::textTooLong);
        pages.append(text);
    }
    if (pages.isEmpty())
        return failure(AttachmentProblem::pdfWithoutText);

    PreparedAttachment attachment;
    attachment.kind = PreparedAttachment::Kind::pdf;
    attachment.name = name;
    attachment.mimeType = u"application/pdf"_s;
    attachment.content = std::move(bytes);
    attachment.text = pages.join(u"\n\n"_s);
    return success(std::move(attachment));
}

/// Pasted bytes come without a name; they get one that says what they are.
QString pastedName(const PreparedAttachment &attachment)
{
    switch (attachment.kind) {
    case PreparedAttachment::Kind::image:
        return attachment.mimeType == u"image/jpeg"_s ? u"Pasted image.jpg"_s : u"Pasted image.png"_s;
    case PreparedAttachment::Kind::pdf:
        return u"Pasted document.pdf"_s;
    case PreparedAttachment::Kind::text:
        break;
    }
    return u"Pasted text.txt"_s;
}

AttachmentOutcome prepare(QByteArray bytes, const QString &name, const AttachmentLimits &limits)
{
    if (const QByteArray format = imageFormatByMagic(bytes); !format.isEmpty())
        return readImage(std::move(bytes), format, name, limits);
    if (bytes.startsWith("%PDF-"))
        return readPdf(std::move(bytes), name, limits);

    const QMimeDatabase mimes;
    const std::optional<QString> text = decodeText(bytes);
    if (!text) {
        if (const QByteArray format = rasterFormatFor(mimes.mimeTypeForData(bytes)); !format.isEmpty())
            return readImage(std::move(bytes), format, name, limits);
    }
    // A name that promises an image or a PDF is believed over content that is neither: text named
    // photo.png is a damaged image, not a note.
    const QMimeType named = name.isEmpty() ? QMimeType() : mimes.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (const QByteArray format = rasterFormatFor(named); !format.isEmpty())
        return readImage(std::move(bytes), format, name, limits);
    if (named.isValid() && named.inherits(u"application/pdf"_s))
        return readPdf(std::move(bytes), name, limits);
    if (!text)
        return failure(AttachmentProblem::notSupported);
    if (text->size() > limits.longestText)
        return failure(AttachmentProblem::textTooLong);

    PreparedAttachment attachment;
    attachment.kind = PreparedAttachment::Kind::text;
    attachment.name = name;
    attachment.mimeType = textMimeType(mimes, name, bytes);
    attachment.content = std::move(bytes);
    attachment.text = *text;
    return success(std::move(attachment));
}

} // namespace

AttachmentOutcome AttachmentReader::readFile(const QString &path, const AttachmentLimits &limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(AttachmentProblem::unreadable, file.errorString());
    if (file.size() > limits.largestFile)
        return failure(AttachmentProblem::tooLarge);
    // One byte past the limit tells a file that grew, or a device without a size, from one that fits.
    QByteArray bytes = file.read(limits.largestFile + 1);
    if (file.error() != QFileDevice::NoError)
        return failure(AttachmentProblem::unreadable, file.errorString());
    return readBytes(std::move(bytes), QFileInfo(path).fileName(), limits);
}

AttachmentOutcome AttachmentReader::readBytes(QByteArray bytes, const QString &name, const AttachmentLimits &limits)
{
    if (bytes.isEmpty())
        return failure(AttachmentProblem::empty);
    if (bytes.size() > limits.largestFile)
        return failure(AttachmentProblem::tooLarge);
    const QString fileName = QFileInfo(name).fileName();
    AttachmentOutcome outcome = prepare(std::move(bytes), fileName, limits);
    if (outcome.attachment && fileName.isEmpty())
        outcome.attachment->name = pastedName(*outcome.attachment);
    return outcome;
}
