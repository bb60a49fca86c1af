#include "presentation/components/read_only_text_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>

void ReadOnlyTextKeys::install()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->findChild<ReadOnlyTextKeys *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new ReadOnlyTextKeys(app));
}

bool ReadOnlyTextKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride || !watched->inherits("QQuickTextEdit")
        || !watched->property("readOnly").toBool())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll))
        return false;
    // Not taken: the key goes on to the shortcuts.
    key->ignore();
    return true;
}
