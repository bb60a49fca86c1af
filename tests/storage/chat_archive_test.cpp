#include "store_programs.h"

#include "infrastructure/storage/attachment_files.h"
#include "infrastructure/storage/chat_archive.h"
#include "core/utils/month_window.h"
#include "infrastructure/storage/usage_totals.h"
#include "infrastructure/storage/engine/database_copy.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

namespace {

const QString secret = QStringLiteral("zebra-orchid-%1").arg(4711);

const QString richAnswer = QStringLiteral("Here:\n\n```cpp\nint main() { return 0; }\n```\n\n"
                                          "| Modell | Preis |\n|---|---|\n| größe | 5 € |\n\nnaïve café 日本語 🙂");

QByteArray dataFile(const QString &dir)
{
    QFile file(dir + QStringLiteral("/data.mdb"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

/// Deleting a chat for good and taking chats out to files.
class ChatArchiveTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;

    Store open() const { return Store::open(_dir->path(), getObjectBoxModel()); }

    /// A chat of a prompt and a priced answer, both holding @p text.
    static std::uint64_t storeChat(const Store &store, const QString &title, const QString &text)
    {
        ChatSessionEntity session(QStringLiteral("gpt-4o"), QStringLiteral("openai"), title);
        session.messages.add(std::make_shared<ChatMessageEntity>(text, QStringLiteral("user"), currentDateTime(), 7, 0.25));
        auto answer = std::make_shared<ChatMessageEntity>(text + QStringLiteral(" answered"), QStringLiteral("assistant"),
                                                          currentDateTime(), 11, 0.5);
        answer->inputTokens = 120;
        answer->outputTokens = 30;
        answer->cost = 0.75;
        answer->priceEntry = QStringLiteral("gpt-4o@2026-01");
        session.messages.add(answer);
        return store.box<ChatSessionEntity>().put(session);
    }

    /// A chat whose prompt carries @p files (kept in the store's attachment folder first).
    static std::uint64_t storeChatWith(const Store &store, const QList<QByteArray> &files)
    {
        const AttachmentFiles kept(store.directory());
        QList<AttachmentRecord> records;
        for (const QByteArray &bytes : files)
            records.append(AttachmentRecord{.name = QStringLiteral("notes.txt"), .mimeType = QStringLiteral("text/plain"),
                                            .size = bytes.size(), .file = kept.put(bytes), .textFile = kept.put(bytes),
                                            .textLength = bytes.size()});
        ChatSessionEntity session(QStringLiteral("gpt-4o"), QStringLiteral("openai"), QStringLiteral("with files"));
        auto prompt = std::make_shared<ChatMessageEntity>(QStringLiteral("see"), QStringLiteral("user"));
        prompt->attachments = AttachmentList::toJson(records);
        session.messages.add(prompt);
        return store.box<ChatSessionEntity>().put(session);
    }

private Q_SLOTS:
    void init() { _dir = std::make_unique<QTemporaryDir>(); }

    // A file attached in two chats is kept once; a backup and its restore carry the files; a
    // deleted chat's files leave the disk at the next compaction, those another chat names stay.
    void attachmentsGoWithBackupsAndLeaveWithTheirChat()
    {
        const QByteArray shared = "shared attachment bytes";
        const QByteArray doomedBytes = secret.toUtf8() + " attached";
        std::uint64_t doomed = 0;
        {
            const Store store = open();
            storeChatWith(store, {shared});
            doomed = storeChatWith(store, {shared, doomedBytes});
        }
        const AttachmentFiles files(_dir->path());
        QCOMPARE(QDir(files.folder()).entryList(QDir::Files).size(), 2); // the shared file once
        QVERIFY(!dataFile(_dir->path()).contains(doomedBytes)); // bytes live beside the database

        QTemporaryDir backupParent;
        const QString backup = backupParent.filePath(QStringLiteral("backup"));
        const ProgramResult backedUp =
            runProgram(QStringLiteral(VANTOR_DB_TOOL), {QStringLiteral("backup"), backup, _dir->path()});
        QVERIFY2(backedUp.exitCode == 0, qPrintable(backedUp.out));
        QTemporaryDir restoredDir;
        const ProgramResult restored =
            runProgram(QStringLiteral(VANTOR_DB_TOOL), {QStringLiteral("restore"), backup, restoredDir.path()});
        QVERIFY2(restored.exitCode == 0, qPrintable(restored.out));
        const AttachmentFiles restoredFiles(restoredDir.path());
        QCOMPARE(restoredFiles.read(AttachmentFiles::nameOf(doomedBytes)), std::optional<QByteArray>(doomedBytes));
        QCOMPARE(restoredFiles.read(AttachmentFiles::nameOf(shared)), std::optional<QByteArray>(shared));

        {
            const Store store = open();
            QVERIFY(ChatArchive::deleteSession(store, doomed));
            QVERIFY(store.box<ChatSessionEntity>().get(doomed)->messages.at(0)->attachments.isEmpty());
        }
        const ProgramResult compact = runVantorDb(QStringLiteral("compact"), _dir->path());
        QVERIFY2(compact.exitCode == 0, qPrintable(compact.out));
        QVERIFY(!files.read(AttachmentFiles::nameOf(doomedBytes)));
        QVERIFY(!QFile::exists(files.pathOf(AttachmentFiles::nameOf(doomedBytes))));
        QCOMPARE(files.read(AttachmentFiles::nameOf(shared)), std::optional<QByteArray>(shared));
        QVERIFY(!dataFile(_dir->path()).contains(secret.toUtf8()));
    }

    void deleteKeepsSpendAndLeavesNoText()
    {
        std::uint64_t doomed = 0;
        const MonthWindow month = MonthWindow::containing(QDateTime::currentDateTime());
        {
            const Store store = open();
            storeChat(store, QStringLiteral("kept"), QStringLiteral("kept text"));
            doomed = storeChat(store, secret + QStringLiteral(" title"), secret);
            const auto before = store.box<ChatSessionEntity>().get(doomed);
            const auto spentBy = [&](std::uint64_t sessionId) {
                std::pair<std::int64_t, double> spent;
                UsageTotals::forEach(store, [&](const UsageTotalEntity &t) {
                    if (t.sessionId == sessionId && month.contains(t.lastMessageMs)) {
                        spent.first += t.messages;
                        spent.second += t.cost;
                    }
                });
                return spent;
            };
            const auto spent = spentBy(before->id);
            QVERIFY(spent.first > 0);

            QVERIFY(ChatArchive::deleteSession(store, doomed));
            QVERIFY(!ChatArchive::deleteSession(store, doomed)); // already deleted
            QVERIFY(!ChatArchive::deleteSession(store, 999));

            const auto after = store.box<ChatSessionEntity>().get(doomed);
            QVERIFY(after->deletedAt);
            QVERIFY(after->title.isEmpty());
            QCOMPARE(spentBy(after->id), spent);
            const auto answer = after->messages.at(1);
            QVERIFY(answer->content.isEmpty());
            QCOMPARE(answer->cost, std::optional<double>(0.75));
            QCOMPARE(answer->inputTokens, std::optional<std::int64_t>(120));
            QCOMPARE(answer->priceEntry, QStringLiteral("gpt-4o@2026-01"));
            QCOMPARE(answer->estimatedTokens, std::optional<std::int64_t>(11));
        }

        const ProgramResult dump = runVantorDb(QStringLiteral("dump"), _dir->path());
        QCOMPARE(dump.exitCode, 0);
        QVERIFY(!dump.out.contains(secret));
        QVERIFY(dump.out.contains(QStringLiteral("kept text")));
        const ProgramResult exported = runVantorDb(QStringLiteral("export"), _dir->path());
        QCOMPARE(exported.exitCode, 0);
        QCOMPARE(exported.out.count(QLatin1Char('\n')), 1); // the kept chat only

        const ProgramResult compact = runVantorDb(QStringLiteral("compact"), _dir->path());
        QVERIFY2(compact.exitCode == 0, qPrintable(compact.out));
        QVERIFY(!dataFile(_dir->path()).contains(secret.toUtf8()));
        QCOMPARE(runVantorDb(QStringLiteral("check"), _dir->path()).exitCode, 0);
    }

    // The backup made before an upgrade holds the chat as it was: deleting it deletes it there
    // too, compaction takes its bytes out of every file, and the backup keeps its older layout.
    void deletedChatLeavesTheUpgradeBackups()
    {
        const QString dir = _dir->path();
        std::uint64_t doomed = 0;
        {
            const Store older = open();
            storeChat(older, QStringLiteral("kept"), QStringLiteral("kept text"));
            doomed = storeChat(older, secret + QStringLiteral(" title"), secret);
        }
        Store::Options upgrade;
        upgrade.backupBeforeUpgrade = true;
        const Store store = Store::open(dir, laterLayout(1), upgrade);
        const QStringList backups = DatabaseCopy::upgradeBackups(dir);
        QCOMPARE(backups.size(), 1);
        QVERIFY(dataFile(backups[0]).contains(secret.toUtf8()));

        QVERIFY(ChatArchive::deleteSession(store, doomed));
        const ProgramResult dump = runVantorDb(QStringLiteral("dump"), backups[0]);
        QVERIFY2(dump.exitCode == 0 && !dump.out.contains(secret) && dump.out.contains(QStringLiteral("kept text")),
                 qPrintable(dump.out));

        (void)store.engine().compact();
        QVERIFY(!dataFile(dir).contains(secret.toUtf8()));
        QVERIFY(!dataFile(backups[0]).contains(secret.toUtf8()));
        QVERIFY(dataFile(backups[0]).contains("kept text"));
        // The version that wrote the backup reads it as before: its model, and the chat deleted.
        Store::Options readOnly;
        readOnly.readOnly = true;
        const Store backup = Store::open(backups[0], getObjectBoxModel(), readOnly);
        const auto deleted = backup.box<ChatSessionEntity>().get(doomed);
        QVERIFY(deleted->deletedAt && deleted->title.isEmpty());
        QCOMPARE(deleted->messages.at(1)->cost, std::optional<double>(0.75));
        QCOMPARE(runVantorDb(QStringLiteral("check"), backups[0]).exitCode, 0);
    }

    // Settings compacts the database the program has open: the store goes on with the new file.
    void compactingAnOpenStoreGoesOn()
    {
        const Store store = open();
        const std::uint64_t doomed = storeChat(store, QStringLiteral("t"), secret.repeated(2000));
        storeChat(store, QStringLiteral("kept"), QStringLiteral("kept text"));
        QVERIFY(ChatArchive::deleteSession(store, doomed));

        const auto [before, after] = store.engine().compact();
        QVERIFY2(after < before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
        QCOMPARE(after, DatabaseCopy::dataFileSize(_dir->path()));
        QVERIFY(!dataFile(_dir->path()).contains(secret.toUtf8()));

        const std::uint64_t added = storeChat(store, QStringLiteral("after"), QStringLiteral("new text"));
        QCOMPARE(store.box<ChatSessionEntity>().getAll().size(), std::size_t(3));
        QCOMPARE(store.box<ChatSessionEntity>().get(added)->messages.at(0)->content, QStringLiteral("new text"));
        QVERIFY(added > doomed);
    }

    void exportsReadBackAsStored()
    {
        const Store store = open();
        const std::uint64_t id = storeChat(store, QStringLiteral("Ünïcode ✓"), richAnswer);
        const auto session = store.box<ChatSessionEntity>().get(id);

        const QJsonObject json = QJsonDocument::fromJson(QJsonDocument(ChatArchive::json(*session)).toJson()).object();
        QCOMPARE(json.value(QStringLiteral("title")).toString(), session->title);
        QCOMPARE(json.value(QStringLiteral("selectedModel")).toString(), QStringLiteral("gpt-4o"));
        const QJsonArray messages = json.value(QStringLiteral("messages")).toArray();
        QCOMPARE(messages.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const auto &m = *session->messages.at(static_cast<std::size_t>(i));
            const QJsonObject o = messages[i].toObject();
            QCOMPARE(o.value(QStringLiteral("content")).toString(), m.content);
            QCOMPARE(o.value(QStringLiteral("role")).toString(), m.role);
            QCOMPARE(o.value(QStringLiteral("estimatedCost")).toDouble(), *m.estimatedCost);
            QCOMPARE(QDateTime::fromString(o.value(QStringLiteral("timestamp")).toString(), Qt::ISODateWithMs)
                         .toMSecsSinceEpoch(),
                     toEpochMilliseconds(m.timestamp));
            QCOMPARE(o.contains(QStringLiteral("cost")), m.cost.has_value());
        }
        QCOMPARE(messages[1].toObject().value(QStringLiteral("inputTokens")).toInt(), 120);

        // Markdown: the title, provider and model, then each message's text exactly as stored.
        const QString markdown = ChatArchive::markdown(*session);
        QVERIFY(markdown.startsWith(QStringLiteral("# Ünïcode ✓\n")));
        QVERIFY(markdown.contains(QStringLiteral("Provider: OpenAI")));
        QVERIFY(markdown.contains(QStringLiteral("Model: gpt-4o")));
        static const QRegularExpression heading(
            QStringLiteral("\n---\n\n\\*\\*(User|Assistant)\\*\\* · \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\n\n"));
        QStringList parts = markdown.split(heading);
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts[1].chopped(1), session->messages.at(0)->content);
        QCOMPARE(parts[2].chopped(1), session->messages.at(1)->content);

        QByteArray lines;
        ChatArchive::forEachJsonLine(store, [&](const QByteArray &line) { lines += line; });
        QCOMPARE(lines, ChatArchive::jsonLine(*session));
        QCOMPARE(lines.count('\n'), 1);
    }

    // A chat's own headings never meet an answer's: the export's structure is rules and bold
    // author lines, its title one line of text, and an answer stopped inside a code block is
    // closed before the next message.
    void markdownExportKeepsItsStructureApart()
    {
        ChatSessionEntity session(QStringLiteral("gpt-4o"), QStringLiteral("gemini"),
                                  QStringLiteral("A *long*\ntitle # on two lines"), currentDateTime());
        const auto message = [&session](const QString &text, const QString &role) {
            session.messages.add(std::make_shared<ChatMessageEntity>(text, role, currentDateTime(), 0, 0.0));
        };
        message(QStringLiteral("## Plan\n\nFirst"), QStringLiteral("user"));
        message(QStringLiteral("Here:\n\n````python\nprint('```')\n"), QStringLiteral("assistant"));
        message(QStringLiteral("Thanks"), QStringLiteral("user"));

        const QString markdown = ChatArchive::markdown(session);
        QVERIFY2(markdown.startsWith(QStringLiteral("# A \\*long\\* title \\# on two lines\n\nProvider: Google Gemini  \n")),
                 qPrintable(markdown));
        QCOMPARE(markdown.count(QRegularExpression(QStringLiteral("^#{1,6} "), QRegularExpression::MultilineOption)), 2);
        QVERIFY(markdown.contains(QStringLiteral("print('```')\n\n````\n\n---\n\n**User**")));
        QCOMPARE(markdown.count(QStringLiteral("\n---\n")), 3);
    }

    // Dollar amounts leave with their own decimal digits, not the noise of the double they were
    // added up in; both writers agree.
    void costsAreWrittenAsTheirDecimal()
    {
        ChatSessionEntity session(QStringLiteral("gpt-4.1"), QStringLiteral("openai"), QStringLiteral("t"), currentDateTime());
        const double noisy = 1000 / 1e6 * 2.0 + 300 / 1e6 * 8.0; // 0.004399999999999999
        auto answer = std::make_shared<ChatMessageEntity>(QStringLiteral("a"), QStringLiteral("assistant"),
                                                          currentDateTime(), 300, 0.1 + 0.2);
        answer->cost = noisy;
        session.messages.add(answer);
        const QByteArray line = ChatArchive::jsonLine(session);
        QVERIFY2(line.contains("\"cost\":0.0044,") && line.contains("\"estimatedCost\":0.3,"), line.constData());
        QCOMPARE(line, QJsonDocument(ChatArchive::json(session)).toJson(QJsonDocument::Compact) + '\n');
    }

    // The export writes its lines itself: they must be QJsonDocument's compact form of json(),
    // byte for byte, whatever the texts, numbers and times hold.
    void jsonLineIsTheDocumentsCompactForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("cost");
        QTest::addColumn<qint64>("tokens");
        QTest::addColumn<qint64>("milliseconds");
        const qint64 now = 1'765'000'000'123;
        QTest::newRow("plain") << QStringLiteral("hello") << 0.75 << qint64(120) << now;
        QTest::newRow("escapes") << QStringLiteral("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f end") << 0.1 + 0.2 << qint64(0) << qint64(0);
        QTest::newRow("unicode") << richAnswer << 1e-9 << qint64(-5) << qint64(-1);
        QTest::newRow("lone surrogates") << QString(QChar(0xD800)) + QStringLiteral("a") + QChar(0xDC00) << 3.0 << qint64(1) << now;
        QTest::newRow("empty") << QString() << -0.0 << (qint64(1) << 53) + 1 << qint64(253402300799999);
        QTest::newRow("large numbers") << QStringLiteral("x") << 1e15 << (qint64(1) << 62) << qint64(253402300800000);
        QTest::newRow("not finite") << QStringLiteral("x") << std::numeric_limits<double>::quiet_NaN() << qint64(7)
                                    << qint64(-62167219200001);
        QTest::newRow("infinite, huge") << QStringLiteral("x") << std::numeric_limits<double>::infinity()
                                        << std::numeric_limits<qint64>::max() << qint64(-62167219200000);
        QTest::newRow("around 2^53") << QStringLiteral("x") << 1e16 << (qint64(1) << 53) + 2 << now;
        QTest::newRow("below 2^53") << QStringLiteral("x") << 9007199254740991.0 << -(qint64(1) << 53) - 2 << now;
        QTest::newRow("beyond qint64") << QStringLiteral("x") << 1e19 << std::numeric_limits<qint64>::min() << now;
    }

    void jsonLineIsTheDocumentsCompactForm()
    {
        QFETCH(QString, text);
        QFETCH(double, cost);
        QFETCH(qint64, tokens);
        QFETCH(qint64, milliseconds);
        const DateTime at = fromEpochMilliseconds(milliseconds);
        ChatSessionEntity session(QStringLiteral("gpt-4o"), QStringLiteral("openai"), text, at);
        session.id = 42;
        session.deletedAt = at;
        auto prompt = std::make_shared<ChatMessageEntity>(text, QStringLiteral("user"), at);
        prompt->id = 7;
        prompt->attachments = AttachmentList::toJson(
            {AttachmentRecord{.name = text, .mimeType = QStringLiteral("image/png"), .size = tokens, .file = text},
             AttachmentRecord{.name = QStringLiteral("b.txt"), .mimeType = QStringLiteral("text/plain"), .size = 3,
                              .file = QStringLiteral("f"), .textFile = QStringLiteral("t"), .textLength = 3}});
        auto answer = std::make_shared<ChatMessageEntity>(text, QStringLiteral("assistant"), at, tokens, cost);
        answer->id = std::numeric_limits<std::uint64_t>::max();
        answer->inputTokens = tokens;
        answer->cachedInputTokens = tokens;
        answer->outputTokens = tokens;
        answer->reasoningTokens = tokens;
        answer->tokensEstimated = true;
        answer->cost = cost;
        answer->priceEntry = text;
        answer->outcome = ChatMessageEntity::stoppedOutcome;
        answer->versionOf = 7;
        answer->superseded = true;
        session.messages.add(prompt);
        session.messages.add(answer);

        QCOMPARE(ChatArchive::jsonLine(session), QJsonDocument(ChatArchive::json(session)).toJson(QJsonDocument::Compact) + '\n');
        session.deletedAt.reset();
        QCOMPARE(ChatArchive::jsonLine(session), QJsonDocument(ChatArchive::json(session)).toJson(QJsonDocument::Compact) + '\n');
    }

    // A long chat's line is made a few messages at a time, the same bytes as the whole line; it
    // holds the messages the chat had when it began, and a chat deleted before writes nothing.
    void aLongChatsLineIsMadeInPieces()
    {
        const Store store = open();
        ChatSessionEntity chat(QStringLiteral("gpt-4o"), QStringLiteral("openai"), QStringLiteral("Years"));
        for (int i = 0; i < 500; ++i) {
            auto m = std::make_shared<ChatMessageEntity>(QStringLiteral("Message %1 — ").arg(i) + richAnswer.repeated(i % 4),
                                                         i % 2 ? QStringLiteral("assistant") : QStringLiteral("user"));
            if (i % 50 == 0)
                m->attachments = AttachmentList::toJson({AttachmentRecord{.name = QStringLiteral("n%1.txt").arg(i),
                                                                          .mimeType = QStringLiteral("text/plain"),
                                                                          .size = 10, .file = QStringLiteral("f")}});
            chat.messages.add(m);
        }
        const std::uint64_t id = store.box<ChatSessionEntity>().put(chat);
        const QByteArray whole = ChatArchive::jsonLine(*store.box<ChatSessionEntity>().get(id));

        ChatArchive::JsonLinePieces line(store, id);
        QVERIFY(line.exists());
        QByteArray pieces;
        int count = 0;
        for (; !line.done() && count < 10000; ++count) {
            const QByteArray piece = line.next(4096);
            QVERIFY(!piece.isEmpty());
            pieces += piece;
            if (count == 3) {
                // Stored meanwhile: the line keeps the messages it began with.
                const auto stored = store.box<ChatSessionEntity>().get(id);
                stored->messages.add(std::make_shared<ChatMessageEntity>(QStringLiteral("later"), QStringLiteral("user")));
                store.box<ChatSessionEntity>().put(*stored);
            }
        }
        QVERIFY(count > 10);
        QCOMPARE(pieces, whole);

        QByteArray lines;
        ChatArchive::forEachJsonLine(store, [&](const QByteArray &piece) { lines += piece; });
        QCOMPARE(lines, ChatArchive::jsonLine(*store.box<ChatSessionEntity>().get(id)));

        QVERIFY(ChatArchive::deleteSession(store, id));
        ChatArchive::JsonLinePieces deleted(store, id);
        QVERIFY(!deleted.exists());
        QVERIFY(deleted.done());
        QVERIFY(deleted.next(4096).isEmpty());
    }
};

QTEST_GUILESS_MAIN(ChatArchiveTest)
#include "chat_archive_test.moc"
