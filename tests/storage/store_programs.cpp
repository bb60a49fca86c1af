/*
 * Runs the storage tests' child programs and builds models with extra properties. Short runs go
 * through runProgram(), which blocks until finish() has collected the result, while startApp()
 * returns a running process that the caller ends and may pass to finish() itself.
 */
#include "store_programs.h"

#include "core/providers/provider_catalog.h"
#include "infrastructure/storage/objectbox.g.h"

ProgramResult runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return finish(process, 30000);
}

ProgramResult runVantorDb(const QString &command, const QString &directory)
{
    return runProgram(QStringLiteral(VANTOR_DB_TOOL), {command, directory});
}

std::unique_ptr<QProcess> startApp(const QString &home, const QString &runtimeDir)
{
    auto app = std::make_unique<QProcess>();
    // Starts from the test's own environment, so that settings such as PATH stay in place.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Without these two the defaults below the new HOME apply, not the folders of the user running
    // the tests.
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    app->setProcessEnvironment(env);
    QStringList arguments;
    // Port 9 on the loopback: nothing answers, nothing leaves the machine.
    for (const ProviderInfo &info : providerCatalog())
        arguments << QStringLiteral("--provider-url") << info.id + QStringLiteral("=http://127.0.0.1:9");
    app->start(QStringLiteral(VANTOR_E2E_HOST), arguments);
    return app;
}

ProgramResult finish(QProcess &app, int timeoutMs)
{
    if (!app.waitForFinished(timeoutMs)) {
        app.kill();
        // Waits for the kill to take effect, so that the output read next is complete.
        app.waitForFinished(5000);
        return {-1, QString::fromUtf8(app.readAllStandardOutput() + app.readAllStandardError())};
    }
    return {app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1,
            QString::fromUtf8(app.readAllStandardOutput() + app.readAllStandardError())};
}

Model laterLayout(int extra)
{
    Model model = getObjectBoxModel();
    for (ModelEntity &entity : model.entities) {
        if (entity.name != QLatin1String("AppSettingsEntity"))
            continue;
        for (int i = 0; i < extra; ++i) {
            ModelProperty p;
            // The id follows the growing list: 12 properties and extra = 2 give ids 13 and 14,
            // named later0 and later1. The values depend only on i and the list size, so
            // laterLayout(2) contains all of laterLayout(1).
            p.idUid = {static_cast<std::uint32_t>(entity.properties.size() + 1),
                       8'140'000'000'000'000'000ULL + static_cast<std::uint64_t>(i)};
            p.name = QStringLiteral("later%1").arg(i);
            p.type = PropertyType::Long;
            entity.properties.push_back(p);
        }
    }
    return model;
}
