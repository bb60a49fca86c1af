#include "app_main.h"

#include "infrastructure/storage/objectbox_store.h"
#include "infrastructure/storage/secure_storage_service.h"
#include "presentation/theme/app_fonts.h"
#include "vantor_app.h"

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

QCoro::Task<> startApplication(QQmlApplicationEngine &engine, ProviderEndpoints endpoints)
{
    std::unique_ptr<ObjectBoxStore> store = co_await ObjectBoxStore::create();
    auto keys = std::make_unique<SecureStorageService>();
    // The root lives as long as the engine that shows it, which is the life of the process.
    new VantorApp(std::move(store), std::move(keys), std::move(endpoints), &engine);

    // The module `Vantor` lives in the resources under qrc:/Vantor/.
    engine.addImportPath(u"qrc:/"_s);
    engine.load(mainQmlUrl());
}
