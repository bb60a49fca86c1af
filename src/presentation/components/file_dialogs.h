#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

/// Whether the save dialogs can be shown, for QML as the singleton `FileDialogs`. Qt draws its
/// own file dialog (where the desktop offers none) from QML modules of its own; when one of them
/// is missing, opening the dialog ends the program. Every screen asks here before it opens one,
/// and shows the reason instead.
class FileDialogs : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    /// Empty when a file dialog can be opened; else what is missing, said for the user. Found
    /// out once, by loading Qt's own dialog (the modules it imports) in this engine.
    [[nodiscard]] Q_INVOKABLE QString unavailable();

private:
    std::optional<QString> _problem;
};
