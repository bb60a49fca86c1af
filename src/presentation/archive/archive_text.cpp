#include "presentation/archive/archive_text.h"

#include "presentation/formatting/display_text.h"

#include <QLocale>

QString ArchiveText::deleteQuestion(const QString &title)
{
    return tr("Delete “%1”? Its title and messages are removed for good; what it cost stays in your spend.")
        .arg(title);
}

QString ArchiveText::indexing(int percent)
{
    return tr("Indexing chats… %1%").arg(percent);
}

QString ArchiveText::exporting(int percent)
{
    return tr("Exporting chats… %1%").arg(percent);
}

QString ArchiveText::fileSize(qint64 bytes)
{
    const QLocale &english = DisplayText::locale();
    if (bytes < 1024)
        return tr("%1 bytes").arg(bytes);
    if (bytes < 1024 * 1024)
        return tr("%1 KB").arg(english.toString(bytes / 1024.0, 'f', 0));
    return tr("%1 MB").arg(english.toString(bytes / (1024.0 * 1024.0), 'f', 1));
}

QString ArchiveText::compacted(qint64 before, qint64 after)
{
    return tr("Compacted from %1 to %2.").arg(fileSize(before), fileSize(after));
}

QString ArchiveText::exported(int chats, const QString &path)
{
    return chats == 1 ? tr("Exported 1 chat to %1.").arg(path)
                      : tr("Exported %1 chats to %2.").arg(chats).arg(path);
}

QString ArchiveText::exportFailed(const QString &path, const QString &why)
{
    return tr("Could not write %1: %2. Choose another place and try again.").arg(path, why);
}
