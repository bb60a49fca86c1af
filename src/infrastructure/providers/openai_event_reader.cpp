#include "infrastructure/providers/openai_event_reader.h"

#include "infrastructure/providers/json_cursor.h"

#include <QByteArrayView>

LineOutcome OpenAIEventReader::readLine(QUtf8StringView line)
{
    static constexpr QByteArrayView dataField = "data: ";
    static constexpr QByteArrayView contentMember = "\"content\":\"";

    const QByteArrayView bytes(line.data(), line.size());
    if (!bytes.startsWith(dataField))
        return LineOutcome::nothing();
    const QByteArrayView data = bytes.sliced(dataField.size()).trimmed();
    if (data == "[DONE]")
        return LineOutcome::end();
    const qsizetype at = data.indexOf(contentMember);
    if (at < 0)
        return LineOutcome::nothing();

    // The value starts at the opening quote, the last character of the member text. Only its
    // escapes and closing quote matter here, so raw control characters are let through.
    JsonCursor value(data.sliced(at + contentMember.size() - 1), JsonCursor::Strings::lenient);
    QString text;
    if (!value.readString(&text))
        return LineOutcome::nothing();
    return LineOutcome::piece(std::move(text));
}
