#pragma once

// For the application layer's own sources only: its headers name no infrastructure type.

#include "application/ledger_error.h"
#include "infrastructure/storage/engine/store_error.h"

/// @p error as the layers above the store see it.
[[nodiscard]] inline LedgerError ledgerErrorOf(const StoreError &error)
{
    return LedgerError(error.what(), error.damagedEntity(), error.damagedId());
}

/// Runs @p work and turns a failure of the store into a LedgerError.
template<class F>
auto guardStore(F &&work) -> decltype(work())
{
    try {
        return work();
    } catch (const StoreError &e) {
        throw ledgerErrorOf(e);
    }
}
