#include "presentation/screens/settings/price_list_model.h"

#include "core/pricing/price_table.h"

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
};

QTEST_GUILESS_MAIN(PriceListModelTest)
#include "price_list_model_test.moc"
