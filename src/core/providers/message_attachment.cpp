#include "core/providers/message_attachment.h"

#include <algorithm>

namespace {

/// The longest run of backticks at the start of a line in @p text.
qsizetype longestFenceIn(const QString &text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    bool lineStart = true;
    for (const QChar c : text) {
        if (c == u'`' && (lineStart || run > 0)) {
            ++run;
            longest = std::max(longest, run);
            lineStart = false;
            continue;
        }
        run = 0;
        lineStart = c == u'\n' || (lineStart && (c == u' ' || c == u'\t'));
    }
    return longest;
}

} // namespace

bool hasImages(const QList<MessageAttachment> &attachments)
{
    return std::any_of(attachments.begin(), attachments.end(), [](const MessageAttachment &file) { return file.isImage(); });
}

QString withAttachedText(const QString &content, const QList<MessageAttachment> &attachments)
{
    QString sent;
    for (const MessageAttachment &file : attachments) {
        if (file.isImage())
            continue;
        const QString fence(std::max<qsizetype>(3, longestFenceIn(file.text) + 1), u'`');
        sent += fence + file.name + u'\n' + file.text;
        if (!file.text.endsWith(u'\n'))
            sent += u'\n';
        sent += fence + QStringLiteral("\n\n");
    }
    if (sent.isEmpty())
        return content;
    return sent + content;
}
