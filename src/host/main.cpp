#include "app_main.h"

#include <QGuiApplication>

// The `vantor` program: one window, all of it drawn by App. The platform services that App
// calls (the credential store, the database library, the URL opener) are linked at load time or
// come with the QGuiApplication, so they are in place before App's start-up runs. Closing the
// window quits. The model services are reached at the addresses set for the build.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    return runApplication();
}
