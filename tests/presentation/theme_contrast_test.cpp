/*
 * Checks the contrast arithmetic first and then uses it to hold the theme's colours to their
 * required minimum. The ratio and the blending of translucent colours are tested against known
 * figures. The last test blends each pair the theme lists into opaque colours and compares their
 * ratio with the pair's own minimum. A failure there is meaningful only while the arithmetic tests
 * pass.
 */
#include "presentation/theme/contrast.h"
#include "presentation/theme/theme.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ColourPair)

class ThemeContrastTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The arithmetic against figures published with WCAG 2.1 and its common checkers.
    void ratios_data()
    {
        QTest::addColumn<QColor>("first");
        QTest::addColumn<QColor>("second");
        QTest::addColumn<double>("ratio");
        // The extremes of the scale: with luminance 1 and 0 the formula gives (1 + 0.05) / (0 +
        // 0.05) = 21, and equal colours give 1.
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("same colour") << QColor(0x77, 0x77, 0x77) << QColor(0x77, 0x77, 0x77) << 1.0;
        QTest::newRow("order does not matter") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("grey 767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
        QTest::newRow("orange FF9800 under white") << QColor(Qt::white) << QColor(0xFF, 0x98, 0x00) << 2.16;
        QTest::newRow("blue 2196F3 under white") << QColor(Qt::white) << QColor(0x21, 0x96, 0xF3) << 3.12;
    }
    void ratios()
    {
        QFETCH(QColor, first);
        QFETCH(QColor, second);
        QFETCH(double, ratio);
        // The expected figures are rounded to two decimals, hence the tolerance of 0.01. The
        // message shows the computed ratio.
        QVERIFY2(qAbs(Contrast::ratio(first, second) - ratio) < 0.01, qPrintable(QString::number(Contrast::ratio(first, second))));
    }

    // Half-transparent white over black is mid grey; an opaque colour covers what is below.
    void laysTranslucentColoursOver()
    {
        const QColor grey = Contrast::over(QColor::fromRgbF(1, 1, 1, 0.5), Qt::black);
        QCOMPARE(grey.alpha(), 255);
        QVERIFY(qAbs(grey.redF() - 0.5) < 0.01);
        QCOMPARE(Contrast::over(QColor(Qt::red), Qt::blue).rgba(), QColor(Qt::red).rgba());
    }

    void everyPairOfTheThemePasses_data()
    {
        QTest::addColumn<ColourPair>("pair");
        // Rows come from the theme itself, so a pair added to its list is tested without touching
        // this file.
        for (const ColourPair &pair : Theme::colourPairs())
            QTest::newRow(qPrintable(pair.name)) << pair;
    }
    void everyPairOfTheThemePasses()
    {
        QFETCH(ColourPair, pair);
        // Layers are blended from the bottom up: ground over black, background over that, then the
        // foreground over the result. The ratio needs opaque colours, and a translucent foreground
        // depends on what lies beneath it.
        const QColor background = Contrast::over(pair.background, Contrast::over(pair.ground, Qt::black));
        const double ratio = Contrast::ratio(Contrast::over(pair.foreground, background), background);
        QVERIFY2(ratio >= pair.minimumRatio(),
                 qPrintable(u"%1 on %2: %3:1, needs %4:1"_s.arg(pair.foreground.name(QColor::HexArgb),
                                                               pair.background.name(QColor::HexArgb))
                                .arg(ratio, 0, 'f', 2)
                                .arg(pair.minimumRatio())));
    }
};

QTEST_GUILESS_MAIN(ThemeContrastTest)
#include "theme_contrast_test.moc"
