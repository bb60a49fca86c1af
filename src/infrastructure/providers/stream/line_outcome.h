#pragma once

#include "core/pricing/token_usage.h"

#include <QString>

#include <optional>

/// What one line of a streamed reply means to the provider that reads it.
struct LineOutcome {
    enum class Kind {
        nothing, ///< the line carries no text; reading goes on
        piece,   ///< `text` is the next piece of the reply (it may be empty)
        end,     ///< the reply is complete (its end marker); stop reading
        failure, ///< the reply cannot be read further; `text` describes why
    };

    Kind kind = Kind::nothing;
    QString text;
    /// Token counts the line reports beside its meaning (any kind but failure).
    std::optional<TokenUsage> usage;
    /// The line says the answer is whole (a finish reason) beside its meaning; what follows it
    /// (token counts, the end marker) is still read, but the answer no longer depends on it.
    bool finished = false;

    [[nodiscard]] static LineOutcome nothing() { return {}; }
    [[nodiscard]] static LineOutcome end() { return {Kind::end, {}, {}, true}; }
    [[nodiscard]] static LineOutcome piece(QString text) { return {Kind::piece, std::move(text), {}, false}; }
    [[nodiscard]] static LineOutcome failure(QString description)
    {
        return {Kind::failure, std::move(description), {}, false};
    }
};
