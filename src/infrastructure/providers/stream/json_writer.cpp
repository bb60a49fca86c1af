#include "infrastructure/providers/stream/json_writer.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <cmath>

void JsonWriter::separate()
{
    if (_needsComma)
        _out.append(',');
    _needsComma = false;
}

JsonWriter &JsonWriter::beginObject()
{
    separate();
    _out.append('{');
    return *this;
}

JsonWriter &JsonWriter::endObject()
{
    _out.append('}');
    _needsComma = true;
    return *this;
}

JsonWriter &JsonWriter::beginArray()
{
    separate();
    _out.append('[');
    return *this;
}

JsonWriter &JsonWriter::endArray()
{
    _out.append(']');
    _needsComma = true;
    return *this;
}

JsonWriter &JsonWriter::key(QByteArrayView name)
{
    separate();
    _out.append('"').append(name).append("\":");
    return *this;
}

JsonWriter &JsonWriter::value(bool flag)
{
    separate();
    _out.append(flag ? "true" : "false");
    _needsComma = true;
    return *this;
}

JsonWriter &JsonWriter::value(qint64 number)
{
    separate();
    _out.append(QByteArray::number(number));
    _needsComma = true;
    return *this;
}

JsonWriter &JsonWriter::value(double number)
{
    separate();
    // JSON has no NaN nor infinity.
    _out.append(std::isfinite(number) ? QString::number(number, 'g', QLocale::FloatingPointShortest).toLatin1()
                                      : QByteArrayLiteral("null"));
    _needsComma = true;
    return *this;
}

JsonWriter &JsonWriter::base64Value(QByteArrayView prefix, QByteArrayView bytes)
{
    separate();
    _out.reserve(_out.size() + prefix.size() + (bytes.size() + 2) / 3 * 4 + 2);
    _out.append('"').append(prefix);
    // A multiple of 3 bytes encodes without padding, so the pieces join into one base64 text.
    constexpr qsizetype piece = 3 * 16 * 1024;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        _out.append(QByteArray::fromRawData(bytes.data() + at, std::min(piece, bytes.size() - at)).toBase64());
    _out.append('"');
    _needsComma = true;
    return *this;
}

JsonWriter &JsonWriter::value(QStringView text)
{
    separate();
    appendJsonString(_out, text);
    _needsComma = true;
    return *this;
}

void appendJsonString(QByteArray &out, QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.reserve(out.size() + utf8.size() + 2);
    out.append('"');
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (b < 0x20) {
                const char escape[] = {'\\', 'u', '0', '0', hex[b >> 4], hex[b & 0xF]};
                out.append(escape, sizeof escape);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}
