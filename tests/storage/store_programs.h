#pragma once

#include "infrastructure/storage/engine/model.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

/// How a child program of the storage tests ended and what it printed.
struct ProgramResult {
    /// -1 when the program crashed or did not finish in 30 seconds.
    int exitCode = -1;
    /// Its standard output followed by its standard error.
    QString out;
};

/// Runs @p program with @p arguments to its end.
[[nodiscard]] ProgramResult runProgram(const QString &program, const QStringList &arguments);

/// Runs "vantor-db @p command @p directory".
[[nodiscard]] ProgramResult runVantorDb(const QString &command, const QString &directory);

/// Starts the real program (the end-to-end host, offscreen, every model service at a closed
/// loopback port) with @p home as its home folder, so that its database is
/// @p home/Documents/vantor_data, and @p runtimeDir as its runtime folder.
[[nodiscard]] std::unique_ptr<QProcess> startApp(const QString &home, const QString &runtimeDir);

/// Waits up to @p timeoutMs for @p app to end; a program still running is killed (exitCode -1).
[[nodiscard]] ProgramResult finish(QProcess &app, int timeoutMs);

/// The application's model with @p extra more settings properties: a newer layout per step, for
/// upgrades and their backups.
[[nodiscard]] Model laterLayout(int extra);
