#include "coro_test.h"

#include <cstdio>
#include <cstdlib>

namespace vantor::test {

void failHung(const char *what)
{
    std::fprintf(stderr, "FAIL: %s did not finish within the watchdog time\n", what);
    std::fflush(stderr);
    std::abort();
}

void runTask(QCoro::Task<> task, std::chrono::milliseconds timeout)
{
    auto wrapped = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await inner;
        co_return true;
    };
    runTask<bool>(wrapped(std::move(task)), timeout);
}

} // namespace vantor::test
