#pragma once

#include <QStringList>
#include <QtGlobal>

namespace vantor::test {

/// Every warning, critical or fatal message since the last `clear`, so that a QML error fails
/// the test that caused it instead of scrolling by. Messages are still printed as usual.
class ProblemLog
{
public:
    static void install()
    {
        previous() = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
                problems().append(message);
            previous()(type, context, message);
        });
    }
    static void clear() { problems().clear(); }
    [[nodiscard]] static bool isEmpty() { return problems().isEmpty(); }
    [[nodiscard]] static QString text() { return problems().join(QLatin1Char('\n')); }

private:
    static QStringList &problems()
    {
        static QStringList list;
        return list;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
};

} // namespace vantor::test
