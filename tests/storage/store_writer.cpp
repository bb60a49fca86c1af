// A child process for the storage tests. Puts sessions with messages and prints, after each put
// has returned, one line:
//
//   store_writer loop DIR SEED   forever: "<session id> <message count>" (killed by the test)
//   store_writer fill DIR        under a small file size limit until a put fails: "ok <session id>"
//                                per put, then "failed <session id> <message ids> <pending>: <error>"
//   store_writer cut DIR         cuts the open database's file to its meta pages, then reads every
//                                message: the reads land past the end of the file
//
// Each session's title is the number of messages it should hold, so that a reader can tell a
// session stored without all of its messages.

#include "infrastructure/storage/objectbox_entities.h"
#include "infrastructure/storage/engine/store_error.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

std::shared_ptr<ChatMessageEntity> message(QRandomGenerator &random, int number)
{
    // Mostly short texts, now and then one that spills over several pages.
    const int length = random.bounded(8) == 0 ? 3000 + random.bounded(9000) : 40 + random.bounded(400);
    QString text = QStringLiteral("message %1 length %2 ").arg(number).arg(length);
    text = text.leftJustified(length, QLatin1Char('x'), true);
    return std::make_shared<ChatMessageEntity>(text, number % 2 ? QStringLiteral("assistant") : QStringLiteral("user"));
}

std::shared_ptr<ChatSessionEntity> newSession(QRandomGenerator &random, int &number, int messages)
{
    auto session = std::make_shared<ChatSessionEntity>(QStringLiteral("gpt-4o"), QStringLiteral("openai"),
                                                       QString::number(messages));
    for (int i = 0; i < messages; ++i)
        session->messages.add(message(random, ++number));
    return session;
}

int loop(const Store &store, quint32 seed)
{
    QRandomGenerator random(seed);
    const auto box = store.box<ChatSessionEntity>();
    std::shared_ptr<ChatSessionEntity> last;
    int number = 0;
    for (;;) {
        if (last && random.bounded(4) == 0) {
            last->messages.add(message(random, ++number));
            last->title = QString::number(last->messages.size());
        } else {
            last = newSession(random, number, 2);
        }
        box.put(*last);
        std::printf("%llu %zu\n", static_cast<unsigned long long>(last->id), last->messages.size());
        std::fflush(stdout);
    }
}

int fill(const Store &store, const QString &directory)
{
    const qint64 size = QFileInfo(QDir(directory).filePath(QStringLiteral("data.mdb"))).size();
    const rlim_t limit = static_cast<rlim_t>(size + 256 * 1024);
    const rlimit fsize{limit, limit};
    std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &fsize) != 0)
        return 3;
    QRandomGenerator random(1);
    int number = 0;
    for (int i = 0; i < 10000; ++i) {
        const auto session = newSession(random, number, 2);
        try {
            store.box<ChatSessionEntity>().put(*session);
            std::printf("ok %llu\n", static_cast<unsigned long long>(session->id));
        } catch (const StoreError &e) {
            std::printf("failed %llu %llu %llu %zu: %s\n", static_cast<unsigned long long>(session->id),
                        static_cast<unsigned long long>(session->messages.at(0)->id),
                        static_cast<unsigned long long>(session->messages.at(1)->id),
                        session->messages.pending().size(), e.what());
            return 0;
        }
    }
    return 4;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3)
        return 2;
    const QString directory = QString::fromLocal8Bit(argv[2]);
    const Store store = Store::open(directory, getObjectBoxModel());
    if (std::strcmp(argv[1], "loop") == 0 && argc == 4)
        return loop(store, static_cast<quint32>(std::strtoul(argv[3], nullptr, 10)));
    if (std::strcmp(argv[1], "fill") == 0)
        return fill(store, directory);
    if (std::strcmp(argv[1], "cut") == 0) {
        if (!QFile::resize(QDir(directory).filePath(QStringLiteral("data.mdb")), 2 * 4096))
            return 3;
        std::printf("read %zu messages\n", store.box<ChatMessageEntity>().getAll().size());
        return 0;
    }
    return 2;
}
