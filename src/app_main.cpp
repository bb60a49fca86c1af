#include "app_main.h"

#include "presentation/theme/app_fonts.h"

#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

using namespace Qt::StringLiterals;

QUrl mainQmlUrl()
{
    return QUrl(u"qrc:/Vantor/Main.qml"_s);
}

void prepareApplication()
{
    QGuiApplication::setApplicationName(u"Vantor"_s);
    QGuiApplication::setApplicationVersion(QStringLiteral(VANTOR_VERSION));
    QGuiApplication::setDesktopFileName(u"vantor"_s);
    QGuiApplication::setWindowIcon(QIcon(u":/assets/icons/vantor.svg"_s));
    QQuickStyle::setStyle(u"Material"_s);
    AppFonts::install();
}

void startApplication(QQmlApplicationEngine &engine)
{
    // The module `Vantor` lives in the resources under qrc:/Vantor/.
    engine.addImportPath(u"qrc:/"_s);
    engine.load(mainQmlUrl());
}
