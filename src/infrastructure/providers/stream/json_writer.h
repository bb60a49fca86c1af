#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

/// Writes compact JSON text with the members in the order they are written (QJsonObject would
/// sort them). Non-ASCII text is written as UTF-8; only '"', '\\' and control characters are
/// escaped.
class JsonWriter
{
public:
    JsonWriter &beginObject();
    JsonWriter &endObject();
    JsonWriter &beginArray();
    JsonWriter &endArray();
    /// The next member's name (an ASCII name).
    JsonWriter &key(QByteArrayView name);
    JsonWriter &value(QStringView text);
    JsonWriter &value(bool flag);
    JsonWriter &value(qint64 number);
    /// The shortest text that reads back as @p number (0.7, not 0.69999…); null when it is not finite.
    JsonWriter &value(double number);

    /// A string of @p prefix (ASCII, written as it is) followed by @p bytes in base64: an image in
    /// a request body. The base64 is written straight into the body, a piece at a time, so that a
    /// large image is not held twice more as text meanwhile.
    JsonWriter &base64Value(QByteArrayView prefix, QByteArrayView bytes);
    /// Makes room for @p bytes more of text.
    void reserve(qsizetype bytes) { _out.reserve(_out.size() + bytes); }

    /// The text written so far.
    [[nodiscard]] QByteArray take() { return std::move(_out); }

private:
    void separate();

    QByteArray _out;
    bool _needsComma = false;
};

/// Appends @p text to @p out as a JSON string, escaped as JsonWriter escapes it.
void appendJsonString(QByteArray &out, QStringView text);
