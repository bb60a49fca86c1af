#include "infrastructure/desktop/single_instance.h"
#include "infrastructure/storage/engine/database_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The lock is the folder's own: a second copy that reaches it through a symlink and has
    // another runtime folder still finds the first and brings it forward.
    void laterCopyBringsTheFirstForward()
    {
        QTemporaryDir home, runtime, otherRuntime;
        const QString db = home.filePath(u"Documents/vantor_data"_s);
        SingleInstance first(db, runtime.path());
        QCOMPARE(first.claim(), SingleInstance::Claim::first);
        QVERIFY(QFileInfo(db).isDir());
        QCOMPARE(QFileInfo(db).permissions() & 0x0077, QFile::Permissions());
        QSignalSpy activated(&first, &SingleInstance::activationRequested);

        const QString linked = home.filePath(u"linked-home"_s);
        QVERIFY(QFile::link(home.path(), linked));
        SingleInstance second(linked + u"/Documents/vantor_data"_s, otherRuntime.path());
        QCOMPARE(second.claim(), SingleInstance::Claim::forward);
        QTRY_COMPARE_WITH_TIMEOUT(activated.size(), 1, 5000);

        // Another database is another copy's business.
        SingleInstance other(home.filePath(u"elsewhere/vantor_data"_s), runtime.path());
        QCOMPARE(other.claim(), SingleInstance::Claim::first);
    }

    // What a killed copy leaves (a lock file naming it and its socket, no lock held) does not
    // block a start.
    void crashedCopyDoesNotBlockAStart()
    {
        QTemporaryDir db, runtime;
        const QString socketPath = runtime.filePath(u"gone.socket"_s);
        QFile lock(db.filePath(QLatin1String(DatabaseLock::fileName)));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("Vantor (process 2147483646)\nsocket " + QFile::encodeName(socketPath) + "\n");
        lock.close();
        QFile socket(socketPath);
        QVERIFY(socket.open(QIODevice::WriteOnly));
        socket.close();

        SingleInstance next(db.path(), runtime.path());
        QCOMPARE(next.claim(), SingleInstance::Claim::first);
        QSignalSpy activated(&next, &SingleInstance::activationRequested);
        SingleInstance later(db.path(), runtime.path());
        QCOMPARE(later.claim(), SingleInstance::Claim::forward);
        QTRY_COMPARE_WITH_TIMEOUT(activated.size(), 1, 5000);
    }

    // A holder that cannot be asked to come forward refuses the start, saying who holds it.
    void holderThatCannotBeAskedRefuses_data()
    {
        QTest::addColumn<QByteArray>("holder");
        QTest::addColumn<QString>("said");
        QTest::newRow("vantor-db") << QByteArray("vantor-db compact (process 42)\n")
                                   << u"The database in %1 is in use by vantor-db compact (process 42). Start "
                                      "Vantor again when it has finished."_s;
        QTest::newRow("a copy that does not answer")
            << QByteArray("Vantor (process 42)\nsocket /nonexistent-folder/vantor.socket\n")
            << u"Vantor is already running with the database in %1 (process 42), and its window could not be "
               "brought forward."_s;
    }
    void holderThatCannotBeAskedRefuses()
    {
        QFETCH(QByteArray, holder);
        QFETCH(QString, said);
        QTemporaryDir db, runtime;
        const DatabaseLock::Attempt held = DatabaseLock::take(db.path(), holder);
        QVERIFY(held.lock);
        QCOMPARE(DatabaseLock::holderOf(db.path()), holder);

        SingleInstance refused(db.path(), runtime.path());
        QCOMPARE(refused.claim(), SingleInstance::Claim::refused);
        QVERIFY2(refused.errorText().startsWith(said.arg(db.path())), qPrintable(refused.errorText()));
        QCOMPARE(DatabaseLock::take(db.path(), "again\n").holder, holder);
    }

    void unusableFolderIsAFailureWithAReason()
    {
        QTemporaryDir root;
        QFile file(root.filePath(u"a-file"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        SingleInstance nowhere(file.fileName() + u"/vantor_data"_s, root.path());
        QCOMPARE(nowhere.claim(), SingleInstance::Claim::failed);
        QVERIFY(nowhere.errorText().contains(file.fileName() + u"/vantor_data"_s));
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
