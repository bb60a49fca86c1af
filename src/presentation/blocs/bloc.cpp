#include "presentation/blocs/bloc.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcBloc, "vantor.bloc")

BlocBase::BlocBase(QString name, QObject *parent)
    : QObject(parent)
    , _name(std::move(name))
{
}

void BlocBase::reportHandlerFailure(const char *eventName, const QString &what) const
{
    qCCritical(lcBloc).noquote() << _name + QLatin1String(": ") + QLatin1String(eventName)
                                        + QLatin1String(" failed: ") + what;
}
