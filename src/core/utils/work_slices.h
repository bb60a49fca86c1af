#pragma once

#include <QCoro/QCoroTimer>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>

#include <chrono>

/**
 * @brief Long work on the GUI thread in slices: after about a slice of it the work lets the
 * event loop run once, so that the window draws and answers while a long export goes on.
 *
 *     WorkSlices slices;
 *     for (const auto &chat : chats) {
 *         write(chat);
 *         if (slices.due())
 *             co_await slices.next();
 *     }
 */
class WorkSlices
{
public:
    explicit WorkSlices(std::chrono::milliseconds slice = std::chrono::milliseconds(8))
        : _slice(slice)
    {
        _since.start();
    }

    /// Whether this slice is used up.
    [[nodiscard]] bool due() const { return _since.elapsed() >= _slice.count(); }

    /// Lets the event loop run (a timer of a millisecond, so that a frame due is drawn first),
    /// then starts the next slice.
    QCoro::Task<> next()
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        _since.restart();
    }

private:
    std::chrono::milliseconds _slice;
    QElapsedTimer _since;
};
