#pragma once

#include <QAccessible>
#include <QObject>
#include <QtQml/qqmlregistration.h>

/// Whether assistive technology (a screen reader, voice control) is reading the application, for
/// QML as the singleton `AssistiveTechnology`: texts made only for it (a message's words as plain
/// text) are made only while it reads.
class AssistiveTechnology : public QObject, public QAccessible::ActivationObserver
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)

public:
    explicit AssistiveTechnology(QObject *parent = nullptr);
    ~AssistiveTechnology() override;

    [[nodiscard]] static bool active();

    void accessibilityActiveChanged(bool active) override;

Q_SIGNALS:
    void activeChanged();
};
