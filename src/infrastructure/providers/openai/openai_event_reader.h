#pragma once

#include "infrastructure/providers/stream/line_outcome.h"

#include <QUtf8StringView>

/// Reads one line of an OpenAI chat completion stream.
///
/// A line that begins with "data: " carries data; "[DONE]" (whitespace around it allowed) ends
/// the reply. Otherwise the piece is the JSON string that follows the first "content":" in the
/// data, decoded. Lines of any other shape, a null content, a string without its closing quote
/// or with an escape JSON does not define, carry nothing. An error object in place of an event
/// ({"error": {…}}) is the one failure. A chunk without content that holds a "usage" object reports
/// the exchange's token counts beside carrying nothing. A chunk with a "finish_reason" string
/// says the answer is whole (whatever else it carries).
class OpenAIEventReader
{
public:
    [[nodiscard]] static LineOutcome readLine(QUtf8StringView line);
};
