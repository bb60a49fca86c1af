#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <utility>

/// The resident memory of process @p pid ("self" for this one) in MiB, from /proc/PID/status:
/// all of it (VmRSS), and its anonymous part (RssAnon: the heap, without file-backed pages such
/// as the store's map).
inline std::pair<double, double> residentMiB(const QString &pid = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/") + pid + QStringLiteral("/status"));
    double rss = 0, anon = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            const auto kib = [&] { return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble() / 1024; };
            if (line.startsWith("VmRSS:"))
                rss = kib();
            else if (line.startsWith("RssAnon:"))
                anon = kib();
        }
    }
    return {rss, anon};
}

/// The peak resident memory of this process so far in MiB (VmHWM of /proc/self/status).
inline double peakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}
