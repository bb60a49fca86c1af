#pragma once

#include <QUrl>

class QQmlApplicationEngine;

/// The address of the root QML file: the window and its page stack.
[[nodiscard]] QUrl mainQmlUrl();

/// Readies the running QGuiApplication for the screens: names the application, selects the
/// Material style and installs the bundled typefaces. Call once, before startApplication.
void prepareApplication();

/**
 * @brief The application's start-up: everything the screens need is made here, then the root
 * window is loaded into @p engine and shown.
 *
 * The program calls it once its platform services are in place: the QGuiApplication (through
 * which the URL opener works), the credential store's and the database's libraries (linked at
 * load time). The store and the key service are opened here, ahead of the root.
 */
void startApplication(QQmlApplicationEngine &engine);
