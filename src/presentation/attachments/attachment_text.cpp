#include "presentation/attachments/attachment_text.h"

#include "presentation/archive/archive_text.h"

#include <QLocale>

QString AttachmentText::refused(const QString &name, AttachmentProblem problem, const QString &detail)
{
    switch (problem) {
    case AttachmentProblem::none:
        break;
    case AttachmentProblem::unreadable:
        return tr("%1 could not be read: %2").arg(name, detail);
    case AttachmentProblem::empty:
        return tr("%1 is empty: nothing to attach").arg(name);
    case AttachmentProblem::tooLarge:
        return tr("%1 is too large to attach (over 64 MB, or more pixels than can be read)").arg(name);
    case AttachmentProblem::notSupported:
        return tr("%1 is neither an image, a PDF nor text: it cannot be attached").arg(name);
    case AttachmentProblem::damagedImage:
        return tr("%1 is not an image that can be read: it may be damaged").arg(name);
    case AttachmentProblem::damagedPdf:
        return tr("%1 is a PDF that cannot be opened: it may be damaged or locked").arg(name);
    case AttachmentProblem::pdfWithoutText:
        return tr("%1 holds no text (a scan?): attach its pages as images instead").arg(name);
    case AttachmentProblem::textTooLong:
        return tr("%1 is longer than 400,000 characters, more than a model reads at once: attach a part of it")
            .arg(name);
    case AttachmentProblem::notKept:
        return tr("%1 could not be kept: %2").arg(name, detail);
    }
    return {};
}

QString AttachmentText::modelReadsNoImages(const QString &model)
{
    return tr("%1 reads no images: remove the image, or ask in a chat with a model that reads them").arg(model);
}

QString AttachmentText::details(const AttachmentRecord &attachment)
{
    const QString size = ArchiveText::fileSize(attachment.size);
    if (attachment.isImage()) {
        const QString kind = attachment.mimeType == QLatin1String("image/png") ? QStringLiteral("PNG") : QStringLiteral("JPEG");
        return QStringLiteral("%1 \u00b7 %2 \u00b7 %3\u00d7%4").arg(kind, size).arg(attachment.width).arg(attachment.height);
    }
    if (attachment.mimeType == QLatin1String("application/pdf"))
        return QStringLiteral("PDF \u00b7 %1").arg(size);
    return tr("Text \u00b7 %1").arg(size);
}

QString AttachmentText::pastedImageName()
{
    return tr("Pasted image.png");
}
