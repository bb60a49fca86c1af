// Time from process start to the first frame of the window, for the `vantor` start-up path.
//
//   build/bench/first_frame_bench [runs]
//
// Starts itself `runs` times (default 10) as a child that runs the program's start-up and
// exits at the window's first swapped frame; prints the median and the fastest run of the whole
// child (spawn to first frame, as a user waits for it) and of its part from main() on. The
// children use the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "app_main.h"

#include <QEventLoop>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

int runChild(int argc, char *argv[])
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QGuiApplication app(argc, argv);
    prepareApplication();
    QQmlApplicationEngine engine;
    QEventLoop started;
    bool ok = false;
    [](QQmlApplicationEngine &e, QEventLoop &loop, bool &done) -> QCoro::Task<> {
        co_await startApplication(e);
        done = true;
        loop.quit();
    }(engine, started, ok);
    if (!ok)
        started.exec();
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    // frameSwapped comes from the render thread where there is one: note the time there, once.
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&sinceMain, window] {
        QObject::disconnect(window, &QQuickWindow::frameSwapped, nullptr, nullptr);
        std::printf("first-frame %lld\n", static_cast<long long>(sinceMain.nsecsElapsed() / 1000));
        std::fflush(stdout);
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }, Qt::DirectConnection);
    return QGuiApplication::exec();
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The program opens its store under the documents folder: keep the user's own out of it.
    QTemporaryDir home;
    environment.insert(QStringLiteral("HOME"), home.path());

    QList<double> whole;
    QList<double> fromMain;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--child") });
        // Start-up prints its own lines first; the child's figure is the line after them.
        QByteArray output;
        auto figureLine = [&output] {
            const auto at = output.indexOf("first-frame ");
            return at >= 0 && output.indexOf('\n', at) > at ? output.mid(at) : QByteArray();
        };
        while (figureLine().isEmpty() && child.waitForReadyRead(30000))
            output += child.readAllStandardOutput();
        const QByteArray line = figureLine();
        const double spawnToFrame = clock.nsecsElapsed() / 1e6;
        child.waitForFinished(30000);
        if (!line.startsWith("first-frame ")) {
            QTextStream(stderr) << "run " << i << ": no first frame (" << child.readAllStandardError() << ")\n";
            return 1;
        }
        whole.append(spawnToFrame);
        fromMain.append(line.left(line.indexOf('\n')).mid(12).toDouble() / 1000);
    }
    QTextStream out(stdout);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(1);
    out << "first frame, " << runs << " runs, platform " << environment.value(QStringLiteral("QT_QPA_PLATFORM"))
        << "\n  process start to first frame: median " << median(whole) << " ms, fastest "
        << *std::min_element(whole.begin(), whole.end()) << " ms"
        << "\n  main() to first frame:        median " << median(fromMain) << " ms, fastest "
        << *std::min_element(fromMain.begin(), fromMain.end()) << " ms\n";
    return 0;
}
