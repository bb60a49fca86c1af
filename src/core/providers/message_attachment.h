#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

/// A file sent with a prompt, as a provider reads it: an image as its encoded bytes, any other
/// file (text, a PDF) as its text.
struct MessageAttachment {
    /// The file's name ("screenshot.png", "server.log").
    QString name;
    /// "image/png" or "image/jpeg" for an image; the file's own type otherwise.
    QString mimeType;
    /// An image's encoded bytes; empty for a file sent as text.
    QByteArray image;
    /// A text file's text or a PDF's extracted text; empty for an image.
    QString text;

    [[nodiscard]] bool isImage() const { return !image.isEmpty(); }

    friend bool operator==(const MessageAttachment &, const MessageAttachment &) = default;
};

/// Whether any of @p attachments is an image.
[[nodiscard]] bool hasImages(const QList<MessageAttachment> &attachments);

/// @p content as it is sent with the files of @p attachments that go as text: each file first, in
/// a Markdown fence that names it and that no run of backticks in the file can close, then the
/// text. Images are left to the provider, which sends them as parts of their own.
[[nodiscard]] QString withAttachedText(const QString &content, const QList<MessageAttachment> &attachments);
