#include "json_line.h"

#include <QLocale>

#include <cmath>

namespace {

void appendString(QByteArray &out, const QString &value)
{
    out += '"';
    for (const char c : value.toUtf8()) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += "\\u00" + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    out += '"';
}

} // namespace

void JsonLine::key(const QString &key)
{
    _text += _text.isEmpty() ? "{" : ",";
    appendString(_text, key);
    _text += ':';
}

void JsonLine::add(const QString &k, const QString &value)
{
    key(k);
    appendString(_text, value);
}

void JsonLine::add(const QString &k, std::int64_t value)
{
    key(k);
    _text += QByteArray::number(static_cast<qlonglong>(value));
}

void JsonLine::add(const QString &k, std::uint64_t value)
{
    key(k);
    _text += QByteArray::number(static_cast<qulonglong>(value));
}

void JsonLine::add(const QString &k, double value)
{
    key(k);
    _text += std::isfinite(value) ? QByteArray::number(value, 'g', QLocale::FloatingPointShortest) : "null";
}

void JsonLine::add(const QString &k, bool value)
{
    key(k);
    _text += value ? "true" : "false";
}

QByteArray JsonLine::finish() const
{
    return (_text.isEmpty() ? QByteArray("{") : _text) + "}\n";
}
