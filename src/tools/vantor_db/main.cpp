// vantor-db: a look at the user's database, and its upkeep.
//
//   vantor-db dump [DIR]      every record as one JSON line
//   vantor-db check [DIR]     verifies every record and index, and that the usage totals are what
//                             the messages add up to; exits 1 on any problem
//   vantor-db export [DIR]    every chat that is not deleted as one JSON line
//   vantor-db backup DEST [DIR]   a compacted copy of the database, and its attached files, in the
//                                 new folder DEST
//   vantor-db compact [DIR]       rewrites the database into a compacted file, and removes the
//                                 attached files no message names
//   vantor-db restore SRC [DIR]   replaces the database by the backup in the folder SRC, with its
//                                 attached files
//   vantor-db totals [DIR]        builds the usage totals anew from the stored messages
//   vantor-db prices [DIR]        the prices in force, each with where it comes from
//   vantor-db prices --import FILE [--yes] [DIR]   keeps a price file (this program's format or the
//                                 community table) as the prices in force; a price that would
//                                 change more than ten times is refused without --yes
//
// DIR defaults to the application's database folder. dump, check and export change nothing;
// backup may run while Vantor runs; compact, restore and totals hold the database folder's lock,
// so they refuse to run while Vantor has the database open, and Vantor refuses to start meanwhile.

#include "mapped_pages.h"
#include "record_dumper.h"
#include "store_checker.h"

#include "infrastructure/storage/attachment_files.h"
#include "infrastructure/storage/chat_archive.h"
#include "infrastructure/storage/diagnostics.h"
#include "infrastructure/storage/engine/database_copy.h"
#include "infrastructure/storage/engine/database_lock.h"
#include "infrastructure/storage/engine/raw_record_reader.h"
#include "infrastructure/storage/engine/store_error.h"
#include "infrastructure/storage/engine/store_transaction.h"
#include "infrastructure/storage/objectbox_store.h"
#include "infrastructure/storage/user_prices.h"
#include "infrastructure/storage/usage_totals.h"
#include "core/pricing/price_table.h"
#include "core/time/date_time.h"
#include "config/build_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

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

void printUsage(std::FILE *to)
{
    std::fputs("usage: vantor-db dump [DIR]\n"
               "       vantor-db check [DIR]\n"
               "       vantor-db export [DIR]\n"
               "       vantor-db backup DEST [DIR]\n"
               "       vantor-db compact [DIR]\n"
               "       vantor-db restore SRC [DIR]\n"
               "       vantor-db totals [DIR]\n"
               "       vantor-db prices [DIR]\n"
               "       vantor-db prices --import FILE [--yes] [DIR]\n"
               "       vantor-db --help | --version\n"
               "DIR defaults to the application's database folder. dump, check and export change nothing.\n"
               "Exit status: 0 done, 1 a problem found or the database in use, 2 a wrong command line.\n"
               "See vantor-db(1).\n",
               to);
}

/// A command line that names no command, or names one wrongly.
int usage()
{
    printUsage(stderr);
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
        // the messages add up to. Read a step at a time, each step's pages let go after it.
        UsageTotals::Rebuild rebuild(store);
        while (rebuild.step(5000))
            store.engine().releaseMappedPages();
        store.engine().releaseMappedPages();
        for (const QString &difference : rebuild.differences())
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
        // After the copy, which has read every page: the sweep reads the messages.
        ChatArchive::sweepAttachments(store);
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
        AttachmentFiles(source).copyInto(directory);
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

/// The newest imported price data in @p store, with where it came from, or nothing.
std::optional<std::pair<PriceTable, QString>> importedIn(const Store &store)
{
    auto lists = store.box<PriceListEntity>().getAll();
    if (lists.empty())
        return std::nullopt;
    const auto &newest = lists.back();
    try {
        const QDate day = toLocalQDateTime(newest->importedAt).date();
        return std::pair{PriceTable::read(newest->content.toUtf8(), day),
                         PriceTable::importedOrigin(newest->origin, day)};
    } catch (const std::runtime_error &) {
        return std::nullopt;
    }
}

QString rateLine(const ModelPrice &price, const QString &origin)
{
    const auto figure = [](const std::optional<double> &value) { return value ? QString::number(*value) : QStringLiteral("-"); };
    return QStringLiteral("%1\t%2\tinput %3\tcached %4\tcache write %5\toutput %6\t%7")
        .arg(price.provider, price.model, QString::number(price.base.input), figure(price.base.cachedInput),
             figure(price.base.cacheWrite), QString::number(price.base.output), origin);
}

/// Every price in force: the user's own, then the imported data's, then the shipped table's for
/// the models neither gives, one line each.
int listPrices(const QString &directory)
{
    Store::Options options = wholeFileChecked();
    options.readOnly = true;
    const Store store = Store::open(directory, getObjectBoxModel(), options);
    QSet<QString> listed;
    const auto print = [&](const ModelPrice &price, const QString &origin) {
        const QString key = price.provider + QLatin1Char('\n') + price.model;
        if (listed.contains(key))
            return;
        listed.insert(key);
        std::printf("%s\n", qUtf8Printable(rateLine(price, origin)));
    };
    const auto users = store.box<PriceOverrideEntity>().getAll();
    for (auto it = users.crbegin(); it != users.crend(); ++it) {
        ModelPrice price{.provider = (*it)->provider, .model = (*it)->model};
        price.base = PriceRate{.input = (*it)->inputPerMillion, .cachedInput = (*it)->cachedInputPerMillion,
                               .output = (*it)->outputPerMillion};
        print(price, QStringLiteral("set by you"));
    }
    if (const auto imported = importedIn(store)) {
        for (const ModelPrice &price : imported->first.entries())
            print(price, imported->second);
    }
    const PriceTable &shipped = PriceTable::shipped();
    for (const ModelPrice &price : shipped.entries()) {
        if (price.holdsOn(QDate::currentDate()))
            print(price, QStringLiteral("shipped, ") + shipped.asOf().toString(Qt::ISODate));
    }
    return 0;
}

int importPrices(const QString &file, bool confirmed, const QString &directory)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        throw StoreError(QStringLiteral("%1 cannot be read: %2").arg(file, source.errorString()), ENOENT);
    const QByteArray bytes = source.read(PriceTable::maxFileBytes + 1);
    PriceTable table;
    try {
        table = PriceTable::read(bytes);
    } catch (const std::runtime_error &e) {
        std::fprintf(stderr, "vantor-db: %s cannot be used, nothing was changed: %s\n", qUtf8Printable(file), e.what());
        return problemsFound;
    }
    return withProgramStopped(directory, "prices", "change the prices of", [&] {
        const Store store = Store::open(directory, getObjectBoxModel(), wholeFileChecked());
        const auto imported = importedIn(store);
        QStringList far;
        for (const ModelPrice &entry : table.entries()) {
            std::optional<ModelPrice> now = imported ? imported->first.find(entry.model) : std::nullopt;
            if (!now)
                now = PriceTable::shipped().find(entry.model);
            if (now && now->provider == entry.provider && now->changesTenfold(entry))
                far.append(entry.model);
        }
        if (!far.isEmpty() && !confirmed)
            throw StoreError(QStringLiteral("%1 would change the price of %2 more than ten times (%3); nothing was "
                                            "changed. Run again with --yes to keep it.")
                                 .arg(file)
                                 .arg(far.size())
                                 .arg(far.mid(0, 5).join(QStringLiteral(", "))),
                             EINVAL);
        PriceListEntity record;
        record.origin = QFileInfo(file).fileName();
        record.content = QString::fromUtf8(bytes);
        keepPriceList(store, record);
        printDiagnosticLine(QStringLiteral("%1: %2 prices from %3 are in force").arg(directory).arg(table.entries().size()).arg(file));
    });
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("vantor-db %s\n", VANTOR_VERSION);
        return 0;
    }
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        printUsage(stdout);
        return 0;
    }
    if (argc >= 2 && std::string_view(argv[1]) == "prices") {
        QStringList rest;
        for (int i = 2; i < argc; ++i)
            rest.append(QString::fromLocal8Bit(argv[i]));
        const bool importing = !rest.isEmpty() && rest.first() == QLatin1String("--import");
        const bool confirmed = rest.removeAll(QStringLiteral("--yes")) > 0;
        if (importing)
            rest.removeFirst();
        if ((importing && (rest.isEmpty() || rest.size() > 2)) || (!importing && (confirmed || rest.size() > 1)))
            return usage();
        try {
            if (importing)
                return importPrices(rest.first(), confirmed,
                                    rest.size() == 2 ? rest.last() : ObjectBoxStore::defaultDirectory());
            return listPrices(rest.isEmpty() ? ObjectBoxStore::defaultDirectory() : rest.first());
        } catch (const std::exception &e) {
            std::fprintf(stderr, "vantor-db: %s\n", e.what());
            return problemsFound;
        }
    }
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
            // Attached files are never changed once kept: copied after the database, each that
            // its copy names is there.
            AttachmentFiles(directory).copyInto(given);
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
