#include "core/text/growing_text.h"

#include <QTest>

using namespace Qt::StringLiterals;

/// An answer's text as it streams: read whole now and then, never copied for a piece.
class GrowingTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Pieces, reads kept by a reader, and reads let go, in every order: the text is always the
    // pieces so far, and a kept read never changes.
    void readsAndPiecesInAnyOrder()
    {
        GrowingText text;
        QString expected;
        QList<std::pair<QString, QString>> kept; // each read, and what it said then
        const QStringList pieces{u"Hel"_s, u"lo"_s, QString(), u", "_s, u"w\u00f6rld"_s, u"\U0001F642"_s, u"!"_s};
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            text.append(pieces[i]);
            expected += pieces[i];
            QCOMPARE(text.size(), expected.size());
            if (i % 2 == 0)
                kept.append({text.whole(), expected});
            else
                QCOMPARE(text.whole(), expected); // read and let go
            QCOMPARE(text.joined(u"\n\nError"_s), expected + u"\n\nError"_s);
        }
        for (const auto &[read, then] : std::as_const(kept))
            QCOMPARE(read, then);
        QVERIFY(GrowingText().isEmpty());
        QCOMPARE(GrowingText().joined(u"end"_s), u"end"_s);
    }

    // A piece after a read does not copy the text the reader keeps: the text is copied once, at
    // the next read. Unread, the text grows where it is.
    void aPieceAfterAReadCopiesNothing()
    {
        GrowingText text;
        text.append(QString(1000, u'a'));
        const QString read = text.whole();
        const QChar *shared = read.constData();
        QCOMPARE(text.whole().constData(), shared);
        text.append(u"b"_s);
        text.append(u"c"_s);
        QCOMPARE(read.constData(), shared);
        QCOMPARE(read.size(), 1000);
        const QString next = text.whole();
        QCOMPARE(next.size(), 1002);
        QVERIFY(next.endsWith(u"abc"_s));
        QVERIFY(next.constData() != shared);
    }
};

QTEST_APPLESS_MAIN(GrowingTextTest)
#include "growing_text_test.moc"
