// Reads arbitrary events behind "data: " and holds the reader against Qt's own JSON parser: what
// the reader takes for JSON Qt must parse too, and both must find the same text at the path.
#include "infrastructure/providers/gemini_event_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

/// How deep the input nests at most (counting brackets outside strings is enough for a bound).
int nesting(const QByteArray &json)
{
    int depth = 0;
    int deepest = 0;
    for (const char c : json) {
        if (c == '[' || c == '{')
            deepest = std::max(deepest, ++depth);
        else if (c == ']' || c == '}')
            --depth;
    }
    return deepest;
}

/// Whether @p json holds a number that JSON's grammar allows but a double cannot hold, such as
/// 1e999999: Qt's parser rejects those as illegal numbers, the reader skips them as the grammar
/// allows.
bool holdsOutOfRangeNumber(const QByteArray &json)
{
    static const QRegularExpression number(QStringLiteral("-?(?:0|[1-9][0-9]*)(?:\\.[0-9]+)?(?:[eE][+-]?[0-9]+)?"));
    for (auto it = number.globalMatch(QString::fromLatin1(json)); it.hasNext();) {
        const QByteArray token = it.next().captured().toLatin1();
        errno = 0;
        const double value = std::strtod(token.constData(), nullptr);
        if (errno == ERANGE || std::isinf(value))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray line = "data: " + json;
    const LineOutcome outcome = GeminiEventReader::readLine(QUtf8StringView(line.data(), line.size()));
    const bool readerSaysJson = !(outcome.kind == LineOutcome::Kind::failure && outcome.text.contains(u"not valid JSON"));

    // Qt's parser reads only UTF-8 text with an object or array at the top, nested at most 1024 deep.
    if (!json.isValidUtf8() || nesting(json) > 500)
        return 0;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    const bool qtSaysJson = error.error == QJsonParseError::NoError;
    if (error.error == QJsonParseError::IllegalNumber && holdsOutOfRangeNumber(json))
        return 0;
    const QByteArray trimmed = json.trimmed();
    const bool container = !trimmed.isEmpty() && (trimmed.front() == '{' || trimmed.front() == '[');
    // Qt's parser is lenient where JSON is not (raw control characters in strings, unknown
    // escapes), so it only checks one way: what the reader takes for JSON, Qt must take too.
    if (container && readerSaysJson && !qtSaysJson)
        __builtin_trap();

    if (outcome.kind == LineOutcome::Kind::piece) {
        const QJsonValue text = document.object()[u"candidates"][0][u"content"][u"parts"][0][u"text"];
        const QString expected = text.toString();
        // Qt keeps an escaped lone surrogate as it is; the reader gives U+FFFD.
        if (QStringView(expected).isValidUtf16() && expected != outcome.text)
            __builtin_trap();
    }
    return 0;
}
