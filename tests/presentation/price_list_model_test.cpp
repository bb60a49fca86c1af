#include "presentation/screens/settings/price_list_model.h"

#include "core/pricing/price_table.h"

#include "bloc_world.h"

#include <QTest>

using namespace Qt::StringLiterals;

class PriceListModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One row per model in use, in the order first met, priced by the user over the shipped
    // list and saying which; a model without a price says so and offers empty fields.
    void rowsNameEachModelItsPriceAndItsOrigin()
    {
        ChatState state;
        for (const auto &[provider, model] : {std::pair{u"openai"_s, u"gpt-4.1"_s}, {u"gemini"_s, u"my-own-model"_s},
                                              {u"openai"_s, u"gpt-4.1"_s}, {u"openai"_s, u"gpt-4o"_s}})
            state.sessions.append(std::make_shared<const SessionRecord>(
                SessionRecord{.selectedModel = model, .selectedProvider = provider}));
        state.userPrices.append(ModelPrice{.provider = u"openai"_s, .model = u"gpt-4o"_s, .effective = QDate(2026, 12, 1),
                                           .base = PriceRate{3.0, 0.125, 9.0}, .userSet = true});

        const QList<PriceRow> rows = PriceListModel::rowsFor(state);
        QCOMPARE(rows.size(), 3);
        const auto shipped = PriceTable::shipped().find(u"gpt-4.1"_s);
        QVERIFY(shipped);
        QCOMPARE(rows[0].model, u"gpt-4.1"_s);
        QVERIFY(rows[0].priceKnown);
        QCOMPARE(rows[0].origin, u"price list, "_s + shipped->effective.toString(Qt::ISODate));
        QCOMPARE(rows[0].input, shipped->base.input);

        QCOMPARE(rows[1].model, u"my-own-model"_s);
        QCOMPARE(rows[1].providerId, u"gemini"_s);
        QVERIFY(!rows[1].priceKnown);
        QCOMPARE(rows[1].priceText, u"price unknown"_s);
        QCOMPARE(rows[1].origin, QString());

        QCOMPARE(rows[2].origin, u"set by you"_s);
        QCOMPARE(rows[2].priceText, u"$3.00 input, $0.125 cached input, $9.00 output per 1M tokens"_s);
    }

    // A figure is a price only from 0 up to the highest rate: a huge one would turn every sum
    // built on it into a wall of digits.
    void setPriceTakesOnlyFiguresInRange_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("taken");
        QTest::newRow("zero") << u"0"_s << true;
        QTest::newRow("a price") << u" 2.5 "_s << true;
        QTest::newRow("the highest rate") << u"10000"_s << true;
        QTest::newRow("past the highest rate") << u"10000.01"_s << false;
        QTest::newRow("1e308") << u"1e308"_s << false;
        QTest::newRow("infinite") << u"inf"_s << false;
        QTest::newRow("not a number") << u"nan"_s << false;
        QTest::newRow("negative") << u"-1"_s << false;
        QTest::newRow("text") << u"abc"_s << false;
    }
    void setPriceTakesOnlyFiguresInRange()
    {
        QFETCH(QString, input);
        QFETCH(bool, taken);
        vantor::test::BlocWorld world;
        ChatBloc bloc(world.services());
        PriceListModel model;
        model.setChatBloc(&bloc);
        bloc.add(NewSession(u"openai"_s, u"my-own-model"_s));
        QVERIFY(vantor::test::waitUntil([&] { return model.rowCount() == 1; }));

        QCOMPARE(model.setPrice(0, input, QString(), u"1"_s), taken);
        QCOMPARE(model.setPrice(0, u"1"_s, QString(), input), taken);
    }
};

QTEST_GUILESS_MAIN(PriceListModelTest)
#include "price_list_model_test.moc"
