#include "app_main.h"

#include "presentation/formatting/display_text.h"

#include "config/build_config.h"
#include "infrastructure/desktop/single_instance.h"
#include "infrastructure/storage/objectbox_store.h"
#include "infrastructure/storage/secure_storage_service.h"
#include "presentation/components/button_press_action.h"
#include "presentation/components/read_only_text_keys.h"
#include "presentation/theme/app_fonts.h"
#include "vantor_app.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTranslator>
#include <QIcon>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

// How long start-up took, for a person asking why a start is slow (and for the test of the
// installed package): QT_LOGGING_RULES="vantor.start.info=true".
Q_LOGGING_CATEGORY(lcStart, "vantor.start", QtWarningMsg)

namespace {

/// Whether the machine has a GPU to draw with: a DRM render node the program may open.
bool hasGpuRenderNode()
{
    const QDir dri(u"/dev/dri"_s);
    const QStringList nodes = dri.entryList({u"renderD*"_s}, QDir::System);
    return std::any_of(nodes.cbegin(), nodes.cend(),
                       [&dri](const QString &node) { return QFileInfo(dri.filePath(node)).isReadable(); });
}

/// Notes on the start log when @p window has drawn its first frame, once.
void logFirstFrame(QQuickWindow *window, const QElapsedTimer &since)
{
    // frameSwapped comes from the render thread where there is one.
    auto seen = std::make_shared<std::atomic_bool>(false);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [seen, since] {
        if (!seen->exchange(true))
            qCInfo(lcStart, "first frame shown, %lld ms after start-up began", static_cast<long long>(since.elapsed()));
    }, Qt::DirectConnection);
}

} // namespace

QUrl mainQmlUrl()
{
    return QUrl(u"qrc:/Vantor/Main.qml"_s);
}

bool installLanguage(const QLocale &locale)
{
    static QTranslator *installed = nullptr;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, u"vantor"_s, u"_"_s, u":/i18n"_s))
        return false;
    if (installed)
        QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
    DisplayText::setLocale(locale);
    return true;
}

void prepareApplication()
{
#ifdef __GLIBC__
    // A long answer passes through strings of tens of megabytes. glibc gives such a block pages of
    // its own, but raises that threshold each time one is freed, after which blocks of that size
    // come from the heap and its freed room stays with the process. A fixed threshold keeps each
    // block of a mebibyte or more in its own pages: given back when freed, grown in place.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
    QGuiApplication::setApplicationName(u"Vantor"_s);
    QGuiApplication::setApplicationVersion(QStringLiteral(VANTOR_VERSION));
    QGuiApplication::setDesktopFileName(u"app.vantor.Vantor"_s);
    QGuiApplication::setWindowIcon(QIcon(u":/assets/icons/vantor.svg"_s));
    QQuickStyle::setStyle(u"Material"_s);
    // Without a GPU (no render node, as in many virtual machines, containers and remote
    // desktops), OpenGL is Mesa's llvmpipe drawing on the processor: Qt Quick's own software
    // renderer draws only what changed, costs less per frame, and leaves LLVM unloaded (64 MiB).
    // A renderer the user chose through Qt's variables stands.
    const bool drawnInSoftware = QGuiApplication::platformName() == u"offscreen"_s
        || QQuickWindow::graphicsApi() == QSGRendererInterface::Software;
    if (!drawnInSoftware && !qEnvironmentVariableIsSet("QT_QUICK_BACKEND") && !qEnvironmentVariableIsSet("QSG_RHI_BACKEND")
        && !hasGpuRenderNode()) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        qCInfo(lcStart, "drawn by Qt Quick's software renderer: this machine has no GPU render node");
    } else if (!drawnInSoftware) {
        // Text drawn from the glyphs the desktop's font engine makes, hinted as the rest of the
        // desktop's text. The default (distance fields) suits text that scales or turns, which
        // nothing here does, and it costs twice as much per frame where OpenGL is drawn in
        // software. Not in software: there the font engine's glyphs cost more than the default.
        QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    }
    AppFonts::install();
    ReadOnlyTextKeys::install();
    ButtonPressAction::install();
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

int runApplication(ProviderEndpoints endpoints)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    // One copy per database: two would each send the model a history without the other's
    // messages and undo each other's changes. A later copy brings the first one forward; while
    // vantor-db rewrites the database, a start is refused.
    std::optional<SingleInstance> instance;
    try {
        instance.emplace(ObjectBoxStore::defaultDirectory());
    } catch (const std::exception &) {
        // No documents folder: opening the store reports it below.
    }
    if (instance) {
        switch (instance->claim()) {
        case SingleInstance::Claim::first: break;
        case SingleInstance::Claim::forward:
            std::fprintf(stdout, "Vantor is already running; its window was brought forward.\n");
            return EXIT_SUCCESS;
        case SingleInstance::Claim::refused:
            std::fprintf(stderr, "%s\n", qUtf8Printable(instance->errorText()));
            return EXIT_FAILURE;
        case SingleInstance::Claim::failed:
            std::fprintf(stderr, "Vantor could not check for a running copy: %s\n", qUtf8Printable(instance->errorText()));
            return EXIT_FAILURE;
        }
    }

    installLanguage(QLocale::system());
    prepareApplication();
    QQmlApplicationEngine engine;
    if (instance) {
        QObject::connect(&*instance, &SingleInstance::activationRequested, &engine, [&engine] {
            for (QObject *root : engine.rootObjects()) {
                if (auto *window = qobject_cast<QWindow *>(root)) {
                    window->showNormal();
                    window->raise();
                    window->requestActivate();
                }
            }
        });
    }

    // Start-up waits for the store; it runs inside the event loop so that a failure can end it.
    QTimer::singleShot(0, &engine, [&engine, endpoints = std::move(endpoints), sinceStart]() mutable {
        [](QQmlApplicationEngine &e, ProviderEndpoints at, QElapsedTimer since) -> QCoro::Task<> {
            try {
                co_await startApplication(e, std::move(at));
                // A QML file that failed to load (a module missing, say) leaves no window; the
                // engine has printed why.
                if (e.rootObjects().isEmpty()) {
                    QCoreApplication::exit(EXIT_FAILURE);
                    co_return;
                }
                if (auto *window = qobject_cast<QQuickWindow *>(e.rootObjects().constFirst()))
                    logFirstFrame(window, since);
            } catch (const std::exception &failure) {
                std::fprintf(stderr, "Vantor could not start: %s\n", failure.what());
                QCoreApplication::exit(EXIT_FAILURE);
            }
        }(engine, std::move(endpoints), sinceStart);
    });
    return QGuiApplication::exec();
}
