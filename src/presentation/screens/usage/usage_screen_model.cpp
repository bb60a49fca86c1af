#include "usage_screen_model.h"

#include "core/pricing/price_table.h"
#include "presentation/archive/private_file.h"
#include "presentation/formatting/display_text.h"
#include "presentation/formatting/spend_text.h"
#include "presentation/screens/usage/usage_csv.h"
#include "presentation/formatting/usage_text.h"
#include "presentation/screens/usage/date_range_picker.h"
#include "presentation/theme/theme.h"

#include <QSaveFile>

#include <algorithm>

namespace {

const UsageState emptyState;

/// The rows of a cost-share chart and the whole cents its bar divides. A key keeps the colour it
/// was first given in @p colours, so that a filter does not repaint the entries it leaves; the
/// first load, which has no filter, gives them by position.
double fillShares(ShareListModel &model, const CostMap &costs, QHash<QString, int> &colours)
{
    double total = 0.0;
    for (const auto &[key, cost] : costs)
        total += cost;
    QList<CostShare> rows;
    double cents = 0;
    for (const auto &[key, cost] : costs) {
        const auto weight = UsageText::segmentWeight(cost);
        cents += double(weight);
        const int colour = colours.contains(key) ? colours.value(key) : UsageText::colourIndex(colours.size());
        colours.insert(key, colour);
        rows.append({ key, UsageText::sharePercent(cost, total), double(weight), Theme::chartColour(colour) });
    }
    model.setRows(std::move(rows));
    return cents;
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
    return UsageText::itemsFound(_state().messageCount);
}

QString UsageScreenModel::totalMessages() const
{
    return QString::number(_state().messageCount);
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
    return SpendText::pricesAsOf(PriceTable::shipped().asOf());
}

QString UsageScreenModel::exportCsv(const QUrl &file) const
{
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    const UsageState &state = _state();
    // A file only appears complete: an interrupted write leaves the previous one. The log is
    // read and written a day at a time, so a long history is never held whole.
    QSaveFile out(path);
    qsizetype answers = 0;
    bool written = openPrivate(out) && out.write(UsageCsv::header()) >= 0;
    try {
        if (written && state.log) {
            state.log->forEachDay([&](const QList<UsageEntry> &entries) {
                const QByteArray lines = UsageCsv::lines(entries, &answers);
                written = written && out.write(lines) == lines.size();
            });
        }
    } catch (const std::exception &failure) {
        out.cancelWriting();
        return UsageText::exportFailed(path, QString::fromUtf8(failure.what()));
    }
    if (!written || !out.commit())
        return UsageText::exportFailed(path, out.errorString());
    return UsageText::exported(answers, path);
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
    _totalCost = DisplayText::dollars(totalCost, 4);

    _totalTokens = QString::number(state.estimatedTokens);
    _logOffset = 0;
    _showLogPage();

    _providerCents = fillShares(_providerShares, state.costByProvider, _providerColours);
    _modelCents = fillShares(_modelShares, state.costByModel, _modelColours);
    // Chats are named by their title, which two chats may share: each keeps its own entry.
    CostMap byChat;
    for (const auto &[id, cost] : state.costBySession) {
        const QString name = UsageText::chatName(state.sessions.value(id).get());
        QString key = name;
        for (int n = 2; byChat.contains(key); ++n)
            key = QStringLiteral("%1 (%2)").arg(name).arg(n);
        byChat.insert(key, cost);
    }
    _chatCents = fillShares(_chatShares, byChat, _chatColours);

    QList<std::pair<QString, double>> days(state.dailyCost.begin(), state.dailyCost.end());
    std::sort(days.begin(), days.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    double highest = 0.0;
    for (const auto &[day, cost] : days)
        highest = std::max(highest, cost);
    QList<DailyBar> bars;
    for (const auto &[day, cost] : days)
        bars.append({ UsageText::dayOfMonth(day), UsageText::barHeight(cost, highest), UsageText::barValue(day, cost) });
    _dailyBars.setRows(std::move(bars));

    Q_EMIT stateApplied();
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
            rows.append({title, subtitle, DisplayText::dollars(spend.dollars, 6), UsageText::costBasis(spend)});
        }
    } catch (const std::exception &failure) {
        _logError = QStringLiteral("Error: ") + QString::fromUtf8(failure.what());
    }
    _logRows.setRows(std::move(rows));
    Q_EMIT logPageChanged();
}

QString UsageScreenModel::logRange() const
{
    return UsageText::logRange(_logOffset, _logRows.rowCount(), _state().messageCount);
}

bool UsageScreenModel::hasPreviousLogPage() const
{
    return _logOffset > 0;
}

bool UsageScreenModel::hasNextLogPage() const
{
    return _logOffset + logPageSize < _state().messageCount;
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
