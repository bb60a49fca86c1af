/*
 * Feeds hand-built images, texts and PDFs to AttachmentReader and checks the prepared attachment
 * or the problem that comes back. The helpers in the anonymous namespace build the input bytes in
 * memory. A slot ending in _data pairs them with a name, limits and expected results, and the slot
 * of the same name without the suffix runs once per row. Those tables go through readBytes, while
 * the last two slots go through readFile with real paths. The class has no fields, so a row can be
 * added or removed without touching the others.
 */
#include "infrastructure/attachments/attachment_reader.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

// Lets a whole AttachmentLimits be a column of the test tables: addColumn and QFETCH reach a value
// through its meta type.
Q_DECLARE_METATYPE(AttachmentLimits)

char *toString(AttachmentProblem problem)
{
    // The enum's value is the index, so the names must stand in the order of the enumerators,
    // starting at 0. A new enumerator needs its name at the same place here.
    static const char *const names[] = { "none", "unreadable", "empty", "tooLarge", "notSupported", "damagedImage",
        "damagedPdf", "pdfWithoutText", "textTooLong" };
    // QCOMPARE releases this string with delete[] after printing it, so it has to be a heap copy
    // and not the literal itself.
    return qstrdup(names[static_cast<int>(problem)]);
}

namespace {

// The upper half in one colour and the lower in another, so that the pixel at the top left later
// tells whether an image was turned, flattened or left alone. With an odd height the lower part
// gets the extra row: 5 rows are split into 2 and 3.
QImage twoColours(QSize size, QColor top, QColor bottom, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    image.fill(top);
    QPainter painter(&image);
    // Source mode replaces the pixels. Under the default mode a transparent bottom would be
    // blended over the top colour and leave it showing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, size.height() / 2, size.width(), size.height() - size.height() / 2, bottom);
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // qFatal ends the whole run, because a row built from bytes that were not written would test
    // nothing.
    if (!writer.write(image))
        qFatal("cannot write %s: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

/// A GIF of solid frames, one per colour, with the colours as its palette. Each pixel is its own
/// LZW code, and a clear code every two pixels keeps the codes at three bits.
QByteArray gif(QSize size, const QList<QColor> &frames)
{
    // GIF stores its 16-bit numbers low byte first: 300 (0x012c) is written as 2c 01.
    auto le16 = [](QByteArray &out, int value) {
        out.append(char(value & 0xff));
        out.append(char(value >> 8));
    };
    QByteArray out("GIF89a");
    le16(out, size.width());
    le16(out, size.height());
    out.append(char(0xf1)); // a global palette of four colours
    out.append(2, '\0');
    // The palette has four entries whatever the number of frames, as the flags above promise;
    // value() fills the missing ones with black. More than four frames would not work, since codes
    // 4 and 5 are the clear and end codes.
    for (int i = 0; i < 4; ++i) {
        const QColor colour = frames.value(i, Qt::black);
        out.append(char(colour.red())).append(char(colour.green())).append(char(colour.blue()));
    }
    for (int frame = 0; frame < frames.size(); ++frame) {
        // The length is given because the literal holds NUL bytes, at the first of which a plain
        // append would stop.
        out.append("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8); // 100 ms a frame
        out.append(',');
        le16(out, 0);
        le16(out, 0);
        le16(out, size.width());
        le16(out, size.height());
        out.append('\0');
        out.append(char(2)); // the smallest code size
        QByteArray data;
        quint32 bits = 0;
        int count = 0;
        // Packs three-bit codes into bytes, lowest bits first, and carries the rest over to the
        // next call. Codes 4, 1, 1 make 4 + 8 + 64 = 76 in nine bits: the byte 0x4c goes out and
        // one bit stays in bits, with count at 1.
        auto code = [&](int value) {
            bits |= quint32(value) << count;
            count += 3;
            while (count >= 8) {
                data.append(char(bits & 0xff));
                bits >>= 8;
                count -= 8;
            }
        };
        const int pixels = size.width() * size.height();
        for (int i = 0; i < pixels; ++i) {
            // A decoder adds a table entry for pixels that follow one another and widens its codes
            // once the three-bit ones are used up. Clearing before pixels 0, 2, 4 and so on resets
            // the table in time, as code() can write three bits only.
            if (i % 2 == 0)
                code(4);
            code(frame);
        }
        // The end code comes before the flush, so the last byte holds it together with any bits
        // left over, padded with zeros.
        code(5);
        if (count > 0)
            data.append(char(bits & 0xff));
        // Image data is stored in blocks with a length byte in front, hence at most 255 bytes
        // each: 600 bytes become blocks of 255, 255 and 90.
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            out.append(char(block.size())).append(block);
        }
        // A block of length zero ends the frame's data.
        out.append('\0');
    }
    out.append(';');
    return out;
}

/// @p jpeg with an EXIF block that gives its orientation.
QByteArray withOrientation(const QByteArray &jpeg, int orientation)
{
    // The explicit 24 keeps the NUL bytes inside the literal. It ends just before the value of its
    // single entry, which the next line supplies.
    QByteArray exif("Exif\0\0II\x2a\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24);
    // The orientation takes the low byte of a four-byte value field. The seven zeros are the other
    // three bytes of that field and the four-byte offset that says no further directory follows.
    exif.append(char(orientation)).append(QByteArray(7, '\0'));
    QByteArray segment("\xff\xe1");
    // A JPEG segment's length counts its own two bytes and is stored high byte first: 32 bytes of
    // EXIF give 34, written as 00 22.
    segment.append(char((exif.size() + 2) >> 8)).append(char((exif.size() + 2) & 0xff)).append(exif);
    // The first two bytes are the JPEG start marker, which has to stay in front; the new segment
    // goes straight after it.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

/// A GIF whose screen and frame claim @p side × @p side pixels, with the data of four.
QByteArray gifClaiming(int side)
{
    QByteArray bytes = gif({ 2, 2 }, { Qt::red });
    // The offsets follow from the layout gif() writes: 6 bytes of signature, 7 for the screen, 12
    // of palette and 8 for the frame delay put the frame's comma at 33, its position at 34 and 36
    // and its size at 38 and 40. A change to that layout must be carried over here.
    for (const int at : { 6, 8, 38, 40 }) // the screen's size, then the frame's
        qToLittleEndian(quint16(side), bytes.data() + at);
    return bytes;
}

/// A PDF with one page per entry, each showing its text in Helvetica (no content at all when the
/// text is empty), with a correct cross-reference table.
QByteArray pdf(const QStringList &pages)
{
    // The object at index i gets number i + 1. Catalog, page tree and font take 1 to 3, then page
    // i takes 4 + 2i and its content 5 + 2i: two pages are objects 4 and 6 with contents 5 and 7.
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    QByteArray kids;
    for (qsizetype i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // The text goes between the brackets unescaped and as Latin-1, so an entry must hold no
        // backslash, unbalanced bracket or character outside that set.
        const QByteArray stream = "BT /F1 24 Tf 72 720 Td (" + pages[i].toLatin1() + ") Tj ET";
        QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >>";
        // A page without text only leaves out the reference. Its content object is still written
        // below, which keeps the numbering of the later pages right.
        if (!pages[i].isEmpty())
            page += " /Contents " + QByteArray::number(5 + 2 * i) + " 0 R";
        objects << page + " >>";
        objects << "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream";
    }
    QByteArray out("%PDF-1.4\n");
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, since the cross-reference table needs the position
        // where "N 0 obj" starts.
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // One more than the objects, because entry 0, the head of the free list, counts too. An entry
    // must be exactly 20 bytes long, which is why a space stands before its line break.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray randomBytesWithoutNul(int size)
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    QByteArray bytes(size, Qt::Uninitialized);
    // The upper bound is exclusive, so the values are 1 to 255. Without a NUL the bytes have to be
    // refused on other grounds than a zero byte.
    for (char &byte : bytes)
        byte = char(random.bounded(1, 256));
    return bytes;
}

// Lossy formats shift colours a little, so a channel may be off by up to 15; a difference of 16
// fails. Alpha is compared as well, which tells transparent from white.
bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 16 && qAbs(a.green() - b.green()) < 16 && qAbs(a.blue() - b.blue()) < 16
        && qAbs(a.alpha() - b.alpha()) < 16;
}

} // namespace

class AttachmentReaderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before the other slots, which are skipped if it fails. A missing plugin is thus
    // reported by name and does not end the run through qFatal in encoded().
    void initTestCase()
    {
        QVERIFY2(QImageWriter::supportedImageFormats().contains("webp"),
            "Qt's WebP plugin is missing (Debian package qt6-image-formats-plugins)");
    }

    // keptAsRead says whether the very bytes that were read are to be passed on. topLeft is the
    // expected colour of the first pixel of what is sent.
    void images_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<AttachmentLimits>("limits");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("topLeft");
        QTest::addColumn<bool>("keptAsRead");

        const QImage opaque = twoColours({ 64, 48 }, Qt::red, Qt::blue);
        const QImage seeThrough = twoColours({ 64, 48 }, Qt::transparent, Qt::blue, QImage::Format_ARGB32);
        const QByteArray png = encoded(opaque, "png");
        const QByteArray jpeg = encoded(opaque, "jpeg");
        auto row = [](const char *name, const QByteArray &bytes, const QString &file, const AttachmentLimits &limits,
                       const QString &mimeType, QSize size, QColor topLeft, bool keptAsRead) {
            QTest::newRow(name) << bytes << file << limits << mimeType << size << topLeft << keptAsRead;
        };

        row("PNG that needs no change", png, u"shot.png"_s, {}, u"image/png"_s, { 64, 48 }, Qt::red, true);
        row("JPEG that needs no change", jpeg, u"photo.jpg"_s, {}, u"image/jpeg"_s, { 64, 48 }, Qt::red, true);
        row("PNG named .jpg, read by content", png, u"wrong.jpg"_s, {}, u"image/png"_s, { 64, 48 }, Qt::red, true);
        row("opaque WebP becomes JPEG", encoded(opaque, "webp"), u"a.webp"_s, {}, u"image/jpeg"_s, { 64, 48 }, Qt::red,
            false);
        row("WebP with alpha becomes PNG", encoded(seeThrough, "webp"), u"a.webp"_s, {}, u"image/png"_s, { 64, 48 },
            Qt::transparent, false);
        // The second frame is blue, so a reader that took the last frame would fail on the colour.
        row("GIF: its first frame", gif({ 8, 8 }, { Qt::red, Qt::blue }), u"anim.gif"_s, {}, u"image/jpeg"_s, { 8, 8 },
            Qt::red, false);
        row("BMP, found by content", encoded(opaque, "bmp"), u"scan"_s, {}, u"image/jpeg"_s, { 64, 48 }, Qt::red,
            false);
        // Too large to keep, and its PNG again too large: JPEG on white.
        row("alpha in a large image: flattened onto white", encoded(seeThrough, "png"), u"logo.png"_s,
            { .largestImage = 100 }, u"image/jpeg"_s, { 64, 48 }, Qt::white, false);
        // The longer side goes from 64 to 32, and 48 is halved with it to 24.
        row("PNG scaled, alpha kept", encoded(seeThrough, "png"), u"logo.png"_s, { .longestSide = 32 }, u"image/png"_s,
            { 32, 24 }, Qt::transparent, false);
        // 4000 × 2048 / 6000 is 1365.3, hence 1365. The row sets no limits, so 2048 comes from the
        // default ones.
        row("6000×4000 photo scaled to 2048", encoded(twoColours({ 6000, 4000 }, Qt::red, Qt::blue), "jpeg"),
            u"big.jpg"_s, {}, u"image/jpeg"_s, { 2048, 1365 }, Qt::red, false);
        // 192 MB decoded whole (WebP cannot scale while decoding): more than Qt allows by itself.
        row("8000×6000 WebP", encoded(twoColours({ 8000, 6000 }, Qt::red, Qt::blue), "webp"), u"big.webp"_s, {},
            u"image/jpeg"_s, { 2048, 1536 }, Qt::red, false);
        // Orientation 6: the stored top edge becomes the right edge.
        row("EXIF orientation turns it upright",
            withOrientation(encoded(twoColours({ 40, 20 }, Qt::red, Qt::blue), "jpeg"), 6), u"phone.jpg"_s, {},
            u"image/jpeg"_s, { 20, 40 }, Qt::blue, false);
        // The stored 600×400 shrinks to 300×200 and stands upright as 200×300. The stored bottom
        // edge becomes the left one, so the first pixel is blue.
        row("EXIF orientation and scaling",
            withOrientation(encoded(twoColours({ 600, 400 }, Qt::red, Qt::blue), "jpeg"), 6), u"phone.jpg"_s,
            { .longestSide = 300 }, u"image/jpeg"_s, { 200, 300 }, Qt::blue, false);
    }
    void images()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(AttachmentLimits, limits);
        QFETCH(QString, mimeType);
        QFETCH(QSize, size);
        QFETCH(QColor, topLeft);
        QFETCH(bool, keptAsRead);

        const AttachmentOutcome outcome = AttachmentReader::readBytes(bytes, name, limits);
        QCOMPARE(outcome.problem, AttachmentProblem::none);
        QVERIFY(outcome.attachment);
        const PreparedAttachment &attachment = *outcome.attachment;
        QCOMPARE(attachment.kind, PreparedAttachment::Kind::image);
        QCOMPARE(attachment.name, name);
        QCOMPARE(attachment.mimeType, mimeType);
        // Compared with the flag and not just tested: a row with false also fails when the input
        // was passed on unconverted.
        QCOMPARE(attachment.content == bytes, keptAsRead);
        QVERIFY(attachment.text.isEmpty());
        QCOMPARE(QSize(attachment.width, attachment.height), size);
        // What is sent is what it says it is.
        QCOMPARE(attachment.content.startsWith("\x89PNG"), mimeType == u"image/png"_s);
        QCOMPARE(attachment.content.startsWith("\xff\xd8\xff"), mimeType == u"image/jpeg"_s);
        // Decoding the result again checks the reported size against the real picture, which the
        // width and height fields alone could not show.
        const QImage sent = QImage::fromData(attachment.content);
        QCOMPARE(sent.size(), size);
        QVERIFY2(near(sent.pixelColor(0, 0), topLeft), qPrintable(sent.pixelColor(0, 0).name(QColor::HexArgb)));
    }

    void texts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<AttachmentLimits>("limits");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("text");
        auto row = [](const char *name, const QByteArray &bytes, const QString &file, const AttachmentLimits &limits,
                       const QString &mimeType,
                       const QString &text) { QTest::newRow(name) << bytes << file << limits << mimeType << text; };

        row("UTF-8 Markdown", u"# Grüße 👋\n\n- ½ cup\n"_s.toUtf8(), u"notes.md"_s, {}, u"text/markdown"_s,
            u"# Grüße 👋\n\n- ½ cup\n"_s);
        row("Latin-1", u"Grüße aus Köln\n"_s.toLatin1(), u"brief.txt"_s, {}, u"text/plain"_s, u"Grüße aus Köln\n"_s);
        // As Latin-1 the bytes 93, 94 and 80 would be control characters. The line break must also
        // come through as CR LF, unchanged.
        row("Windows-1252 quotes and euro", "\x93Preis\x94: 5 \x80\r\n", u"preis.txt"_s, {}, u"text/plain"_s,
            u"“Preis”: 5 €\r\n"_s);
        // The mark is a literal of its own because a hex escape takes in the hex digits after it:
        // "\xbfa" would swallow the a of the text.
        row("UTF-8 byte order mark dropped", QByteArray("\xef\xbb\xbf") + "a,b\n1,2\n", u"data.csv"_s, {},
            u"text/csv"_s, u"a,b\n1,2\n"_s);
        row("UTF-16 with its byte order mark", QByteArray("\xff\xfeh\0i\0 \0\xac\x20\n\0", 12), u"export.txt"_s, {},
            u"text/plain"_s, u"hi €\n"_s);
        row("JSON", "{\"a\": [1, 2]}\n", u"config.json"_s, {}, u"application/json"_s, u"{\"a\": [1, 2]}\n"_s);
        row("terminal log with colours", "\x1b[32mok\x1b[0m build\n\x1b[31mfail\x1b[0m test\n", u"ci.log"_s, {},
            u"text/x-log"_s, u"\x1b[32mok\x1b[0m build\n\x1b[31mfail\x1b[0m test\n"_s);
        // Five characters but nine bytes of UTF-8, so the limit is held against characters. Six of
        // them are refused in refusals_data.
        row("text at the text limit", "ääääa", u"a.txt"_s, { .longestText = 5 }, u"text/plain"_s, u"ääääa"_s);
        row("PDF: a blank line between pages", pdf({ u"Hello PDF"_s, u"Page two"_s }), u"report.pdf"_s, {},
            u"application/pdf"_s, u"Hello PDF\n\nPage two"_s);
    }
    void texts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(AttachmentLimits, limits);
        QFETCH(QString, mimeType);
        QFETCH(QString, text);

        const AttachmentOutcome outcome = AttachmentReader::readBytes(bytes, name, limits);
        QCOMPARE(outcome.problem, AttachmentProblem::none);
        QVERIFY(outcome.attachment);
        const PreparedAttachment &attachment = *outcome.attachment;
        QCOMPARE(attachment.kind,
            mimeType == u"application/pdf"_s ? PreparedAttachment::Kind::pdf : PreparedAttachment::Kind::text);
        QCOMPARE(attachment.name, name);
        QCOMPARE(attachment.mimeType, mimeType);
        QCOMPARE(attachment.text, text);
        // The bytes stay as they were read, even where the text was decoded from another encoding
        // or lost its byte order mark.
        QCOMPARE(attachment.content, bytes);
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<AttachmentLimits>("limits");
        QTest::addColumn<AttachmentProblem>("problem");
        auto row = [](const char *name, const QByteArray &bytes, const QString &file, const AttachmentLimits &limits,
                       AttachmentProblem problem) { QTest::newRow(name) << bytes << file << limits << problem; };

        const QByteArray png = encoded(twoColours({ 64, 48 }, Qt::red, Qt::blue), "png");
        row("PNG cut short", png.left(png.size() / 2), u"shot.png"_s, {}, AttachmentProblem::damagedImage);
        row("garbage after a PNG signature", png.left(8) + randomBytesWithoutNul(400), u"shot.png"_s, {},
            AttachmentProblem::damagedImage);
        row("text named like an image", "not a picture\n", u"photo.png"_s, {}, AttachmentProblem::damagedImage);
        // The file claims 900 million pixels while holding data for four, so it must be refused by
        // its stated size.
        row("more pixels than can be decoded", gifClaiming(30000), u"bomb.gif"_s, {}, AttachmentProblem::tooLarge);
        row("ELF named .txt", QByteArray::fromHex("7f454c4602010100000000000000000003003e00"), u"notes.txt"_s, {},
            AttachmentProblem::notSupported);
        row("random bytes without NUL named .txt", randomBytesWithoutNul(4096), u"notes.txt"_s, {},
            AttachmentProblem::notSupported);
        row("empty", {}, u"empty.txt"_s, {}, AttachmentProblem::empty);
        row("over the file limit", QByteArray(11, 'a'), u"a.txt"_s, { .largestFile = 10 }, AttachmentProblem::tooLarge);
        row("text over the text limit", "ääääää", u"a.txt"_s, { .longestText = 5 }, AttachmentProblem::textTooLong);
        row("PDF without text", pdf({ QString(), QString() }), u"scan.pdf"_s, {}, AttachmentProblem::pdfWithoutText);
        row("damaged PDF", "%PDF-1.4\nnothing of a document here\n", u"x.pdf"_s, {}, AttachmentProblem::damagedPdf);
        row("text named .pdf", "a note\n", u"x.pdf"_s, {}, AttachmentProblem::damagedPdf);
        // "Hello PDF" has nine characters, one over the limit; the limit applies to the extracted
        // text and not to the file.
        row("PDF text over the text limit", pdf({ u"Hello PDF"_s }), u"report.pdf"_s, { .longestText = 8 },
            AttachmentProblem::textTooLong);
    }
    void refusals()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(AttachmentLimits, limits);
        QFETCH(AttachmentProblem, problem);

        const AttachmentOutcome outcome = AttachmentReader::readBytes(bytes, name, limits);
        QCOMPARE(outcome.problem, problem);
        // A problem and an attachment exclude each other, so a caller may test either one.
        QVERIFY(!outcome.attachment);
    }

    void pastedBytesAreNamedByWhatTheyAre_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::newRow("PNG") << encoded(twoColours({ 8, 8 }, Qt::red, Qt::transparent, QImage::Format_ARGB32), "png")
                             << u"Pasted image.png"_s;
        QTest::newRow("WebP, sent as JPEG")
            << encoded(twoColours({ 8, 8 }, Qt::red, Qt::blue), "webp") << u"Pasted image.jpg"_s;
        QTest::newRow("text") << QByteArray("hello") << u"Pasted text.txt"_s;
    }
    void pastedBytesAreNamedByWhatTheyAre()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        // Without a name the reader picks one from the content. The WebP row shows that the suffix
        // follows the converted bytes and not those pasted.
        const AttachmentOutcome outcome = AttachmentReader::readBytes(bytes, QString());
        QVERIFY(outcome.attachment);
        QCOMPARE(outcome.attachment->name, name);
    }

    void readsFiles()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"notes.md"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# Plan\n");
        // Closing writes out what QFile still buffers, so the reader finds the whole file.
        file.close();

        const AttachmentOutcome read = AttachmentReader::readFile(path);
        QVERIFY(read.attachment);
        QCOMPARE(read.attachment->name, u"notes.md"_s);
        QCOMPARE(read.attachment->text, u"# Plan\n"_s);

        // The file holds seven bytes, over the limit of four.
        QCOMPARE(AttachmentReader::readFile(path, { .largestFile = 4 }).problem, AttachmentProblem::tooLarge);

        const AttachmentOutcome missing = AttachmentReader::readFile(dir.filePath(u"gone.txt"_s));
        QCOMPARE(missing.problem, AttachmentProblem::unreadable);
        QVERIFY2(missing.detail.contains(u"No such file"_s), qPrintable(missing.detail));
        QCOMPARE(AttachmentReader::readFile(dir.path()).problem, AttachmentProblem::unreadable);
    }

    // /dev/zero states no useful size and has no end. Trusting the size would make it look empty,
    // and reading to the end would not return, so the reader has to count up to the limit, here 1
    // MiB.
    void aDeviceWithoutASizeIsReadOnlyToTheLimit()
    {
        QCOMPARE(AttachmentReader::readFile(u"/dev/zero"_s, { .largestFile = 1 << 20 }).problem,
            AttachmentProblem::tooLarge);
    }
};

// Needs no display, as QImage works without a GUI application. The moc file is included because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(AttachmentReaderTest)
#include "attachment_reader_test.moc"
