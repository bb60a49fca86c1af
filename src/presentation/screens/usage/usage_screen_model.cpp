#include "usage_screen_model.h"

#include "core/pricing/price_table.h"
#include "presentation/archive/export_file.h"
#include "presentation/formatting/display_text.h"
#include "presentation/formatting/spend_text.h"
#include "presentation/screens/usage/usage_csv.h"
#include "presentation/formatting/usage_text.h"
#include "presentation/screens/usage/date_range_picker.h"
#include "presentation/theme/theme.h"

#include "core/utils/work_slices.h"

#include <algorithm>

namespace {

const UsageState emptyState;

/// The rows of a cost-share chart and the dollars its bar divides. A key keeps the colour it
/// was first given in @p colours, so that a filter does not repaint the entries it leaves, and
/// each new key takes a colour no other key has; "Other" (@p otherKey) has its own grey.
double fillShares(ShareListModel &model, const QList<std::pair<QString, double>> &costs, QHash<QString, int> &colours,
                  const QString &otherKey = {})
{
    double total = 0.0;
    for (const auto &[key, cost] : costs)
        total += cost;
    QList<CostShare> rows;
    rows.reserve(costs.size());
    for (const auto &[key, cost] : costs) {
        QColor colour;
        if (!otherKey.isEmpty() && key == otherKey) {
            colour = Theme::chartOther();
        } else {
            const int index = colours.contains(key) ? colours.value(key) : static_cast<int>(colours.size());
            colours.insert(key, index);
            colour = Theme::chartColour(index);
        }
        rows.append({key, UsageText::sharePercent(cost, total), DisplayText::money(cost), cost, colour});
    }
    model.setRows(std::move(rows));
    return total;
}

QList<std::pair<QString, double>> entriesOf(const CostMap &costs)
{
    return {costs.begin(), costs.end()};
}

} // namespace

UsageScreenModel::UsageScreenModel(QObject *parent)
    : QObject(parent)
{
    _apply();
}

void UsageScreenModel::setUsageBloc(UsageBloc *bloc)
{
    if (!follow(_bloc, bloc, this, &UsageScreenModel::_apply))
        return;
    _apply();
    Q_EMIT usageBlocChanged();
}

const UsageState &UsageScreenModel::_state() const
{
    return _bloc ? _bloc->state() : emptyState;
}

bool UsageScreenModel::isLoading() const
{
    return _state().isLoading;
}

QString UsageScreenModel::errorText() const
{
    const auto &error = _state().error;
    return error ? QStringLiteral("Error: ") + *error : QString();
}

QString UsageScreenModel::dateChip() const
{
    return UsageText::dateChip(_state().start, _state().end);
}

QString UsageScreenModel::providerChip() const
{
    return UsageText::providerChip(_state().provider);
}

QString UsageScreenModel::provider() const
{
    return _state().provider.value_or(QString());
}

bool UsageScreenModel::hasFilters() const
{
    return _state().start || _state().provider;
}

QString UsageScreenModel::itemsFound() const
{
    return UsageText::itemsFound(_state().answerCount);
}

QString UsageScreenModel::totalAnswers() const
{
    return DisplayText::count(_state().answerCount);
}

QString UsageScreenModel::totalCostCaption() const
{
    return UsageText::totalCostCaption(_state().reportedCost, _state().estimatedCost);
}

QString UsageScreenModel::costSplit() const
{
    return UsageText::costSplit(_state().reportedCost, _state().estimatedCost);
}

QString UsageScreenModel::tokenSplit() const
{
    return UsageText::tokenSplit(_state().tokens);
}

QString UsageScreenModel::pricesAsOf()
{
    return SpendText::pricesAsOf(PriceTable::inForceAsOf(), pricesStale());
}

bool UsageScreenModel::pricesStale()
{
    return PriceTable::inForceStale();
}

void UsageScreenModel::exportCsv(const QUrl &file)
{
    if (_exportPercent >= 0)
        return;
    _setExportPercent(0);
    _exportCsv(file); // runs on by itself and says how it ended
}

QCoro::Task<> UsageScreenModel::_exportCsv(QUrl file)
{
    const QPointer<UsageScreenModel> self(this);
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    // The log loaded when the export began, kept to its end whatever the screen loads meanwhile.
    const std::shared_ptr<const UsageLog> log = _state().log;
    // A file only appears complete: an interrupted write leaves the previous one. The log is
    // read and written a day at a time, a day of many answers a thousand messages at a time, so
    // a long history is never held whole.
    ExportFile out(path);
    qsizetype answers = 0;
    std::optional<QString> failure;
    if (!out.open()) {
        failure = out.errorString();
    } else {
        out.append(UsageCsv::header());
        try {
            WorkSlices slices;
            const qsizetype days = log ? log->dayCount() : 0;
            for (qsizetype day = 0; day < days && !failure; ++day) {
                std::uint64_t from = 0;
                do {
                    UsageLog::DayPart part = log->answersOfDay(day, from, 1000);
                    out.append(UsageCsv::lines(part.answers, &answers));
                    from = part.next;
                    if (slices.due()) {
                        _setExportPercent(static_cast<int>((day + 1) * 100 / days));
                        failure = co_await out.writeAndPause(slices);
                        if (!self)
                            co_return;
                    }
                } while (from != 0 && !failure);
            }
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        failure = co_await out.close(std::move(failure));
        if (!self)
            co_return;
    }
    const QString outcome = failure ? UsageText::exportFailed(path, *failure) : UsageText::exported(answers, path);
    _setExportPercent(-1);
    Q_EMIT csvExported(outcome);
}

void UsageScreenModel::_setExportPercent(int percent)
{
    if (percent == _exportPercent)
        return;
    _exportPercent = percent;
    Q_EMIT exportPercentChanged();
}

int UsageScreenModel::rangeStart() const
{
    const UsageState &state = _state();
    return state.start && state.end ? DateRangePicker::dayNumber(state.start->date()) : 0;
}

int UsageScreenModel::rangeEnd() const
{
    const UsageState &state = _state();
    return state.start && state.end ? DateRangePicker::dayNumber(state.end->date()) : 0;
}

void UsageScreenModel::_apply()
{
    const UsageState &state = _state();

    double totalCost = 0.0;
    for (const auto &[provider, cost] : state.costByProvider)
        totalCost += cost;
    _totalCost = DisplayText::money(totalCost);
    _totalTokens = DisplayText::count(state.tokens.input + state.tokens.output);
    _logOffset = 0;
    _showLogPage();

    _providerTotal = fillShares(_providerShares, entriesOf(state.costByProvider), _providerColours);
    _modelTotal = fillShares(_modelShares, entriesOf(state.costByModel), _modelColours);
    // Chats are named by their title, which two chats may share: each keeps its own entry.
    CostMap byChat;
    for (const auto &[id, cost] : state.costBySession) {
        const QString name = UsageText::chatName(state.sessions.value(id).get());
        QString key = name;
        for (int n = 2; byChat.contains(key); ++n)
            key = QStringLiteral("%1 (%2)").arg(name).arg(n);
        byChat.insert(key, cost);
    }
    // The costliest chats by name, the rest together.
    QList<std::pair<QString, double>> chats = entriesOf(byChat);
    std::stable_sort(chats.begin(), chats.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    QString otherKey;
    if (chats.size() > topChats) {
        double rest = 0.0;
        for (qsizetype i = topChats; i < chats.size(); ++i)
            rest += chats.at(i).second;
        chats.resize(topChats);
        otherKey = UsageText::other();
        // A chat may itself be titled "Other": the gathered entry then takes a name of its own.
        while (byChat.contains(otherKey))
            otherKey += QLatin1Char(' ');
        chats.append({otherKey, rest});
    }
    _chatTotal = fillShares(_chatShares, chats, _chatColours, otherKey);

    _applyDaily();
    Q_EMIT stateApplied();
}

void UsageScreenModel::_applyDaily()
{
    const UsageState &state = _state();
    QList<std::pair<QDate, double>> days;
    for (const auto &[key, cost] : state.dailyCost) {
        const QDate day = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
        if (day.isValid())
            days.append({day, cost});
    }
    std::sort(days.begin(), days.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<DailyBar> bars;
    QList<DailyBar> ticks;
    double highest = 0.0;
    if (!days.isEmpty()) {
        // The axis runs over the chosen range, or from the first day with a cost to the last.
        QDate first = days.constFirst().first;
        QDate last = days.constLast().first;
        if (state.start && state.end) {
            first = std::min(first, state.start->date());
            last = std::max(last, state.end->date());
        }
        const auto span = static_cast<double>(first.daysTo(last) + 1);
        for (const auto &[day, cost] : days)
            highest = std::max(highest, cost);
        for (const auto &[day, cost] : days) {
            bars.append({.position = static_cast<double>(first.daysTo(day)) / span,
                         .width = 1.0 / span,
                         .barHeight = UsageText::barHeight(cost, highest),
                         .value = UsageText::barValue(day.toString(QStringLiteral("yyyy-MM-dd")), cost)});
        }
        // Ticks a day, a week, a month or a year apart, whichever leaves about a dozen at most.
        const auto tickAt = [&](const QDate &day, bool yearOnly) {
            ticks.append({.position = (static_cast<double>(first.daysTo(day)) + 0.5) / span,
                          .width = 1.0 / span,
                          .value = UsageText::tickLabel(day, yearOnly)});
        };
        if (span <= 12) {
            for (QDate day = first; day <= last; day = day.addDays(1))
                tickAt(day, false);
        } else if (span <= 84) {
            for (QDate day = first; day <= last; day = day.addDays(7))
                tickAt(day, false);
        } else if (span <= 366) {
            for (QDate day(first.year(), first.month(), 1); day <= last; day = day.addMonths(1)) {
                if (day >= first)
                    tickAt(day, false);
            }
        } else {
            const int step = std::max(1, static_cast<int>(span / 365.25 / 12) + 1);
            for (QDate day(first.year() + 1, 1, 1); day <= last; day = day.addYears(step))
                tickAt(day, true);
        }
    }
    _dailyTop = DisplayText::money(highest);
    _dailyBars.setRows(std::move(bars));
    _dailyTicks.setRows(std::move(ticks));
}

void UsageScreenModel::_showLogPage()
{
    const UsageState &state = _state();
    QList<UsageLogRow> rows;
    _logError.clear();
    try {
        const QList<UsageEntry> entries = state.log ? state.log->rows(_logOffset, logPageSize) : QList<UsageEntry>{};
        rows.reserve(entries.size());
        const QString unknown = QStringLiteral("unknown");
        for (const UsageEntry &entry : entries) {
            const MessageRecord &message = *entry.message;
            const SessionRecord *session = entry.session.get();
            const QString time = UsageText::logTime(toLocalQDateTime(message.timestamp));
            // A message whose session is gone is named as the charts name it.
            const QString subtitle = QStringList{session ? session->selectedProvider : unknown,
                                                 session ? session->selectedModel : unknown, time}
                                         .join(QStringLiteral(" · "));
            const MessageSpend spend = spendOf(message, session ? session->selectedModel : unknown);
            // A deleted chat's texts are gone; its spending stays, under the chart's name for it.
            const QString title = session && session->deletedAt ? UsageText::chatName(session)
                                                                : UsageText::plainTitle(message.content);
            rows.append({title, subtitle, DisplayText::money(spend.dollars), UsageText::costBasis(spend)});
        }
    } catch (const std::exception &failure) {
        _logError = QStringLiteral("Error: ") + QString::fromUtf8(failure.what());
    }
    _logRows.setRows(std::move(rows));
    Q_EMIT logPageChanged();
}

QString UsageScreenModel::logRange() const
{
    return UsageText::logRange(_logOffset, _logRows.rowCount(), _state().answerCount);
}

bool UsageScreenModel::hasPreviousLogPage() const
{
    return _logOffset > 0;
}

bool UsageScreenModel::hasNextLogPage() const
{
    return _logOffset + logPageSize < _state().answerCount;
}

void UsageScreenModel::nextLogPage()
{
    if (!hasNextLogPage())
        return;
    _logOffset += logPageSize;
    _showLogPage();
}

void UsageScreenModel::previousLogPage()
{
    if (!hasPreviousLogPage())
        return;
    _logOffset = std::max<qsizetype>(0, _logOffset - logPageSize);
    _showLogPage();
}

void UsageScreenModel::reload()
{
    if (_bloc)
        _bloc->add(LoadUsage{});
}

void UsageScreenModel::chooseProvider(const QString &providerId)
{
    if (!_bloc)
        return;
    const UsageState &state = _state();
    _bloc->add(LoadUsage(state.start, state.end, providerId.isEmpty() ? std::nullopt : std::optional(providerId)));
}

void UsageScreenModel::chooseRange(int firstDay, int lastDay)
{
    QDate first = DateRangePicker::dateOf(firstDay);
    QDate last = DateRangePicker::dateOf(lastDay);
    if (!_bloc || !first.isValid() || !last.isValid())
        return;
    if (last < first)
        std::swap(first, last);
    _bloc->add(LoadUsage(first.startOfDay(), last.startOfDay(), _state().provider));
}
