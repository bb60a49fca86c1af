#pragma once

#include <lmdb.h>

#include <cstdint>
#include <utility>
#include <vector>

/// Ends the process with a message, never a signal, when a damaged data file leads LMDB astray
/// after it was opened: a read of the map past the end of the file (SIGBUS) or outside it
/// (SIGSEGV inside the map's range), and one of LMDB's own assertions (which would abort). The
/// message names the database folder and what to do; the exit code is 1. A fault anywhere else
/// takes its usual course.
///
/// The checks before opening (LmdbFileCheck) refuse the damage they find; this is the net under
/// the pages a cheap check at start-up does not read.
namespace MapFaultGuard {

/// Watches @p env, an environment about to be opened: its assertions from now on, its map once
/// mapMoved() has found it.
void watch(MDB_env *env);
/// Finds where @p env's map lies now (after its opening or a change of its size).
void mapMoved(MDB_env *env);
/// Stops watching @p env, which is about to be closed.
void forget(MDB_env *env);

} // namespace MapFaultGuard

/// The address ranges at which this process maps the data file of @p env (its map).
[[nodiscard]] std::vector<std::pair<std::uintptr_t, std::uintptr_t>> mappedRanges(MDB_env *env);
