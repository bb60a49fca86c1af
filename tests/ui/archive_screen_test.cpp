#include "screen_harness.h"

#include "app_main.h"
#include "warning_log.h"

#include "core/text/text_fold.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace vantor::test;
using namespace Qt::StringLiterals;

namespace {

// Puts the chat in the store without going through the chat bloc and returns the id that
// SelectSession takes. The order of @p texts is the order of the messages, so texts[21] is the
// message the tests expect at currentIndex 21.
std::uint64_t storeChat(ScreenHarness &world, const QString &title, const QStringList &texts)
{
    ChatSessionEntity session(u"gpt-4o"_s, u"openai"_s, title);
    for (const QString &text : texts)
        session.messages.add(std::make_shared<ChatMessageEntity>(text, u"user"_s, currentDateTime(), 1, 0.001));
    return world.sessions().put(session);
}

/// Saves what @p window shows as @p name.png when VANTOR_SCREENSHOT_DIR names a folder.
void screenshot(QQuickWindow *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("VANTOR_SCREENSHOT_DIR");
    // A QVERIFY that fails here returns from this helper only: the test is marked as failed but
    // goes on.
    if (!dir.isEmpty())
        QVERIFY(window->grabWindow().save(dir + u'/' + name + u".png"_s));
}

// A missing item gives an empty string, so a check on its text fails instead of reading through a
// null pointer.
QString text(const QObject *item)
{
    return item ? item->property("text").toString() : QString();
}

} // namespace

/// Search and delete as a person uses them in the chat screen.
class ArchiveScreenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, when QTEST_MAIN has already made the application object.
    // init and cleanup rely on the log installed here.
    void initTestCase()
    {
        prepareApplication();
        WarningLog::install();
    }
    void init() { WarningLog::clear(); }
    // Runs after each test, a failed one included, and prints the collected text as the reason.
    void cleanup() { QVERIFY2(WarningLog::isEmpty(), qPrintable(WarningLog::text())); }

    // Long Markdown answers around the one found: it is in view after one click from another
    // chat, and its snippet reads as the message does, without Markdown's marks.
    void aResultAmongLongAnswersOpensInView()
    {
        ScreenHarness world;
        QStringList texts;
        const QString answer = u"## A heading\n\n"_s + u"A paragraph of a long answer, with **bold** words.\n\n"_s.repeated(6)
            + u"```cpp\nint main() {\n    return 0;\n}\n```\n\n"_s + u"- an item\n- another item\n\n"_s;
        for (int i = 0; i < 30; ++i)
            texts << (i == 21 ? answer + u"So it closes: **The end.** Thanks"_s : answer);
        const std::uint64_t target = storeChat(world, u"Long"_s, texts);
        const std::uint64_t other = storeChat(world, u"Other"_s, {u"nothing here"_s});
        QVERIFY(world.show(u"ChatScreen"_s, 1000, 600));
        world.app->chatBloc().add(SelectSession(other));
        QVERIFY(waitUntil([&] { return world.app->chatBloc().state().currentSession
                                       && world.app->chatBloc().state().currentSession->id == other; }));

        QTest::keyClick(world.window.get(), Qt::Key_F, Qt::ControlModifier);
        for (const QChar c : u"end"_s)
            QTest::keyClick(world.window.get(), c.toLatin1());
        const SearchResultsModel *results = world.app->archive()->searchResults();
        // Found, and laid out in the panel (a hit is made before the panel has its width).
        QVERIFY(waitUntil([&] {
            const QQuickItem *shown = world.find(u"searchHit"_s);
            return !results->searching() && shown && shown->width() > 0;
        }));
        QQuickItem *hit = world.find(u"searchHit"_s);
        const QString snippet = hit->property("snippet").toString();
        QVERIFY2(snippet.contains(u"The <b>end</b>. Thanks"_s) && !snippet.contains(u"**"_s), qPrintable(snippet));

        world.click(hit);
        QQuickItem *list = nullptr;
        QVERIFY(waitUntil([&] {
            list = world.find(u"messageList"_s);
            return list && list->property("currentIndex").toInt() == 21;
        }));
        QCOMPARE(world.app->chatBloc().state().currentSession->id, target);
        QTest::qWait(800); // every message around it laid out
        const QRectF view(list->mapToScene({0, 0}), list->size());
        // The words found, not only their message, are in view.
        auto *found = qvariant_cast<QQuickItem *>(list->property("currentItem"));
        QVERIFY(found);
        QVariant top;
        QVERIFY(QMetaObject::invokeMethod(found, "markTop", Q_RETURN_ARG(QVariant, top)));
        QVERIFY(top.toReal() >= 0);
        const QPointF at = found->mapToScene({0, top.toReal()});
        QVERIFY2(view.contains(QPointF(view.center().x(), at.y() + 8)),
                 qPrintable(u"the words found stand at %1, the view is %2 to %3"_s.arg(at.y()).arg(view.top()).arg(view.bottom())));
    }

    // A long chat is read from its end; a result further back is read back to and shown,
    // whether its chat is opened by the result or open already.
    void aResultInALongChatIsReadBackTo()
    {
        ScreenHarness world;
        QStringList texts;
        for (int i = 0; i < 600; ++i)
            texts << (i == 4 ? u"the wombat sleeps"_s : i == 30 ? u"the quokka smiles"_s : u"filler line %1"_s.arg(i));
        const std::uint64_t target = storeChat(world, u"Years"_s, texts);
        storeChat(world, u"Other"_s, {u"nothing here"_s});
        QVERIFY(world.show(u"ChatScreen"_s, 1000, 600));
        SearchResultsModel *results = world.app->archive()->searchResults();
        const auto chosen = [&](const QString &query, const QString &found) {
            world.find(u"searchField"_s)->setProperty("text", query);
            if (!waitUntil([&] { return !results->searching() && results->rowCount() == 1 && world.find(u"searchHit"_s); }))
                return false;
            QSignalSpy drawn(world.window.get(), &QQuickWindow::frameSwapped);
            world.window->update();
            drawn.wait(2000);
            world.click(world.find(u"searchHit"_s));
            return waitUntil([&] {
                QQuickItem *list = world.find(u"messageList"_s);
                if (!list)
                    return false;
                auto *current = qvariant_cast<QQuickItem *>(list->property("currentItem"));
                const int row = list->property("currentIndex").toInt();
                auto *rows = list->property("model").value<QAbstractItemModel *>();
                return current && row >= 0 && rows->data(rows->index(row, 0), Qt::UserRole + 1).toString() == found
                    && QRectF(list->mapToScene({0, 0}), list->size()).contains(current->mapToScene({20, 20}));
            });
        };
        QVERIFY(chosen(u"wombat"_s, u"the wombat sleeps"_s));
        QCOMPARE(world.app->chatBloc().state().currentSession->id, target);
        QVERIFY(world.app->chatBloc().state().currentSession->earlier.count <= 4);

        // Open again, at its end: the other result is not read yet, and is read back to.
        world.app->chatBloc().add(SelectSession(target));
        QVERIFY(waitUntil([&] { return world.app->chatBloc().state().currentSession->earlier.count > 30; }));
        QVERIFY(chosen(u"quokka"_s, u"the quokka smiles"_s));
        QVERIFY(world.app->chatBloc().state().currentSession->earlier.count <= 30);
    }

    // The query differs from the stored text in case and accent, "cafe BLAU" for "Café Blau", so
    // this also covers the folding that makes them match.
    void searchOpensTheChatAtTheMessage()
    {
        ScreenHarness world;
        QStringList texts;
        for (int i = 0; i < 40; ++i)
            texts << (i == 33 ? u"Meet at the Café Blau at noon"_s : u"filler line %1"_s.arg(i));
        const std::uint64_t target = storeChat(world, u"Plans"_s, texts);
        storeChat(world, u"Other"_s, {u"nothing here"_s});
        QVERIFY(world.show(u"ChatScreen"_s, 1000, 600));

        // Ctrl+F puts the cursor in the search field.
        QTest::keyClick(world.window.get(), Qt::Key_F, Qt::ControlModifier);
        QQuickItem *field = world.find(u"searchField"_s);
        // Keys go to whatever has the focus, so typing starts only when the field has it.
        QVERIFY(waitUntil([&] { return field->hasActiveFocus(); }));
        for (const QChar c : u"cafe BLAU"_s)
            QTest::keyClick(world.window.get(), c.toLatin1());

        const SearchResultsModel *results = world.app->archive()->searchResults();
        // There is no wait here: the model must hold the whole query as soon as the last key is
        // handled, even if its results come later.
        QCOMPARE(results->query(), u"cafe BLAU"_s);
        QVERIFY(waitUntil([&] { return !results->searching() && world.find(u"searchHit"_s) != nullptr; }));
        // Counts the hits inside the result list; the other 39 messages and the second chat must
        // not match.
        QCOMPARE(ScreenHarness::findAll(world.find(u"searchResults"_s), u"searchHit"_s).size(), 1);
        QQuickItem *hit = world.find(u"searchHit"_s);
        QCOMPARE(hit->property("title").toString(), u"Plans"_s);
        // The snippet shows the words as they are stored, with accent and capitals, not as they
        // were typed.
        QVERIFY2(hit->property("snippet").toString().contains(u"<b>Café Blau</b>"_s),
                 qPrintable(hit->property("snippet").toString()));
        QVERIFY(!world.find(u"sessionList"_s)); // the results stand in its place

        // The new rows are drawn before a person can click them.
        QSignalSpy drawn(world.window.get(), &QQuickWindow::frameSwapped);
        // An idle window draws no frames. The update asks for one, and the spy is made before it
        // so that the frame cannot be missed.
        world.window->update();
        QVERIFY(drawn.wait(2000));
        screenshot(world.window.get(), u"search-results"_s);
        world.click(hit);
        QQuickItem *list = world.find(u"messageList"_s);
        QVERIFY(waitUntil([&] { return list && list->property("currentIndex").toInt() == 33; }));
        auto *chat = world.find(u"chatScreen"_s);
        QVERIFY(chat);
        QQuickItem *mark = world.find(u"searchMark"_s);
        QVERIFY(mark);
        // The marked message is in view.
        const QRectF shown(list->mapToScene({0, 0}), list->size());
        // The middle of the mark is tested, so a mark of which just an edge reaches into the view
        // does not pass.
        QVERIFY(shown.contains(mark->mapToScene({mark->width() / 2, mark->height() / 2})));
        QCOMPARE(world.app->chatBloc().state().currentSession->id, target);
        // The mark stands beside that message alone.
        QQuickItem *marked = qvariant_cast<QQuickItem *>(list->property("currentItem"));
        QTest::qWait(50);
        QCOMPARE(mark->height(), marked->height());
        // y is relative to an item's parent, so this comparison presumes that the mark and the
        // message are placed in the same coordinates.
        QCOMPARE(mark->y(), marked->y());
        screenshot(world.window.get(), u"search-jump"_s);

        // Clearing the field brings the chat list back.
        QTest::keyClick(world.window.get(), Qt::Key_F, Qt::ControlModifier);
        // Escape goes to the item with the focus, so Ctrl+F has to bring it back to the field
        // after the click on the hit.
        QTest::keyClick(world.window.get(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return world.find(u"sessionList"_s) != nullptr; }));
    }

    // In a long message the words found are selected in the block that holds them, and that block
    // (not only the message) is in view; the mark goes when another chat is shown.
    void searchMarksTheMatchInALongMessage()
    {
        ScreenHarness world;
        QStringList paragraphs;
        // Long enough to be drawn only where it is seen, its blocks placed by estimate.
        for (int i = 0; i < 400; ++i)
            paragraphs << (i == 300 ? u"Then **we** met at the Crème Brûlée stand, as planned."_s
                                   : u"Paragraph %1 says nothing much, but it says it at some length."_s.arg(i));
        paragraphs << u"| day | where |\n|---|---|\n| Monday | Bern |\n| Friday | *Zürich* |"_s;
        // The long message stands between two short ones, so it is neither the first nor the last
        // row.
        const std::uint64_t target = storeChat(world, u"Notes"_s, {u"first"_s, paragraphs.join(u"\n\n"_s), u"last"_s});
        const std::uint64_t other = storeChat(world, u"Other"_s, {u"nothing here"_s});
        QVERIFY(world.show(u"ChatScreen"_s, 1000, 600));

        const QString query = u"creme BRULEE"_s;
        QTest::keyClick(world.window.get(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(waitUntil([&] { return world.find(u"searchField"_s)->hasActiveFocus(); }));
        for (const QChar c : query)
            QTest::keyClick(world.window.get(), c.toLatin1());
        const SearchResultsModel *results = world.app->archive()->searchResults();
        QVERIFY(waitUntil([&] { return !results->searching() && world.find(u"searchHit"_s) != nullptr; }));
        QSignalSpy drawn(world.window.get(), &QQuickWindow::frameSwapped);
        world.window->update();
        QVERIFY(drawn.wait(2000));
        world.click(world.find(u"searchHit"_s));

        QQuickItem *list = world.find(u"messageList"_s);
        // Every text item in the list with a selection, whatever it draws.
        const std::function<QList<QQuickItem *>(QQuickItem *)> selectedIn = [&](QQuickItem *item) {
            QList<QQuickItem *> found;
            if (item->isVisible() && !item->property("selectedText").toString().isEmpty())
                found << item;
            for (QQuickItem *child : item->childItems())
                found += selectedIn(child);
            return found;
        };
        // Walks the list anew on each call, because scrolling makes and drops items.
        const auto marked = [&] { return selectedIn(list); };
        QVERIFY(waitUntil([&] { return marked().size() == 1; }));
        QCOMPARE(world.app->chatBloc().state().currentSession->id, target);
        QQuickItem *edit = marked().front();
        QCOMPARE(edit->property("selectedText").toString(), u"Crème Brûlée"_s);
        // Folding both sides shows that the selection is the match and nothing more: one extra
        // letter would make them differ.
        QCOMPARE(TextFold::fold(edit->property("selectedText").toString()), TextFold::fold(query));
        // The block of paragraph 300 (its item: the text, in a loader, in the block item).
        QCOMPARE(edit->parentItem()->parentItem()->property("index").toInt(), 300);
        // Taken once and used again for the table cell below, which holds as long as the list
        // keeps its place and size.
        const QRectF shown(list->mapToScene({0, 0}), list->size());
        const QRectF block(edit->mapToScene({0, 0}), edit->size());
        QVERIFY2(shown.contains(block), qPrintable(u"block %1,%2 %3x%4 outside the list %5,%6 %7x%8"_s.arg(block.x()).arg(block.y())
                                               .arg(block.width()).arg(block.height()).arg(shown.x()).arg(shown.y())
                                               .arg(shown.width()).arg(shown.height())));
        screenshot(world.window.get(), u"search-mark-in-text"_s);

        // Another result: the words in a table cell are marked, and only they.
        world.find(u"searchField"_s)->setProperty("text", u"ZURICH"_s);
        QVERIFY(waitUntil([&] { return !results->searching() && results->rowCount() == 1; }));
        QVERIFY(waitUntil([&] { return world.find(u"searchHit"_s) != nullptr; }));
        world.click(world.find(u"searchHit"_s));
        // The former item is compared by address and not read, so it may be gone by now. The count
        // of one also shows that the old mark was taken away.
        QVERIFY(waitUntil([&] { return marked().size() == 1 && marked().front() != edit; }));
        QCOMPARE(marked().front()->property("selectedText").toString(), u"Zürich"_s);
        QVERIFY(shown.contains(marked().front()->mapToScene({0, 0})));

        // Another chat, then this one again: nothing is marked any more.
        world.app->chatBloc().add(SelectSession(other));
        QVERIFY(waitUntil([&] { return world.app->chatBloc().state().currentSession->id == other; }));
        world.app->chatBloc().add(SelectSession(target));
        QVERIFY(waitUntil([&] { return world.app->chatBloc().state().currentSession->id == target; }));
        QSignalSpy redrawn(world.window.get(), &QQuickWindow::frameSwapped);
        world.window->update();
        // A frame has to be drawn before the count: right after the state change nothing is
        // selected yet, and zero would prove nothing.
        QVERIFY(redrawn.wait(2000));
        QCOMPARE(marked().size(), 0);
    }

    // At the first start the index is built in the background: the results say how far it got, a
    // query waits for it, and the index then follows what is stored.
    void searchWaitsForTheIndexBuild()
    {
        ScreenHarness world;
        QStringList texts;
        for (int i = 0; i < 20000; ++i)
            texts << (i == 12345 ? u"the wombat sleeps"_s : u"filler line %1"_s.arg(i));
        storeChat(world, u"Plenty"_s, texts);
        SearchResultsModel *results = world.app->archive()->searchResults();
        // Made before the window is shown, so a build that starts and ends between two polls still
        // leaves a count behind.
        QSignalSpy progress(results, &SearchResultsModel::indexingChanged);
        QVERIFY(world.show(u"ChatScreen"_s, 1000, 600));
        world.find(u"searchField"_s)->setProperty("text", u"WOMBAT"_s);

        QVERIFY(waitUntil([&] { return results->indexing() || progress.count() > 0; }));
        // The build may be over by the time this line runs, so what is shown meanwhile is checked
        // only if it is still going on.
        if (results->indexing()) {
            QVERIFY(waitUntil([&] { return world.find(u"searchIndexing"_s) != nullptr; }));
            QVERIFY(text(world.find(u"searchIndexing"_s)).startsWith(u"Indexing chats… "_s));
            // "No results" must not be said while part of the chats is not indexed; an item that
            // is absent and one that is hidden both pass.
            QVERIFY(world.find(u"searchNoResults"_s) == nullptr || !world.find(u"searchNoResults"_s)->isVisible());
            QVERIFY(results->searching());
        }
        // Two minutes instead of the usual limit, as all 20000 messages must be indexed before the
        // query is answered.
        QVERIFY(waitUntil([&] { return !results->indexing() && !results->searching() && results->rowCount() == 1; },
                          std::chrono::minutes(2)));
        QCOMPARE(results->data(results->index(0), SearchResultsModel::PlainSnippetRole).toString(), u"the wombat sleeps"_s);

        // Stored afterwards: the index catches up after the store changed.
        QSignalSpy updated(results, &SearchResultsModel::indexUpdated);
        storeChat(world, u"More"_s, {u"a second wombat"_s});
        // Called by hand, since the chat was put in the store without the chat bloc. The spy
        // exists before the call and so catches the update.
        results->storeChanged();
        QVERIFY(updated.wait(5000));
        // The text differs from the former query in case and by a blank at its end, and it has to
        // match the old chat and the new one.
        results->setQuery(u"wombat "_s);
        QVERIFY(waitUntil([&] { return !results->searching() && results->rowCount() == 2; }));
    }

    void deleteAsksNamingTheChat()
    {
        ScreenHarness world;
        storeChat(world, u"Keep me"_s, {u"a"_s});
        const std::uint64_t doomed = storeChat(world, u"Shopping list"_s, {u"milk"_s});
        QVERIFY(world.show(u"ChatScreen"_s, 1000, 600));
        world.app->chatBloc().add(SelectSession(doomed));
        const auto rows = [&] { return ScreenHarness::findAll(world.find(u"sessionList"_s), u"sessionRow"_s); };
        QVERIFY(waitUntil([&] { return rows().size() == 2 && world.app->chatBloc().state().currentSession; }));

        QQuickItem *row = nullptr;
        // Keeps the row with that title and otherwise leaves the pointer as it was, so it stays
        // null when there is no match.
        for (QQuickItem *r : rows())
            row = r->property("title").toString() == u"Shopping list"_s ? r : row;
        QVERIFY(row);
        // The pointer is moved over the row before the delete button is looked for. The result is
        // returned as a bool, because QVERIFY returns without a value and does not fit a lambda
        // that returns one.
        const auto openQuestion = [&] {
            QTest::mouseMove(world.window.get(), row->mapToScene({40, row->height() / 2}).toPoint());
            QQuickItem *button = nullptr;
            if (!waitUntil([&] { return (button = ScreenHarness::find(row, u"deleteButton"_s)) != nullptr; }))
                return false;
            world.click(button);
            return waitUntil([&] { return world.find(u"deleteQuestion"_s) != nullptr; });
        };
        QVERIFY(openQuestion());
        QVERIFY(text(world.find(u"deleteQuestion"_s)).startsWith(u"Delete “Shopping list”?"_s));
        QVERIFY(world.find(u"deleteConfirmButton"_s)->property("highlighted").toBool()); // marked: it cannot be undone
        screenshot(world.window.get(), u"delete-chat"_s);
        world.click(world.find(u"deleteCancelButton"_s));
        QVERIFY(waitUntil([&] { return !world.find(u"deleteQuestion"_s); }));
        QCOMPARE(rows().size(), 2);

        QVERIFY(openQuestion());
        world.click(world.find(u"deleteConfirmButton"_s));
        QVERIFY(waitUntil([&] { return rows().size() == 1; }));
        QCOMPARE(rows().at(0)->property("title").toString(), u"Keep me"_s);
        // The deleted chat was the open one, so none is open afterwards and the hint takes its
        // place.
        QVERIFY(waitUntil([&] { return world.find(u"noSessionHint"_s) != nullptr; }));
        // Deleting keeps the record: the store still returns it by id, with deletedAt set.
        QVERIFY(world.sessions().get(doomed)->deletedAt);
    }

    // A right click on a chat opens its menu, made only then; choosing Delete asks as the row's
    // own button does, and the menu is gone once closed.
    void aChatsMenuOpensOnARightClick()
    {
        ScreenHarness world;
        storeChat(world, u"Shopping list"_s, {u"milk"_s});
        QVERIFY(world.show(u"ChatScreen"_s, 1000, 600));
        QQuickItem *row = nullptr;
        QVERIFY(waitUntil([&] {
            const auto rows = ScreenHarness::findAll(world.find(u"sessionList"_s), u"sessionRow"_s);
            row = rows.isEmpty() ? nullptr : rows.first();
            return row != nullptr;
        }));
        // find also returns hidden items, so this shows that the menu does not exist yet, not
        // merely that it is closed.
        QVERIFY(!world.find(u"menuDelete"_s));
        QTest::mouseClick(world.window.get(), Qt::RightButton, {}, row->mapToScene({40, row->height() / 2}).toPoint());
        QQuickItem *remove = nullptr;
        QVERIFY(waitUntil([&] { return (remove = world.find(u"menuDelete"_s)) && remove->isVisible(); }));
        // Every label reads whole: each item is as wide as its text needs.
        for (const QString &entry : {u"menuRename"_s, u"menuExportMarkdown"_s, u"menuExportJson"_s, u"menuDelete"_s}) {
            QQuickItem *item = world.find(entry);
            QVERIFY2(item, qPrintable(entry));
            QVERIFY2(item->width() >= item->implicitWidth(), qPrintable(entry + u" is cut"_s));
        }
        world.click(remove);
        QVERIFY(waitUntil([&] { return world.find(u"deleteQuestion"_s) != nullptr; }));
        QVERIFY(text(world.find(u"deleteQuestion"_s)).startsWith(u"Delete “Shopping list”?"_s));
        QVERIFY(waitUntil([&] { return !world.find(u"menuDelete"_s); }));
        world.click(world.find(u"deleteCancelButton"_s));
    }
};

// The test class is defined in a .cpp file, so the moc output has to be included at the end;
// without it the meta-object code would be missing at link time.
QTEST_MAIN(ArchiveScreenTest)
#include "archive_screen_test.moc"
