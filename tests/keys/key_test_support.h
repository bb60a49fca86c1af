#pragma once

#include "coro_test.h"
#include "output_capture.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace vantor::test {

/// Recognisable fake keys: none of them may ever show up in printed output.
inline const QString openaiKey = QStringLiteral("sk-test-KEEP-OUT-OF-LOGS-1234");
inline const QString geminiKey = QStringLiteral("AIza-test-KEEP-OUT-OF-LOGS-5678");

/// How one call ended and what it printed meanwhile.
template <typename T> struct Outcome {
    std::optional<T> value; ///< the result (true for a call without one), unless it threw
    std::optional<QString> error; ///< the exception's message, if it threw
    CapturedOutput output;
};

/// Starts the call @p start returns (under output capture, since a coroutine runs up to its first
/// wait at once), runs it to its end under the watchdog and records its result or exception.
template <typename Start> auto runCaptured(Start start)
{
    using Task = std::invoke_result_t<Start>;
    using Result = typename Task::value_type;
    using Value = std::conditional_t<std::is_void_v<Result>, bool, Result>;
    Outcome<Value> outcome;
    OutputCapture capture;
    auto settle = [](Task task, Outcome<Value> &into) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<Result>) {
                co_await task;
                into.value = true;
            } else {
                into.value = co_await task;
            }
        } catch (const std::exception &error) {
            into.error = QString::fromUtf8(error.what());
        }
    };
    runTask(settle(start(), outcome));
    outcome.output = capture.finish();
    return outcome;
}

} // namespace vantor::test
