#pragma once

#include "presentation/blocs/bloc.h"
#include "presentation/blocs/usage_event.h"
#include "presentation/blocs/usage_state.h"

#include <QtQml/qqmlregistration.h>

class ChatLedger;

/**
 * @brief The state machine behind the usage history: reads every stored message, keeps those
 * that pass the filters and sums their cost by provider, model and local day.
 *
 * The chosen range is inclusive: from local midnight of the first day to the end of the last.
 */
class UsageBloc : public Bloc<UsageState, UsageEvent>
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit UsageBloc(ChatLedger &ledger, QObject *parent = nullptr);

private:
    QCoro::Task<> _onLoadUsage(const LoadUsage &event);

    ChatLedger &_ledger;
};
