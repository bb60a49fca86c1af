#pragma once

#include "core/attachments/attachment_record.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

/// The words of attachments, for QML as the singleton `AttachmentText`.
class AttachmentText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The button beside the input, and its tooltip.
    Q_PROPERTY(QString attach MEMBER attach CONSTANT)
    Q_PROPERTY(QString attachFiles MEMBER attachFiles CONSTANT)
    Q_PROPERTY(QString remove MEMBER remove CONSTANT)
    Q_PROPERTY(QString reading MEMBER reading CONSTANT)
    Q_PROPERTY(QString dropHere MEMBER dropHere CONSTANT)
    Q_PROPERTY(QString open MEMBER open CONSTANT)
    Q_PROPERTY(QString saveAs MEMBER saveAs CONSTANT)
    Q_PROPERTY(QString closeViewer MEMBER closeViewer CONSTANT)
    Q_PROPERTY(QString viewImage MEMBER viewImage CONSTANT)

public:
    using QObject::QObject;

    const QString attach = tr("Attach");
    const QString attachFiles = tr("Attach images or files (or paste, or drop them on the chat)");
    const QString remove = tr("Remove");
    const QString reading = tr("Reading…");
    const QString dropHere = tr("Drop to attach");
    const QString open = tr("Open");
    const QString saveAs = tr("Save as…");
    const QString closeViewer = tr("Close");
    const QString viewImage = tr("View image");

    /// Why @p name cannot be attached; @p detail is the system's reason where it gave one.
    [[nodiscard]] static QString refused(const QString &name, AttachmentProblem problem, const QString &detail);
    /// A model that reads no images was to be sent one.
    [[nodiscard]] static QString modelReadsNoImages(const QString &model);
    /// The chip's line under the name: "PNG · 1.2 MB · 1920×1080", "Text · 4 KB", "PDF · 210 KB".
    [[nodiscard]] static QString details(const AttachmentRecord &attachment);
    /// The name a pasted image is given.
    [[nodiscard]] static QString pastedImageName();
};
