#include "app_main.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

// The `vantor` program: one window, all of it drawn by App. The platform services that App
// calls (the credential store, the database library, the URL opener) are linked at load time or
// come with the QGuiApplication, so they are in place before App's start-up runs. Closing the
// window quits.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    prepareApplication();
    QQmlApplicationEngine engine;

    // Start-up waits for the store; it runs inside the event loop so that a failure can end it.
    QTimer::singleShot(0, &app, [&engine] {
        [](QQmlApplicationEngine &e) -> QCoro::Task<> {
            try {
                co_await startApplication(e);
                if (e.rootObjects().isEmpty())
                    QCoreApplication::exit(EXIT_FAILURE);
            } catch (const std::exception &failure) {
                std::fprintf(stderr, "Vantor could not start: %s\n", failure.what());
                QCoreApplication::exit(EXIT_FAILURE);
            }
        }(engine);
    });
    return QGuiApplication::exec();
}
