#include "presentation/blocs/usage_bloc.h"

#include "application/chat_ledger.h"

#include <QHash>

namespace {

const QString unknownKey = QStringLiteral("unknown");

std::int64_t toMicros(const QDateTime &time)
{
    return time.toMSecsSinceEpoch() * 1000;
}

/// Turns message times into local "yyyy-MM-dd" keys. Messages come mostly in time order, so the
/// local day of the previous message is remembered and the costly time-zone lookup is skipped
/// while the next one falls into the same day.
class DayKeys
{
public:
    const QString &keyFor(std::int64_t micros)
    {
        if (micros < _dayStart || micros >= _nextDayStart) {
            const QDate day = QDateTime::fromMSecsSinceEpoch(floorMillis(micros)).date();
            _dayStart = toMicros(day.startOfDay());
            _nextDayStart = toMicros(day.addDays(1).startOfDay());
            _key = day.toString(QStringLiteral("yyyy-MM-dd"));
        }
        return _key;
    }

private:
    static std::int64_t floorMillis(std::int64_t micros)
    {
        return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
    }

    std::int64_t _dayStart = 1;
    std::int64_t _nextDayStart = 0;
    QString _key;
};

} // namespace

UsageBloc::UsageBloc(ChatLedger &ledger, QObject *parent)
    : Bloc(QStringLiteral("UsageBloc"), UsageState{}, parent)
    , _ledger(ledger)
{
    on(&UsageBloc::_onLoadUsage);
}

QCoro::Task<> UsageBloc::_onLoadUsage(const LoadUsage &event)
{
    emitState(state().copyWith({.isLoading = true}));
    try {
        // The range counts whole local days: from the first instant of the first chosen day to
        // the first instant of the day after the last one (correct across daylight-saving changes).
        const std::optional<std::int64_t> from = event.start ? std::optional(toMicros(*event.start)) : std::nullopt;
        const std::optional<std::int64_t> until
            = event.end ? std::optional(toMicros(event.end->date().addDays(1).startOfDay())) : std::nullopt;

        QList<UsageEntry> entries = _ledger.usage(from, until, event.provider);
        UsageState next;
        next.items.reserve(entries.size());
        next.itemSessions.reserve(entries.size());
        next.itemSpends.reserve(entries.size());
        DayKeys dayKeys;
        for (UsageEntry &entry : entries) {
            const MessageRef &message = entry.message;
            const SessionRef &session = entry.session;
            const std::int64_t at = message->timestamp.time_since_epoch().count();
            // Replaced versions and the messages of deleted chats count like any other.
            const MessageSpend spend = spendOf(*message, session ? session->selectedModel : unknownKey);
            const double cost = spend.dollars;
            next.costByProvider[session ? session->selectedProvider : unknownKey] += cost;
            next.costByModel[session ? session->selectedModel : unknownKey] += cost;
            next.dailyCost[dayKeys.keyFor(at)] += cost;
            next.costBySession[session ? session->id : 0] += cost;
            (spend.estimated ? next.estimatedCost : next.reportedCost) += cost;
            next.tokens.input += message->inputTokens.value_or(0);
            next.tokens.cachedInput += message->cachedInputTokens.value_or(0);
            next.tokens.output += message->outputTokens.value_or(0);
            next.tokens.reasoning += message->reasoningTokens.value_or(0);
            next.itemSpends.append(spend);
            next.items.append(std::move(entry.message));
            next.itemSessions.append(std::move(entry.session));
        }
        next.start = event.start;
        next.end = event.end;
        next.provider = event.provider;
        emitState(std::move(next));
    } catch (const std::exception &failure) {
        emitState(state().copyWith({.isLoading = false, .error = QString::fromUtf8(failure.what())}));
    }
    co_return;
}
