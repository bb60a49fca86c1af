// vantor-db: a look at the user's database, and its upkeep.
//
//   vantor-db dump [DIR]      every record as one JSON line
//   vantor-db check [DIR]     verifies every record and index, and that the usage totals are what
//                             the messages add up to; exits 1 on any problem
//   vantor-db export [DIR]    every chat that is not deleted as one JSON line
//   vantor-db backup DEST [DIR]   a compacted copy of the database in the new folder DEST
//   vantor-db compact [DIR]       rewrites the database into a compacted file
//   vantor-db restore SRC [DIR]   replaces the database by the backup in the folder SRC
//   vantor-db totals [DIR]        builds the usage totals anew from the stored messages
//
// DIR defaults to the application's database folder. dump, check and export change nothing;
// backup may run while Vantor runs; compact, restore and totals hold the database folder's lock,
// so they refuse to run while Vantor has the database open, and Vantor refuses to start meanwhile.

#include "mapped_pages.h"
#include "record_dumper.h"
#include "store_checker.h"

#include "infrastructure/storage/chat_archive.h"
#include "infrastructure/storage/diagnostics.h"
#include "infrastructure/storage/engine/database_copy.h"
#include "infrastructure/storage/engine/database_lock.h"
#include "infrastructure/storage/engine/raw_record_reader.h"
#include "infrastructure/storage/engine/store_error.h"
#include "infrastructure/storage/engine/store_transaction.h"
#include "infrastructure/storage/objectbox_store.h"
#include "infrastructure/storage/usage_totals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <unistd.h>

namespace {

constexpr int problemsFound = 1;
constexpr int usageError = 2;

int usage()
{
    std::fputs("usage: vantor-db dump [DIR]\n"
               "       vantor-db check [DIR]\n"
               "       vantor-db export [DIR]\n"
               "       vantor-db backup DEST [DIR]\n"
               "       vantor-db compact [DIR]\n"
               "       vantor-db restore SRC [DIR]\n"
               "       vantor-db totals [DIR]\n"
               "DIR defaults to the application's database folder. dump, check and export change nothing.\n",
               stderr);
    return usageError;
}

/// For a command that reads the whole file: every page of it is checked before LMDB reads it.
Store::Options wholeFileChecked()
{
    Store::Options options;
    options.checkEveryPage = true;
    return options;
}

int dump(const Store &store)
{
    RecordDumper dumper;
    MappedPages pages(store.engine());
    StoreTransaction txn = store.engine().read();
    const RawRecordReader raw(txn);
    for (const ModelEntity &entity : store.model().entities) {
        raw.forEachRecord(entity, [&](std::span<const std::uint8_t> key, std::span<const std::uint8_t> bytes) {
            const QByteArray line = dumper.line(entity, key, bytes);
            std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
            pages.read(bytes.size());
        });
    }
    std::fflush(stdout);
    return dumper.sawDamage() ? problemsFound : 0;
}

int check(const Store &store)
{
    StoreChecker checker(store);
    QStringList problems = checker.run();
    if (problems.isEmpty()) {
        // The records read whole: the totals the budget and the usage screen read must be what
        // the messages add up to.
        for (const QString &difference : UsageTotals::Rebuild(store).differences())
            problems.append(difference + QStringLiteral(" (run \"vantor-db totals\" to build them anew)"));
    }
    for (const QString &problem : problems)
        printDiagnosticLine(QStringLiteral("problem: ") + problem);
    printDiagnosticLine(QStringLiteral("%1: %2 records and %3 index entries checked, %4 problems")
                 .arg(store.directory())
                 .arg(checker.recordCount())
                 .arg(checker.indexEntryCount())
                 .arg(problems.size()));
    return problems.isEmpty() ? 0 : problemsFound;
}

/// A file that export writes into (the shell made it under the umask, often 0644) is made
/// owner-only before any chat goes in, as the database is; a pipe or a terminal is left alone.
void makeOutputPrivate()
{
    struct stat out {};
    if (::fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode) || (out.st_mode & 077) == 0)
        return;
    if (::fchmod(STDOUT_FILENO, S_IRUSR | S_IWUSR) != 0)
        std::fprintf(stderr, "vantor-db: the output file stays readable by others: %s\n", std::strerror(errno));
}

int exportChats(const Store &store)
{
    makeOutputPrivate();
    MappedPages pages(store.engine());
    ChatArchive::forEachJsonLine(store, [&](const QByteArray &line) {
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
        pages.read(static_cast<std::size_t>(line.size()));
    });
    std::fflush(stdout);
    return 0;
}

/// Runs @p work on the database in @p directory while holding its lock, the one the program
/// holds while it runs, so that the program cannot open the database meanwhile; refuses while the
/// program or another writing command holds it.
int withProgramStopped(const QString &directory, const char *command, const char *what,
                       const std::function<void()> &work)
{
    if (!QFileInfo(directory).isDir())
        throw StoreError(QStringLiteral("There is no database folder at %1.").arg(directory), ENOENT);
    const QByteArray self = QByteArray("vantor-db ") + command + " (process " + QByteArray::number(::getpid()) + ")\n";
    const DatabaseLock::Attempt attempt = DatabaseLock::take(directory, self);
    if (!attempt.error.isEmpty())
        throw StoreError(attempt.error, EACCES);
    if (!attempt.lock) {
        if (attempt.holder.startsWith("vantor-db "))
            std::fprintf(stderr,
                         "vantor-db: the database in %s is in use by %s, so it cannot %s it now. Run this command "
                         "again when that has finished.\n",
                         qUtf8Printable(directory), attempt.holder.left(attempt.holder.indexOf('\n')).constData(), what);
        else
            std::fprintf(stderr,
                         "vantor-db: Vantor has the database in %s open, so it cannot %s it now. Quit Vantor and run "
                         "this command again.\n",
                         qUtf8Printable(directory), what);
        return problemsFound;
    }
    work();
    return 0;
}

int compact(const QString &directory)
{
    return withProgramStopped(directory, "compact", "compact", [&] {
        // The compacting copy checks every page before it copies.
        const Store store = Store::open(directory, getObjectBoxModel());
        const auto [before, after] = store.engine().compact();
        printDiagnosticLine(QStringLiteral("%1: compacted from %2 to %3 bytes").arg(directory).arg(before).arg(after));
    });
}

int restore(const QString &source, const QString &directory)
{
    // A restore may make the database folder; the lock lives in it.
    if (!QFileInfo(directory).isDir() && QDir().mkpath(directory))
        QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return withProgramStopped(directory, "restore", "restore", [&] {
        // Only a copy that is a whole Vantor database, readable with this version, replaces it.
        Store::Options options = wholeFileChecked();
        options.readOnly = true;
        {
            const Store backup = Store::open(source, getObjectBoxModel(), options);
            StoreChecker checker(backup);
            const QStringList problems = checker.run();
            if (!problems.isEmpty())
                throw StoreError(QStringLiteral("The backup in %1 has %2 problems (first: %3); nothing was changed.")
                                     .arg(source)
                                     .arg(problems.size())
                                     .arg(problems.first()));
        }
        DatabaseCopy::restore(source, directory);
        printDiagnosticLine(QStringLiteral("%1: restored from %2").arg(directory, source));
    });
}

int rebuildTotals(const QString &directory)
{
    return withProgramStopped(directory, "totals", "rebuild the usage totals of", [&] {
        const Store store = Store::open(directory, getObjectBoxModel(), wholeFileChecked());
        UsageTotals::Rebuild rebuild(store);
        while (rebuild.step(50000)) {
        }
        const std::size_t written = rebuild.finish();
        printDiagnosticLine(QStringLiteral("%1: usage totals built anew, %2 records").arg(directory).arg(written));
    });
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2 || argc > 4)
        return usage();
    const std::string_view command = argv[1];
    const bool reading = command == "dump" || command == "check" || command == "export";
    const bool needsPath = command == "backup" || command == "restore";
    const bool upkeep = command == "compact" || command == "totals";
    if ((!reading && !needsPath && !upkeep) || (needsPath ? argc < 3 : argc > 3))
        return usage();
    try {
        const QString given = argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString();
        if (needsPath) {
            const QString directory = argc == 4 ? QString::fromLocal8Bit(argv[3]) : ObjectBoxStore::defaultDirectory();
            if (command == "restore")
                return restore(given, directory);
            DatabaseCopy::backup(directory, given);
            printDiagnosticLine(QStringLiteral("%1: backed up to %2").arg(directory, given));
            return 0;
        }
        const QString directory = argc == 3 ? given : ObjectBoxStore::defaultDirectory();
        if (command == "compact")
            return compact(directory);
        if (command == "totals")
            return rebuildTotals(directory);
        Store::Options options = wholeFileChecked();
        options.readOnly = true;
        const Store store = Store::open(directory, getObjectBoxModel(), options);
        if (command == "export")
            return exportChats(store);
        return command == "dump" ? dump(store) : check(store);
    } catch (const StoreError &e) {
        std::fprintf(stderr, "vantor-db: %s\n", e.what());
        return problemsFound;
    }
}
