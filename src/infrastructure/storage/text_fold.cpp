#include "infrastructure/storage/text_fold.h"

#include <QChar>
#include <QList>

#include <array>
#include <mutex>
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

void TextFold::appendFoldedUtf8(std::span<const char> utf8, QByteArray &out)
{
    std::size_t i = 0;
    while (i < utf8.size()) {
        // Runs of ASCII, the bulk of most texts, are lowered byte by byte.
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            ++end;
        const QString decoded = QString::fromUtf8(utf8.data() + i, static_cast<qsizetype>(end - i));
        out += fold(decoded).toUtf8();
        i = end;
    }
}
