#include "infrastructure/storage/objectbox_entities.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <map>

// A writer process is killed with SIGKILL at random moments while it stores sessions with their
// messages. After every kill the store must hold every put that returned, each one whole, and
// "vantor-db check" must find nothing wrong.
class CrashSafetyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedWriterLosesNothingThatReturned()
    {
        QTemporaryDir dir;
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        std::map<std::uint64_t, std::size_t> acknowledged; // session id -> messages when its put returned

        for (int round = 0; round < 30; ++round) {
            QProcess writer;
            writer.start(QStringLiteral(STORE_WRITER),
                         {QStringLiteral("loop"), dir.path(), QString::number(random.generate())});
            QVERIFY(writer.waitForStarted());
            // Every third round the kill may come while the store is still opening; the others
            // wait for the first stored session, whatever the load of the machine.
            const bool early = round % 3 == 0;
            if (!early)
                QVERIFY(writer.waitForReadyRead(10000));
            QThread::msleep(random.bounded(early ? 150 : 100));
            writer.kill(); // SIGKILL
            QVERIFY(writer.waitForFinished());

            const QList<QByteArray> lines = writer.readAllStandardOutput().split('\n');
            // The last piece is either empty or a line cut off by the kill.
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                const QList<QByteArray> fields = lines[i].split(' ');
                QCOMPARE(fields.size(), 2);
                auto &count = acknowledged[fields[0].toULongLong()];
                count = std::max<std::size_t>(count, fields[1].toULongLong());
            }

            const Store store = Store::open(dir.path(), getObjectBoxModel());
            std::size_t storedMessages = 0;
            for (const auto &session : store.box<ChatSessionEntity>().getAll()) {
                // The title is the number of messages the session's last put held: all or nothing.
                QCOMPARE(session->messages.size(), session->title.toULongLong());
                for (const auto &message : session->messages) {
                    QCOMPARE(message->session.targetId(), session->id);
                    const qsizetype length = message->content.section(QLatin1Char(' '), 3, 3).toLongLong();
                    QCOMPARE(message->content.size(), length);
                }
                storedMessages += session->messages.size();
                const auto it = acknowledged.find(session->id);
                QVERIFY(it == acknowledged.end() || session->messages.size() >= it->second);
            }
            QCOMPARE(store.box<ChatMessageEntity>().getAll().size(), storedMessages);
            for (const auto &[id, count] : acknowledged)
                QVERIFY2(store.box<ChatSessionEntity>().get(id), qPrintable(QStringLiteral("session %1 lost").arg(id)));

            QProcess check;
            check.start(QStringLiteral(VANTOR_DB_TOOL), {QStringLiteral("check"), dir.path()});
            QVERIFY(check.waitForFinished());
            QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());
        }
        QVERIFY(acknowledged.size() >= 20);
        qInfo("%zu sessions acknowledged over 30 rounds", acknowledged.size());
    }
};

QTEST_GUILESS_MAIN(CrashSafetyTest)
#include "crash_safety_test.moc"
