#pragma once

#include <QObject>

/**
 * @brief Lets the window's shortcuts through a read-only text that has the focus.
 *
 * Qt Quick's TextEdit claims every key combination while it has the focus, read-only or not: it
 * keeps the shortcut-override event accepted as it arrives. After a click into an answer (to
 * select from it), Ctrl+N, Ctrl+L, Ctrl+, and Ctrl+F would do nothing until the input was clicked.
 * A read-only text keeps only the combinations it uses, copy and select all.
 */
class ReadOnlyTextKeys : public QObject
{
    Q_OBJECT

public:
    /// Watches every object of the running application; once is enough.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
