#include "infrastructure/providers/json_cursor.h"

namespace {

bool isJsonWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

void appendUtf8(QVarLengthArray<char, 256> &out, char32_t cp)
{
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
}

constexpr char32_t replacementCharacter = 0xFFFD;

} // namespace

JsonCursor::JsonCursor(QByteArrayView text, Strings strings)
    : m_pos(text.data())
    , m_end(text.data() + text.size())
    , m_strings(strings)
{
}

void JsonCursor::skipWhitespace()
{
    while (m_pos < m_end && isJsonWhitespace(*m_pos))
        ++m_pos;
}

char JsonCursor::peek()
{
    skipWhitespace();
    return m_pos < m_end ? *m_pos : '\0';
}

bool JsonCursor::take(char c)
{
    skipWhitespace();
    if (m_pos < m_end && *m_pos == c) {
        ++m_pos;
        return true;
    }
    return false;
}

bool JsonCursor::atEnd()
{
    skipWhitespace();
    return m_pos == m_end;
}

bool JsonCursor::readString(QString *out)
{
    Utf8Buffer buffer;
    QByteArrayView utf8;
    if (!readStringBytes(buffer, utf8))
        return false;
    if (out)
        *out = QString::fromUtf8(utf8);
    return true;
}

bool JsonCursor::readKey(QByteArrayView wanted, bool &equal)
{
    Utf8Buffer buffer;
    QByteArrayView utf8;
    if (!readStringBytes(buffer, utf8))
        return false;
    equal = utf8 == wanted;
    return true;
}

bool JsonCursor::takeNull()
{
    return peek() == 'n' && takeWord("null");
}

bool JsonCursor::takeWord(QByteArrayView word)
{
    if (m_end - m_pos < word.size() || QByteArrayView(m_pos, word.size()) != word)
        return false;
    m_pos += word.size();
    return true;
}

bool JsonCursor::readStringBytes(Utf8Buffer &buffer, QByteArrayView &utf8)
{
    if (!take('"'))
        return false;
    const bool strict = m_strings == Strings::strict;
    const char *start = m_pos;
    // Most strings hold no escape: hand out a view of the input.
    while (m_pos < m_end) {
        const auto b = static_cast<unsigned char>(*m_pos);
        if (b == '"') {
            utf8 = QByteArrayView(start, m_pos - start);
            ++m_pos;
            return true;
        }
        if (b == '\\')
            break;
        if (b < 0x20 && strict)
            return false;
        ++m_pos;
    }
    buffer.append(start, m_pos - start);
    while (m_pos < m_end) {
        const char c = *m_pos++;
        if (c == '"') {
            utf8 = QByteArrayView(buffer.constData(), buffer.size());
            return true;
        }
        if (static_cast<unsigned char>(c) < 0x20 && strict)
            return false;
        if (c != '\\')
            buffer.append(c);
        else if (!readEscape(buffer))
            return false;
    }
    return false; // no closing quote
}

bool JsonCursor::readEscape(Utf8Buffer &buffer)
{
    if (m_pos == m_end)
        return false;
    switch (*m_pos++) {
    case '"': buffer.append('"'); return true;
    case '\\': buffer.append('\\'); return true;
    case '/': buffer.append('/'); return true;
    case 'b': buffer.append('\b'); return true;
    case 'f': buffer.append('\f'); return true;
    case 'n': buffer.append('\n'); return true;
    case 'r': buffer.append('\r'); return true;
    case 't': buffer.append('\t'); return true;
    case 'u': break;
    default: return false;
    }
    char32_t unit = 0;
    if (!readHex4(unit))
        return false;
    if (unit >= 0xD800 && unit <= 0xDBFF && m_end - m_pos >= 6 && m_pos[0] == '\\' && m_pos[1] == 'u') {
        const char *afterHigh = m_pos;
        m_pos += 2;
        char32_t low = 0;
        if (!readHex4(low))
            return false;
        if (low >= 0xDC00 && low <= 0xDFFF) {
            appendUtf8(buffer, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            return true;
        }
        m_pos = afterHigh; // the next escape stands on its own
        appendUtf8(buffer, replacementCharacter);
        return true;
    }
    appendUtf8(buffer, unit >= 0xD800 && unit <= 0xDFFF ? replacementCharacter : unit);
    return true;
}

bool JsonCursor::readHex4(char32_t &unit)
{
    if (m_end - m_pos < 4)
        return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = *m_pos++;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        unit = (unit << 4) | char32_t(digit);
    }
    return true;
}

bool JsonCursor::skipNumber()
{
    take('-');
    if (m_pos == m_end || !isDigit(*m_pos))
        return false;
    if (*m_pos++ != '0') {
        while (m_pos < m_end && isDigit(*m_pos))
            ++m_pos;
    }
    if (m_pos < m_end && *m_pos == '.') {
        ++m_pos;
        if (m_pos == m_end || !isDigit(*m_pos))
            return false;
        while (m_pos < m_end && isDigit(*m_pos))
            ++m_pos;
    }
    if (m_pos < m_end && (*m_pos == 'e' || *m_pos == 'E')) {
        ++m_pos;
        if (m_pos < m_end && (*m_pos == '+' || *m_pos == '-'))
            ++m_pos;
        if (m_pos == m_end || !isDigit(*m_pos))
            return false;
        while (m_pos < m_end && isDigit(*m_pos))
            ++m_pos;
    }
    return true;
}

bool JsonCursor::skipValue(int depth)
{
    if (depth > maxDepth)
        return false;
    switch (peek()) {
    case '{':
        return readObject({}, [&](bool) { return skipValue(depth + 1); });
    case '[': {
        qsizetype count = 0;
        return readArray(count, [&](qsizetype) { return skipValue(depth + 1); });
    }
    case '"': {
        Utf8Buffer buffer;
        QByteArrayView utf8;
        return readStringBytes(buffer, utf8);
    }
    case 't': return takeWord("true");
    case 'f': return takeWord("false");
    case 'n': return takeWord("null");
    default: return skipNumber();
    }
}
