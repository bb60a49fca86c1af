#include "presentation/components/assistive_technology.h"

AssistiveTechnology::AssistiveTechnology(QObject *parent)
    : QObject(parent)
{
    QAccessible::installActivationObserver(this);
}

AssistiveTechnology::~AssistiveTechnology()
{
    QAccessible::removeActivationObserver(this);
}

bool AssistiveTechnology::active()
{
    return QAccessible::isActive();
}

void AssistiveTechnology::accessibilityActiveChanged(bool)
{
    Q_EMIT activeChanged();
}
