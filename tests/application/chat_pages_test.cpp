#include "bloc_world.h"
#include "raw_lmdb.h"

#include "application/history_rule.h"
#include "application/next_request_cost.h"
#include "core/pricing/cost_estimator.h"

#include <QTest>

#include <limits>

using namespace vantor::test;
using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype everyMessage = std::numeric_limits<qsizetype>::max();

QList<std::uint64_t> idsOf(const QList<MessageRef> &messages)
{
    QList<std::uint64_t> ids;
    for (const MessageRef &m : messages)
        ids << m->id;
    return ids;
}

/// A chat of @p exchanges prompts and answers as years of use leave them: texts beyond ASCII and
/// beyond the first plane (their lengths count in UTF-16), files on some prompts, answers with
/// the service's counts, with estimates only, of an unpriced model, failed tries and
/// regenerated answers.
std::uint64_t storeChat(ChatLedger &ledger, int exchanges)
{
    const std::uint64_t session = ledger.createSession(u"openai"_s, u"gpt-4o"_s);
    for (int i = 0; i < exchanges; ++i) {
        MessageRecord prompt{.content = u"Question %1: où est la café? 😀 "_s.arg(i).repeated(1 + i % 5), .role = u"user"_s};
        if (i % 7 == 0)
            prompt.attachments = {AttachmentRecord{.name = u"notes.txt"_s, .mimeType = u"text/plain"_s, .size = 900,
                                                   .file = u"f%1"_s.arg(i), .textFile = u"t%1"_s.arg(i), .textLength = 880}};
        if (i % 11 == 0)
            prompt.attachments << AttachmentRecord{.name = u"photo.jpg"_s, .mimeType = u"image/jpeg"_s, .size = 40000,
                                                   .file = u"p%1"_s.arg(i), .width = 1024, .height = 768};
        ledger.storeMessage(session, prompt);
        if (i % 13 == 5)
            ledger.storeMessage(session, MessageRecord{.content = u"The service failed."_s, .role = u"assistant"_s,
                                                       .outcome = MessageRecord::failedOutcome});
        MessageRecord answer{.content = u"Answer %1 — ∑ and 𝄞.\n\n"_s.arg(i).repeated(1 + i % 3), .role = u"assistant"_s};
        if (i % 3 == 0) {
            answer.inputTokens = 100 + i;
            answer.outputTokens = 40;
            answer.cost = 0.001 * i;
        } else if (i % 3 == 1) {
            answer.estimatedTokens = 30;
            answer.estimatedCost = 0.0005;
            answer.tokensEstimated = true;
        } else {
            answer.inputTokens = 10;
            answer.outputTokens = 10; // counts but no cost: priced at the fixed table
        }
        const MessageRef stored = ledger.storeMessage(session, answer);
        if (i % 17 == 3)
            ledger.storeVersion(session, *stored, MessageRecord{.content = u"Answer %1, again."_s.arg(i), .role = u"assistant"_s,
                                                                .cost = 0.002});
    }
    return session;
}

/// What a chat costs and what its next request sends, read through the rules the screen uses.
struct Figures {
    SpendTally spend;
    NextRequestCost next;
};

Figures figuresOf(const OpenSession &chat, const PriceBook &prices)
{
    Figures f{.spend = chat.earlier.spend,
              .next = NextRequestCost::of(chat, u"And now?"_s, prices, MonthSpend{.dollars = 1.0}, BudgetSettings{.limit = 5.0})};
    for (const MessageRef &m : chat.messages)
        f.spend.add(spendOf(*m, chat.selectedModel));
    return f;
}

void compareFigures(const Figures &paged, const Figures &whole)
{
    QCOMPARE(paged.next.inputTokens, whole.next.inputTokens);
    QCOMPARE(paged.next.dollars.has_value(), whole.next.dollars.has_value());
    if (whole.next.dollars)
        QCOMPARE(*paged.next.dollars, *whole.next.dollars);
    QCOMPARE(paged.spend.unpricedAnswers, whole.spend.unpricedAnswers);
    QVERIFY(qFuzzyCompare(1.0 + paged.spend.reported, 1.0 + whole.spend.reported));
    QVERIFY(qFuzzyCompare(1.0 + paged.spend.estimated, 1.0 + whole.spend.estimated));
}

/// What every page read must be: the newest of the chat's messages, from a prompt on, with each
/// message's versions, and figures for the whole chat.
void checkPage(const OpenSession &paged, const OpenSession &whole, const PriceBook &prices)
{
    const QList<std::uint64_t> all = idsOf(whole.messages);
    QCOMPARE(paged.earlier.count + paged.messages.size(), all.size());
    QCOMPARE(idsOf(paged.messages), all.mid(paged.earlier.count));
    for (qsizetype i = 0; i < paged.messages.size(); ++i)
        QCOMPARE(paged.messages.at(i)->content, whole.messages.at(paged.earlier.count + i)->content);
    if (paged.earlier.count > 0) {
        QVERIFY(paged.messages.constFirst()->isPrompt());
        for (const MessageRef &m : paged.messages)
            QVERIFY2(m->versionOf == 0 || m->versionOf >= paged.messages.constFirst()->id, "a version read without its first");
    }
    compareFigures(figuresOf(paged, prices), figuresOf(whole, prices));
}

} // namespace

class ChatPagesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A chat opens with its newest page and reads on a page at a time until it is whole; at
    // every step its cost and the estimate of its next request are the whole chat's, and the
    // history an exchange sends is every message.
    void aChatIsReadFromItsEndAPageAtATime_data()
    {
        QTest::addColumn<int>("exchanges");
        QTest::newRow("short: read whole") << 12;
        QTest::newRow("about a page") << 48;
        QTest::newRow("many pages") << 400;
    }
    void aChatIsReadFromItsEndAPageAtATime()
    {
        QFETCH(int, exchanges);
        BlocWorld world;
        ChatLedger &ledger = world.services().ledger;
        const std::uint64_t session = storeChat(ledger, exchanges);
        const PriceBook prices = ledger.priceBook();
        const OpenSessionRef whole = ledger.open(session, 1, everyMessage);
        QCOMPARE(whole->earlier.count, 0);

        OpenSessionRef paged = ledger.open(session, 1);
        QVERIFY(paged->messages.size() >= std::min(whole->messages.size(), ChatLedger::messagePage));
        QVERIFY(paged->messages.size() < ChatLedger::messagePage + 5);
        QCOMPARE(paged->lastMessageAt, whole->lastMessageAt);
        checkPage(*paged, *whole, prices);
        QCOMPARE(idsOf(ledger.allMessages(*paged)), idsOf(whole->messages));
        for (int reads = 0; paged->earlier.count > 0 && reads < 20; ++reads) {
            const qsizetype before = paged->messages.size();
            paged = ledger.withEarlier(*paged, ChatLedger::messagePage);
            QCOMPARE(paged->opening, 1u);
            QVERIFY(paged->messages.size() >= std::min(whole->messages.size(), before + ChatLedger::messagePage));
            checkPage(*paged, *whole, prices);
        }
        QCOMPARE(paged->earlier.count, 0);
        QCOMPARE(ledger.allMessages(*paged), paged->messages);
    }

    // A message regenerated or edited again and again has versions all over the chat's end:
    // they are one row, read together with the prompt they answer, however far back the first
    // one is.
    void aMessageIsReadWithAllItsVersions_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<int>("after");
        QTest::newRow("an answer regenerated") << false << 0;
        QTest::newRow("a prompt edited, each version answered") << true << 0;
        QTest::newRow("edited, then a page of exchanges: read back") << true << 60;
    }
    void aMessageIsReadWithAllItsVersions()
    {
        QFETCH(bool, edited);
        QFETCH(int, after);
        BlocWorld world;
        ChatLedger &ledger = world.services().ledger;
        const std::uint64_t session = storeChat(ledger, 30);
        const QList<MessageRef> stored = ledger.open(session, 1, everyMessage)->messages;
        MessageRef answer = stored.constLast();
        MessageRef prompt = stored.at(stored.size() - 2);
        const std::uint64_t first = edited ? prompt->id : answer->id;
        for (int i = 0; i < ChatLedger::messagePage; ++i) {
            if (edited)
                prompt = ledger.storeVersion(session, *prompt, MessageRecord{.content = u"Ask %1"_s.arg(i), .role = u"user"_s}).replacement;
            answer = ledger.storeVersion(session, *answer, MessageRecord{.content = u"Take %1"_s.arg(i), .role = u"assistant"_s}).replacement;
        }

        for (int i = 0; i < after; ++i) {
            ledger.storeMessage(session, MessageRecord{.content = u"Later %1"_s.arg(i), .role = u"user"_s});
            ledger.storeMessage(session, MessageRecord{.content = u"Later answer %1"_s.arg(i), .role = u"assistant"_s});
        }

        const OpenSessionRef whole = ledger.open(session, 1, everyMessage);
        OpenSessionRef paged = ledger.open(session, 1);
        checkPage(*paged, *whole, ledger.priceBook());
        const auto holdsFirst = [&] {
            return std::any_of(paged->messages.cbegin(), paged->messages.cend(), [&](const MessageRef &m) { return m->id == first; });
        };
        for (int reads = 0; !holdsFirst() && reads < 5; ++reads) {
            paged = ledger.withEarlier(*paged, ChatLedger::messagePage);
            checkPage(*paged, *whole, ledger.priceBook());
        }
        const auto at = std::find_if(paged->messages.cbegin(), paged->messages.cend(), [&](const MessageRef &m) { return m->id == first; });
        QVERIFY(at != paged->messages.cend());
        QVERIFY((*at)->isPrompt() || (at != paged->messages.cbegin() && (*(at - 1))->isPrompt()));
    }

    // A search result is shown where it is: the chat is read back to it, opened or open.
    void aChatIsReadBackToAMessage()
    {
        BlocWorld world;
        ChatLedger &ledger = world.services().ledger;
        const std::uint64_t session = storeChat(ledger, 300);
        const OpenSessionRef whole = ledger.open(session, 1, everyMessage);
        const std::uint64_t early = whole->messages.at(41)->id;
        const std::uint64_t earlier = whole->messages.at(3)->id;

        const OpenSessionRef opened = ledger.open(session, 2, ChatLedger::messagePage, early);
        QVERIFY(!opened->messages.isEmpty() && opened->messages.constFirst()->id <= early);
        QVERIFY(opened->earlier.count > 0);
        checkPage(*opened, *whole, ledger.priceBook());
        const OpenSessionRef readOn = ledger.withEarlier(*opened, 1, earlier);
        QVERIFY(readOn->messages.constFirst()->id <= earlier);
        checkPage(*readOn, *whole, ledger.priceBook());
    }

    // A record that cannot be read is counted where it stands, read or not, and stops nothing.
    void aDamagedMessageIsCountedWhereItStands()
    {
        std::uint64_t sessionId = 0;
        QList<std::uint64_t> ids;
        BlocWorld world([&](const QString &directory) {
            {
                const Store store = Store::open(directory, getObjectBoxModel());
                ChatSessionEntity session(u"gpt-4o"_s, u"openai"_s);
                for (int i = 0; i < 3 * ChatLedger::messagePage; ++i)
                    session.messages.add(std::make_shared<ChatMessageEntity>(u"message %1"_s.arg(i), i % 2 ? u"assistant"_s : u"user"_s));
                store.box<ChatSessionEntity>().put(session);
                sessionId = session.id;
                for (const auto &m : session.messages)
                    ids << m->id;
            }
            for (const qsizetype damaged : {qsizetype(10), ids.size() - 5})
                RawLmdb(directory).put("records/1", ids.at(damaged), QByteArray(64, '\xab'));
        });
        ChatLedger &ledger = world.services().ledger;
        const OpenSessionRef paged = ledger.open(sessionId, 1);
        QCOMPARE(paged->earlier.count + paged->messages.size(), ids.size());
        const MessageRef standIn = paged->messages.at(paged->messages.size() - 5);
        QVERIFY(standIn->damaged);
        QCOMPARE(standIn->id, ids.at(ids.size() - 5));
        const QList<MessageRef> all = ledger.allMessages(*paged);
        QCOMPARE(idsOf(all), ids);
        QVERIFY(all.at(10)->damaged);
        QCOMPARE(all.at(11)->content, u"message 11"_s);
    }
};

QTEST_GUILESS_MAIN(ChatPagesTest)
#include "chat_pages_test.moc"
