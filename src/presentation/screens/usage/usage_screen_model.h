#pragma once

#include "presentation/blocs/usage_bloc.h"
#include "presentation/screens/usage/daily_bar_list_model.h"
#include "presentation/screens/usage/share_list_model.h"
#include "presentation/screens/usage/usage_log_model.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

/**
 * @brief What the usage history screen shows and does, decided from the usage state machine.
 *
 * The screen hands it the root's machine, which the root makes (and starts its first load) on
 * the first opening only. It follows every published state: filters, totals, the two cost
 * shares, the daily bars and the log. Filter changes send LoadUsage, keeping the other filter.
 */
class UsageScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(UsageBloc *usageBloc READ usageBloc WRITE setUsageBloc NOTIFY usageBlocChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateApplied)
    /// "Error: " and the failure of the last load, or empty.
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateApplied)
    Q_PROPERTY(QString dateChip READ dateChip NOTIFY stateApplied)
    Q_PROPERTY(QString providerChip READ providerChip NOTIFY stateApplied)
    /// The provider filter ("openai", "gemini"), empty when none.
    Q_PROPERTY(QString provider READ provider NOTIFY stateApplied)
    /// Whether "Clear Filters" is offered: a start or a provider is set.
    Q_PROPERTY(bool hasFilters READ hasFilters NOTIFY stateApplied)
    Q_PROPERTY(QString itemsFound READ itemsFound NOTIFY stateApplied)
    Q_PROPERTY(QString totalCost READ totalCost NOTIFY stateApplied)
    /// "Total Cost", marked when part of it is estimated.
    Q_PROPERTY(QString totalCostCaption READ totalCostCaption NOTIFY stateApplied)
    /// The answers' input and output tokens (cached and reasoning ones are part of them).
    Q_PROPERTY(QString totalTokens READ totalTokens NOTIFY stateApplied)
    Q_PROPERTY(QString totalAnswers READ totalAnswers NOTIFY stateApplied)
    /// The total split: "$1.20 reported · $0.03 estimated".
    Q_PROPERTY(QString costSplit READ costSplit NOTIFY stateApplied)
    /// The answers' tokens: "1,200 input (1,024 cached) · 300 output (256 reasoning) tokens".
    Q_PROPERTY(QString tokenSplit READ tokenSplit NOTIFY stateApplied)
    /// "Prices as of " and the date the prices in force were checked, saying when that is more
    /// than 60 days ago (an import may have changed it since the last state).
    Q_PROPERTY(QString pricesAsOf READ pricesAsOf NOTIFY stateApplied)
    Q_PROPERTY(bool pricesStale READ pricesStale NOTIFY stateApplied)
    /// The state's range as day numbers yyyymmdd (see DateRangePicker), 0 when it has none.
    Q_PROPERTY(int rangeStart READ rangeStart NOTIFY stateApplied)
    Q_PROPERTY(int rangeEnd READ rangeEnd NOTIFY stateApplied)
    /// Cost shares: label, percent ("12.5%"), dollars ("$1.23"), weight (the cost), colour (one
    /// of its own for each entry). Providers and models in the state's order; chats the costliest
    /// first, those after the top `topChats` gathered as "Other".
    Q_PROPERTY(ShareListModel *providerShares READ providerShares CONSTANT)
    Q_PROPERTY(ShareListModel *modelShares READ modelShares CONSTANT)
    Q_PROPERTY(ShareListModel *chatShares READ chatShares CONSTANT)
    /// The dollars each share chart's bar divides.
    Q_PROPERTY(double providerTotal READ providerTotal NOTIFY stateApplied)
    Q_PROPERTY(double modelTotal READ modelTotal NOTIFY stateApplied)
    Q_PROPERTY(double chatTotal READ chatTotal NOTIFY stateApplied)
    /// Daily bars on a time axis (see DailyBar) from the range's first day to its last (without
    /// a range, the first and last day with a cost), and the axis's ticks.
    Q_PROPERTY(DailyBarListModel *dailyBars READ dailyBars CONSTANT)
    Q_PROPERTY(DailyBarListModel *dailyTicks READ dailyTicks CONSTANT)
    /// The figure at the top of the daily chart's value axis: the highest day's cost.
    Q_PROPERTY(QString dailyTop READ dailyTop NOTIFY stateApplied)
    /// The log rows of the page shown, oldest first, one per answer (a prompt is billed as part
    /// of its answer): title, subtitle ("openai · gpt-4o · Jan 5, 14:03"), cost ("$0.000012"),
    /// basis ("reported", "estimated"). The log is read a page of `logPageSize` answers at a time.
    Q_PROPERTY(UsageLogModel *logRows READ logRows CONSTANT)
    /// "1–100 of 12,345", or empty when the log is empty.
    Q_PROPERTY(QString logRange READ logRange NOTIFY logPageChanged)
    Q_PROPERTY(bool hasPreviousLogPage READ hasPreviousLogPage NOTIFY logPageChanged)
    Q_PROPERTY(bool hasNextLogPage READ hasNextLogPage NOTIFY logPageChanged)
    /// "Error: " and why the page could not be read, or empty.
    Q_PROPERTY(QString logError READ logError NOTIFY logPageChanged)
    /// How far a CSV export is, 0 to 100; -1 while none runs.
    Q_PROPERTY(int exportPercent READ exportPercent NOTIFY exportPercentChanged)

public:
    explicit UsageScreenModel(QObject *parent = nullptr);

    [[nodiscard]] UsageBloc *usageBloc() const { return _bloc; }
    void setUsageBloc(UsageBloc *bloc);

    [[nodiscard]] bool isLoading() const;
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] QString dateChip() const;
    [[nodiscard]] QString providerChip() const;
    [[nodiscard]] QString provider() const;
    [[nodiscard]] bool hasFilters() const;
    [[nodiscard]] QString itemsFound() const;
    [[nodiscard]] QString totalCost() const { return _totalCost; }
    [[nodiscard]] QString totalCostCaption() const;
    [[nodiscard]] QString totalTokens() const { return _totalTokens; }
    [[nodiscard]] QString totalAnswers() const;
    [[nodiscard]] QString costSplit() const;
    [[nodiscard]] QString tokenSplit() const;
    [[nodiscard]] static QString pricesAsOf();
    [[nodiscard]] static bool pricesStale();
    [[nodiscard]] int rangeStart() const;
    [[nodiscard]] int rangeEnd() const;

    [[nodiscard]] ShareListModel *providerShares() { return &_providerShares; }
    [[nodiscard]] ShareListModel *modelShares() { return &_modelShares; }
    [[nodiscard]] ShareListModel *chatShares() { return &_chatShares; }
    [[nodiscard]] double chatTotal() const { return _chatTotal; }
    [[nodiscard]] double providerTotal() const { return _providerTotal; }
    [[nodiscard]] double modelTotal() const { return _modelTotal; }
    /// How many chats the chat chart names before "Other".
    static constexpr qsizetype topChats = 8;
    [[nodiscard]] DailyBarListModel *dailyBars() { return &_dailyBars; }
    [[nodiscard]] DailyBarListModel *dailyTicks() { return &_dailyTicks; }
    [[nodiscard]] QString dailyTop() const { return _dailyTop; }
    [[nodiscard]] UsageLogModel *logRows() { return &_logRows; }
    static constexpr qsizetype logPageSize = 100;
    [[nodiscard]] QString logRange() const;
    [[nodiscard]] bool hasPreviousLogPage() const;
    [[nodiscard]] bool hasNextLogPage() const;
    [[nodiscard]] QString logError() const { return _logError; }
    Q_INVOKABLE void nextLogPage();
    Q_INVOKABLE void previousLogPage();

    /// Reloads everything, dropping every filter (also "Clear Filters").
    Q_INVOKABLE void reload();
    /// Loads @p providerId only ("" for all providers), keeping the date range.
    Q_INVOKABLE void chooseProvider(const QString &providerId);
    /// Loads the days @p first to @p last (day numbers, both counted), keeping the provider; each
    /// end is sent as the local midnight that begins its day.
    Q_INVOKABLE void chooseRange(int first, int last);
    /// Writes the loaded log as CSV (one line per answer) to @p file, a day at a time in slices
    /// of a few milliseconds with the window drawn between them; csvExported() then says how
    /// many answers went where, or why the file could not be written. An export asked for while
    /// one runs is not started.
    Q_INVOKABLE void exportCsv(const QUrl &file);
    [[nodiscard]] int exportPercent() const { return _exportPercent; }

Q_SIGNALS:
    void usageBlocChanged();
    /// Emitted for every state the machine publishes, after the properties follow it.
    void stateApplied();
    void logPageChanged();
    void exportPercentChanged();
    void csvExported(const QString &outcome);

private:
    QCoro::Task<> _exportCsv(QUrl file);
    void _setExportPercent(int percent);
    void _apply();
    void _applyDaily();
    void _showLogPage();
    [[nodiscard]] const UsageState &_state() const;

    QPointer<UsageBloc> _bloc;
    /// How far the running CSV export is; -1 for none.
    int _exportPercent = -1;
    ShareListModel _providerShares;
    ShareListModel _modelShares;
    ShareListModel _chatShares;
    DailyBarListModel _dailyBars;
    DailyBarListModel _dailyTicks;
    QString _dailyTop;
    UsageLogModel _logRows;
    /// The chart colour index each provider, model and chat has been given.
    QHash<QString, int> _providerColours;
    QHash<QString, int> _modelColours;
    QHash<QString, int> _chatColours;
    double _providerTotal = 0;
    double _modelTotal = 0;
    double _chatTotal = 0;
    QString _totalCost;
    QString _totalTokens;
    /// The log position of the first row shown.
    qsizetype _logOffset = 0;
    QString _logError;
};
