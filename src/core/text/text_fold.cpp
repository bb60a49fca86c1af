#include "core/text/text_fold.h"

#include <QChar>
#include <QList>

#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace {

bool isMark(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing: return true;
    default: return false;
    }
}

/// The fold of one code point outside ASCII; characters decompose one by one, so folding each on
/// its own gives the fold of the whole text.
QString foldCodePoint(char32_t c)
{
    const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
    QString kept;
    for (const char32_t part : decomposed.toUcs4()) {
        if (!isMark(part))
            kept += QString::fromUcs4(&part, 1);
    }
    return kept.toCaseFolded();
}

/// Folds of the code points met so far, shared by the search's threads.
const QString &cachedFold(char32_t c)
{
    static std::mutex lock;
    static std::unordered_map<char32_t, QString> folds;
    const std::lock_guard guard(lock);
    auto it = folds.find(c);
    if (it == folds.end())
        it = folds.emplace(c, foldCodePoint(c)).first;
    return it->second;
}

/// The code point of the UTF-8 sequence @p bytes (its lead byte first); U+FFFD when malformed.
char32_t decodeUtf8(const char *bytes, std::size_t length)
{
    const auto lead = static_cast<unsigned char>(bytes[0]);
    const std::size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (expected == 0 || expected != length)
        return 0xFFFD;
    char32_t c = lead & (0x7F >> expected);
    for (std::size_t i = 1; i < length; ++i)
        c = (c << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    return c;
}

/// The UTF-8 fold of the code point @p c, kept per thread so that the scan of a text takes no lock.
const QByteArray &foldedUtf8(char32_t c)
{
    // Latin, Greek and Cyrillic letters with their accents (two UTF-8 bytes) straight from a table.
    thread_local std::array<std::optional<QByteArray>, 0x800> twoByteFolds;
    if (c < 0x800) {
        auto &slot = twoByteFolds[c];
        if (!slot)
            slot = cachedFold(c).toUtf8();
        return *slot;
    }
    thread_local std::unordered_map<char32_t, QByteArray> folds;
    auto it = folds.find(c);
    if (it == folds.end())
        it = folds.emplace(c, cachedFold(c).toUtf8()).first;
    return it->second;
}

} // namespace

QString TextFold::fold(QStringView text, std::vector<qsizetype> *origin)
{
    QString out;
    out.reserve(text.size());
    if (origin) {
        origin->clear();
        origin->reserve(static_cast<std::size_t>(text.size()));
    }
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype start = i;
        char32_t c = text[i].unicode();
        ++i;
        if (QChar::isHighSurrogate(c) && i < text.size() && text[i].isLowSurrogate())
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), text[i++].unicode());
        const qsizetype before = out.size();
        if (c < 0x80)
            out += QChar(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        else
            out += cachedFold(c);
        if (origin)
            origin->insert(origin->end(), static_cast<std::size_t>(out.size() - before), start);
    }
    return out;
}

std::optional<TextFold::Span> TextFold::find(QStringView text, QStringView query)
{
    const QString needle = fold(query).trimmed();
    if (needle.isEmpty())
        return std::nullopt;
    std::vector<qsizetype> origin;
    const QString folded = fold(text, &origin);
    const qsizetype at = folded.indexOf(needle);
    if (at < 0)
        return std::nullopt;
    // A character may fold to several units ("ß" to "ss"): the match ends after the character its
    // last unit came from, and so keeps that character whole.
    const qsizetype start = origin[static_cast<std::size_t>(at)];
    const qsizetype last = origin[static_cast<std::size_t>(at + needle.size() - 1)];
    qsizetype next = at + needle.size();
    while (next < folded.size() && origin[static_cast<std::size_t>(next)] == last)
        ++next;
    const qsizetype end = next < folded.size() ? origin[static_cast<std::size_t>(next)] : text.size();
    return Span{start, end - start};
}

void TextFold::appendFoldedUtf8(std::span<const char> utf8, QByteArray &out)
{
    // Written through a pointer into room made up front: most texts are mostly ASCII, lowered
    // byte by byte, and a fold is rarely longer than its character.
    const qsizetype start = out.size();
    out.resize(start + static_cast<qsizetype>(utf8.size()));
    char *to = out.data() + start;
    const char *from = utf8.data();
    const char *const end = from + utf8.size();
    while (from < end) {
        const auto byte = static_cast<unsigned char>(*from);
        if (byte < 0x80) {
            *to++ = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
            ++from;
            continue;
        }
        const char *next = from + 1;
        while (next < end && (static_cast<unsigned char>(*next) & 0xC0) == 0x80)
            ++next;
        const QByteArray &folded = foldedUtf8(decodeUtf8(from, static_cast<std::size_t>(next - from)));
        const qsizetype written = to - out.constData();
        const qsizetype room = out.size() - written - (end - next);
        if (folded.size() > room) {
            out.resize(out.size() + folded.size() - room);
            to = out.data() + written;
        }
        std::memcpy(to, folded.constData(), static_cast<std::size_t>(folded.size()));
        to += folded.size();
        from = next;
    }
    out.resize(to - out.constData());
}
