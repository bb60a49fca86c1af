#pragma once

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>

namespace vantor::test {

/// Default time a coroutine under test may take before the test is declared hung.
inline constexpr std::chrono::milliseconds watchdogTimeout{10000};

/// Aborts the test process with a clear message; called when a watchdog fires.
[[noreturn]] void failHung(const char *what);

/// Runs the event loop until @p task finishes and returns its result. A task that does not
/// finish within @p timeout aborts the test, so a hang fails in seconds.
template<typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = watchdogTimeout)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
    auto wrapper = [](QCoro::Task<T> inner, std::optional<T> &out, std::exception_ptr &error, bool &finished,
                      QEventLoop &l) -> QCoro::Task<> {
        try {
            out.emplace(co_await inner);
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
        l.quit();
    }(std::move(task), result, failure, done, loop);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { failHung("coroutine"); });
    watchdog.start(timeout);
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure); // a failing task fails the caller, not the watchdog
    return std::move(*result);
}

/// Void task overload.
void runTask(QCoro::Task<> task, std::chrono::milliseconds timeout = watchdogTimeout);

/// Reads every piece of @p generator into a list.
template<typename T>
QCoro::Task<QList<T>> drain(QCoro::AsyncGenerator<T> generator)
{
    QList<T> out;
    auto it = co_await generator.begin();
    while (it != generator.end()) {
        out.append(*it);
        co_await ++it;
    }
    co_return out;
}

/// Reads every piece of @p generator into a list (under the watchdog).
template<typename T>
QList<T> collect(QCoro::AsyncGenerator<T> generator, std::chrono::milliseconds timeout = watchdogTimeout)
{
    return runTask(drain(std::move(generator)), timeout);
}

/// Spins the event loop until @p predicate holds and returns true, or false after @p timeout.
/// The predicate is not called again once it has held, so it may have effects.
template<typename Predicate>
bool waitUntil(Predicate predicate, std::chrono::milliseconds timeout = watchdogTimeout)
{
    bool satisfied = predicate();
    if (satisfied)
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!satisfied && predicate()) {
            satisfied = true;
            loop.quit();
        }
    });
    poll.start(1);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, &QEventLoop::quit);
    watchdog.start(timeout);
    loop.exec();
    return satisfied;
}

} // namespace vantor::test
