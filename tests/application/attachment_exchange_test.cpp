// Files attached to prompts through the application layer: kept, sent with their prompt and
// again with the history, counted in the next request's cost, and never sent to a model that
// reads no images.
#include "bloc_world.h"

#include "application/history_rule.h"
#include "application/next_request_cost.h"
#include "core/pricing/image_tokens.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace vantor::test;
using namespace Qt::StringLiterals;

namespace {

struct AttachWorld : BlocWorld {
    std::uint64_t sessionId = 0;
    QString model;

    explicit AttachWorld(const QString &model)
        : model(model)
    {
        seedKey(u"openai"_s);
        sessionId = services().ledger.createSession(u"openai"_s, model);
    }

    /// The file @p name holding @p bytes, attached.
    AttachmentRecord attach(const QString &name, const QByteArray &bytes)
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("could not write the test file");
        file.close();
        const AttachmentIntake intake = runTask(services().attachments.attachFile(file.fileName()));
        if (!intake.record)
            qFatal("the test file was not attached");
        return *intake.record;
    }

    ExchangeResult send(const QString &prompt, const QList<AttachmentRecord> &attachments)
    {
        const OpenSessionRef chat = services().ledger.open(sessionId, 1);
        ExchangePlan plan{.sessionId = sessionId, .providerId = u"openai"_s, .model = model, .prompt = prompt,
                          .attachments = attachments, .conversation = HistoryRule::conversation(chat->messages)};
        const ExchangeListener listener{.alive = [] { return true; }, .started = [](const auto &, auto) {}, .text = [](const auto &) {}};
        return runTask(services().exchanges.run(std::move(plan), std::make_shared<ReplyReport>(), listener));
    }

    [[nodiscard]] QJsonArray sentMessages(int request) const
    {
        return QJsonDocument::fromJson(server.requests().at(request).body).object().value(u"messages"_s).toArray();
    }
};

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class AttachmentExchangeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The prompt is stored with its files and sent with them; the next request sends them again
    // as history, and its estimate counts the image by the service's rule and the text by length.
    void filesGoWithTheirPromptAndWithTheHistory()
    {
        AttachWorld world(u"gpt-4o"_s);
        const AttachmentRecord image = world.attach(u"shot.png"_s, png(640, 480));
        const AttachmentRecord log = world.attach(u"server.log"_s, "ERROR disk full\n");
        QVERIFY(image.isImage() && !log.isImage());
        QCOMPARE(world.attach(u"again.png"_s, png(640, 480)).file, image.file); // kept once
        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({u"A red square."_s})));
        world.server.enqueue(ScriptedReply::eventStream(openAiEvents({u"Yes."_s})));

        QCOMPARE(world.send(u"What is this?"_s, {image, log}).outcome, ExchangeResult::Outcome::stored);
        const QJsonArray first = world.sentMessages(0).at(0).toObject().value(u"content"_s).toArray();
        QCOMPARE(first.size(), 2);
        QVERIFY(first.at(0).toObject().value(u"text"_s).toString().startsWith(u"```server.log\nERROR disk full\n```"_s));
        const QString url = first.at(1).toObject().value(u"image_url"_s).toObject().value(u"url"_s).toString();
        QCOMPARE(url, u"data:image/png;base64,"_s + QString::fromLatin1(png(640, 480).toBase64()));

        const OpenSessionRef chat = world.services().ledger.open(world.sessionId, 2);
        QCOMPARE(chat->messages.at(0)->attachments, (QList<AttachmentRecord>{image, log}));
        // The prompt's own estimate holds what went with it.
        QVERIFY(*chat->messages.at(0)->estimatedTokens >= imageTokens(ProviderKind::openAiCompatible, 640, 480));

        const NextRequestCost without = NextRequestCost::of(OpenSession{}, u"Sure?"_s, world.services().ledger.priceBook(), {}, {});
        const NextRequestCost next = NextRequestCost::of(*chat, u"Sure?"_s, world.services().ledger.priceBook(), {}, {});
        QVERIFY(next.inputTokens - without.inputTokens >= 255 + 4); // 85 + 170 per tile, and the log

        QCOMPARE(world.send(u"Sure?"_s, {}).outcome, ExchangeResult::Outcome::stored);
        const QJsonArray again = world.sentMessages(1);
        QCOMPARE(again.size(), 3);
        QCOMPARE(again.at(0).toObject().value(u"content"_s).toArray().at(1).toObject().value(u"type"_s).toString(),
                 u"image_url"_s);
        QCOMPARE(again.at(2).toObject().value(u"content"_s).toString(), u"Sure?"_s);

        // Exported: Markdown links the files written beside it, JSON names them by their bytes.
        const QString folder = world.dir.filePath(u"export/chat-files"_s);
        QCOMPARE(world.services().archive.exportAttachments(world.sessionId, folder), 2);
        const QString markdown = QString::fromUtf8(
            world.services().archive.exportChat(world.sessionId, ArchiveService::Format::markdown, u"chat-files"_s));
        const QString imageName = image.file.left(8) + u"-shot.png"_s;
        QVERIFY2(markdown.contains(u"![shot.png](chat-files/"_s + imageName + u")"_s), qPrintable(markdown));
        QVERIFY(markdown.contains(u"[server.log](chat-files/"_s + log.file.left(8) + u"-server.log)"_s));
        QFile written(QDir(folder).filePath(imageName));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), png(640, 480));
        const QJsonObject json = QJsonDocument::fromJson(
            world.services().archive.exportChat(world.sessionId, ArchiveService::Format::json)).object();
        const QJsonObject named = json[u"messages"_s].toArray().at(0)[u"attachments"_s].toArray().at(0).toObject();
        QCOMPARE(named[u"name"_s].toString(), u"shot.png"_s);
        QCOMPARE(named[u"sha256"_s].toString(), image.file);
    }

    // Refused before anything is stored or sent: an image for a model that reads none, and a
    // file whose kept bytes are gone.
    void nothingIsSentThatCannotBeRead_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("damage"); // to the kept file: "", "removed", "cut short"
        QTest::addColumn<QString>("said");
        QTest::newRow("a model that reads no images") << u"gpt-3.5-turbo"_s << QString() << u"gpt-3.5-turbo reads no images"_s;
        QTest::newRow("a kept file gone") << u"gpt-4o"_s << u"removed"_s << u"shot.png is missing"_s;
        QTest::newRow("a kept file cut short") << u"gpt-4o"_s << u"cut short"_s << u"shot.png is missing"_s;
    }
    void nothingIsSentThatCannotBeRead()
    {
        QFETCH(QString, model);
        QFETCH(QString, damage);
        QFETCH(QString, said);
        AttachWorld world(model);
        const AttachmentRecord image = world.attach(u"shot.png"_s, png(32, 32));
        if (damage == u"removed")
            QVERIFY(QFile::remove(world.services().attachments.pathOf(image.file)));
        if (damage == u"cut short")
            QVERIFY(QFile::resize(world.services().attachments.pathOf(image.file), image.size / 2));

        const ExchangeResult result = world.send(u"What is this?"_s, {image});

        QCOMPARE(result.outcome, ExchangeResult::Outcome::attachmentsRefused);
        QVERIFY2(result.error.contains(said), qPrintable(result.error));
        QVERIFY(world.server.requests().isEmpty());
        QVERIFY(world.services().ledger.open(world.sessionId, 2)->messages.isEmpty());
    }

    // A compaction keeps the files of the drafts waiting to go, and removes those no message names.
    void compactionKeepsTheDraftsFiles()
    {
        AttachWorld world(u"gpt-4o"_s);
        const AttachmentRecord waiting = world.attach(u"waiting.png"_s, png(16, 16));
        const AttachmentRecord dropped = world.attach(u"dropped.txt"_s, "removed before sending");
        world.services().attachments.holdDrafts({waiting});

        world.services().archive.compact();

        QVERIFY(world.services().attachments.bytesOf(waiting.file));
        QVERIFY(!world.services().attachments.bytesOf(dropped.file));
        QVERIFY(!world.services().attachments.bytesOf(dropped.textFile));
    }
};

QTEST_GUILESS_MAIN(AttachmentExchangeTest)
#include "attachment_exchange_test.moc"
