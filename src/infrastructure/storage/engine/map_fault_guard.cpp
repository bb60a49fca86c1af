#include "infrastructure/storage/engine/map_fault_guard.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {

/// One watched map. The signal handler reads the slots without a lock: each field is atomic, and
/// a slot is filled before it is marked in use.
struct Slot {
    std::atomic<MDB_env *> env{nullptr};
    std::atomic<std::uintptr_t> start{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<std::size_t> length{0};
    char message[1024]{};
};

std::array<Slot, 16> watched;
std::mutex slotsChanging;
struct sigaction previousBus {};
struct sigaction previousSegv {};

QString folderOf(MDB_env *env)
{
    const char *path = nullptr;
    if (mdb_env_get_path(env, &path) != MDB_SUCCESS || !path)
        return {};
    return QFile::decodeName(path);
}

void onFault(int signal, siginfo_t *info, void *context)
{
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (const Slot &slot : watched) {
        if (slot.env.load() && at >= slot.start.load() && at < slot.end.load()) {
            const std::size_t length = slot.length.load();
            [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, slot.message, length);
            ::_exit(EXIT_FAILURE);
        }
    }
    // Not a read of a database: what would have happened without this handler.
    const struct sigaction &previous = signal == SIGBUS ? previousBus : previousSegv;
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler) {
        previous.sa_handler(signal);
        return;
    }
    // Returning runs the faulting instruction again, which now ends the process as it would have.
    std::signal(signal, SIG_DFL);
}

void installHandlers()
{
    struct sigaction action {};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previousBus);
    sigaction(SIGSEGV, &action, &previousSegv);
}

void onAssertion(MDB_env *env, const char *what)
{
    std::fprintf(stderr,
                 "%s: the database in %s is damaged: LMDB found its pages out of order (%s). The program stopped "
                 "before reading them wrongly; nothing more was written. Run \"vantor-db check\" on the folder and "
                 "restore it from a backup.\n",
                 program_invocation_short_name, qUtf8Printable(folderOf(env)), what);
    std::fflush(stderr);
    ::_exit(EXIT_FAILURE);
}

} // namespace

std::vector<std::pair<std::uintptr_t, std::uintptr_t>> mappedRanges(MDB_env *env)
{
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
    QString path = folderOf(env);
    if (path.isEmpty())
        return ranges;
    if (QFileInfo(path).isDir())
        path += QStringLiteral("/data.mdb");
    // The maps name the file by its real path, whatever path the database was opened by.
    const QByteArray dataFile = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (dataFile.isEmpty() || !maps.open(QIODevice::ReadOnly))
        return ranges;
    // "start-end perms offset dev inode path"
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (!line.endsWith(' ' + dataFile))
            continue;
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        bool startOk = false, endOk = false;
        const auto start = line.left(dash).toULongLong(&startOk, 16);
        const auto end = line.mid(dash + 1, space - dash - 1).toULongLong(&endOk, 16);
        if (startOk && endOk && end > start)
            ranges.emplace_back(start, end);
    }
    return ranges;
}

namespace MapFaultGuard {

void watch(MDB_env *env)
{
    static std::once_flag installed;
    std::call_once(installed, installHandlers);
    mdb_env_set_assert(env, onAssertion);
}

void mapMoved(MDB_env *env)
{
    const auto ranges = mappedRanges(env);
    const std::scoped_lock changing(slotsChanging);
    forget(env);
    if (ranges.empty())
        return;
    const QByteArray message
        = QByteArray(program_invocation_short_name) + ": the database in " + QFile::encodeName(folderOf(env))
        + " is damaged: a read reached past the end of its data file (a page number or a value's size in it is "
          "wrong). The program stopped before reading it wrongly; nothing more was written. Run \"vantor-db check\" "
          "on the folder and restore it from a backup.\n";
    for (Slot &slot : watched) {
        if (slot.env.load())
            continue;
        const std::size_t length = std::min<std::size_t>(message.size(), sizeof slot.message);
        std::memcpy(slot.message, message.constData(), length);
        slot.length.store(length);
        // One range: LMDB maps the file once.
        slot.start.store(ranges.front().first);
        slot.end.store(ranges.back().second);
        slot.env.store(env);
        return;
    }
}

void forget(MDB_env *env)
{
    for (Slot &slot : watched) {
        MDB_env *expected = env;
        slot.env.compare_exchange_strong(expected, nullptr);
    }
}

} // namespace MapFaultGuard
