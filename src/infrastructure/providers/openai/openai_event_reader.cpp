#include "infrastructure/providers/openai/openai_event_reader.h"

#include "infrastructure/providers/stream/json_cursor.h"
#include "infrastructure/providers/stream/service_error.h"

#include <QByteArrayView>
#include <QJsonDocument>
#include <QJsonObject>

#include <string.h>

namespace {

/// The counts of a chunk's "usage" object; nothing when it holds none.
std::optional<TokenUsage> usageOf(QByteArrayView data)
{
    const QJsonObject usage =
        QJsonDocument::fromJson(data.toByteArray()).object().value(QLatin1String("usage")).toObject();
    const QJsonValue prompt = usage.value(QLatin1String("prompt_tokens"));
    const QJsonValue completion = usage.value(QLatin1String("completion_tokens"));
    if (!prompt.isDouble() || !completion.isDouble())
        return std::nullopt;
    const auto count = [](const QJsonValue &value) { return static_cast<std::int64_t>(value.toDouble()); };
    const QJsonObject promptDetails = usage.value(QLatin1String("prompt_tokens_details")).toObject();
    const QJsonObject completionDetails = usage.value(QLatin1String("completion_tokens_details")).toObject();
    return TokenUsage{
        .input = count(prompt),
        .cachedInput = count(promptDetails.value(QLatin1String("cached_tokens"))),
        .output = count(completion), // reasoning tokens are counted in here already
        .reasoning = count(completionDetails.value(QLatin1String("reasoning_tokens"))),
    };
}

} // namespace

LineOutcome OpenAIEventReader::readLine(QUtf8StringView line)
{
    static constexpr QByteArrayView dataField = "data: ";
    static constexpr QByteArrayView contentMember = "\"content\":\"";
    static constexpr QByteArrayView usageMember = "\"usage\":{";
    // A finish reason is a string; until the last choice chunk it is null.
    static constexpr QByteArrayView finishMember = "\"finish_reason\":\"";

    const QByteArrayView bytes(line.data(), line.size());
    if (!bytes.startsWith(dataField))
        return LineOutcome::nothing();
    const QByteArrayView data = bytes.sliced(dataField.size()).trimmed();
    if (data == "[DONE]")
        return LineOutcome::end();
    if (std::optional<QString> error = ServiceError::describe(data))
        return LineOutcome::failure(std::move(*error));
    // glibc's memmem is many times faster than QByteArrayView::indexOf on lines of this size.
    const auto holds = [&data](QByteArrayView member) {
        return memmem(data.data(), size_t(data.size()), member.data(), size_t(member.size())) != nullptr;
    };
    const auto *found = static_cast<const char *>(
        memmem(data.data(), size_t(data.size()), contentMember.data(), size_t(contentMember.size())));
    LineOutcome outcome;
    if (found) {
        // The value starts at the opening quote, the last character of the member text. Only its
        // escapes and closing quote matter here, so raw control characters are let through.
        const qsizetype at = found - data.data();
        JsonCursor value(data.sliced(at + contentMember.size() - 1), JsonCursor::Strings::lenient);
        QString text;
        if (value.readString(&text))
            outcome = LineOutcome::piece(std::move(text));
    } else if (holds(usageMember)) {
        // Asked for, the counts come once, in a last chunk without content ("usage":null before).
        outcome.usage = usageOf(data);
    }
    outcome.finished = holds(finishMember);
    return outcome;
}
