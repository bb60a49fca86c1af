#include "presentation/components/button_press_action.h"

#include <QAccessible>
#include <QObject>
#include <QVariant>

#include <utility>

namespace {

constexpr char hookedProperty[] = "_vantorPressHooked";

/// Carries out the Press action of the button it is a child of.
class ButtonPresser : public QObject
{
    Q_OBJECT

public:
    explicit ButtonPresser(QObject *button)
        : QObject(button)
        , _button(button)
    {
    }

public Q_SLOTS:
    void press()
    {
        if (!_button->property("enabled").toBool())
            return;
        if (auto *action = _button->property("action").value<QObject *>()) {
            QMetaObject::invokeMethod(action, "trigger");
            return;
        }
        if (_button->property("checkable").toBool()) {
            QMetaObject::invokeMethod(_button, "toggle");
            QMetaObject::invokeMethod(_button, "toggled");
        }
        QMetaObject::invokeMethod(_button, "clicked");
    }

private:
    QObject *_button;
};

/// The button's attached `Accessible` object, which the controls make when accessibility is on.
QObject *accessibleAttached(QObject *item)
{
    for (QObject *child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    }
    return nullptr;
}

/// Consulted for each object (and each of its classes) when assistive technology first asks
/// about it; it makes no interface of its own, so Qt Quick's is made as before.
QAccessibleInterface *hookButtons(const QString &className, QObject *object)
{
    if (!object || className != QLatin1String(object->metaObject()->className())
        || !object->inherits("QQuickAbstractButton") || object->property(hookedProperty).toBool())
        return nullptr;
    if (QObject *attached = accessibleAttached(object)) {
        object->setProperty(hookedProperty, true);
        QObject::connect(attached, SIGNAL(pressAction()), new ButtonPresser(object), SLOT(press()));
    }
    return nullptr;
}

} // namespace

void ButtonPressAction::install()
{
    static bool installed = false;
    if (std::exchange(installed, true))
        return;
    QAccessible::installFactory(hookButtons);
}

#include "button_press_action.moc"
