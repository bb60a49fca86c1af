#include "core/attachments/attachment_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString AttachmentList::toJson(const QList<AttachmentRecord> &attachments)
{
    if (attachments.isEmpty())
        return {};
    QJsonArray list;
    for (const AttachmentRecord &a : attachments) {
        QJsonObject o{{QStringLiteral("name"), a.name},
                      {QStringLiteral("type"), a.mimeType},
                      {QStringLiteral("size"), a.size},
                      {QStringLiteral("file"), a.file}};
        if (!a.textFile.isEmpty()) {
            o.insert(QStringLiteral("text"), a.textFile);
            o.insert(QStringLiteral("textLength"), a.textLength);
        }
        if (a.width > 0) {
            o.insert(QStringLiteral("width"), a.width);
            o.insert(QStringLiteral("height"), a.height);
        }
        list.append(o);
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

QList<AttachmentRecord> AttachmentList::fromJson(const QString &json)
{
    QList<AttachmentRecord> attachments;
    if (json.isEmpty())
        return attachments;
    const QJsonArray list = QJsonDocument::fromJson(json.toUtf8()).array();
    for (const QJsonValue &entry : list) {
        const QJsonObject o = entry.toObject();
        AttachmentRecord a{.name = o.value(QStringLiteral("name")).toString(),
                           .mimeType = o.value(QStringLiteral("type")).toString(),
                           .size = o.value(QStringLiteral("size")).toInteger(),
                           .file = o.value(QStringLiteral("file")).toString(),
                           .textFile = o.value(QStringLiteral("text")).toString(),
                           .textLength = o.value(QStringLiteral("textLength")).toInteger(),
                           .width = o.value(QStringLiteral("width")).toInt(),
                           .height = o.value(QStringLiteral("height")).toInt()};
        if (a.file.isEmpty())
            continue;
        attachments.append(std::move(a));
    }
    return attachments;
}
