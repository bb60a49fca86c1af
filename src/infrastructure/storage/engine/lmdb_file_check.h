#pragma once

#include <QString>

/// Reads a database folder's data file with plain reads, before LMDB maps it, and checks that it
/// is whole: both meta pages (magic, version, page size, transaction ids) against each other and
/// against the file's size, and the root page of every table the newest meta page leads to; on
/// request every page of every tree. LMDB trusts these pages; a file that is cut short or has a
/// damaged page number would otherwise end the process with SIGBUS or SIGSEGV, trip one of LMDB's
/// assertions (abort), make a copy run without end, or be read silently at an older commit.
///
/// Nothing is written, and the file is opened for reading only.
class LmdbFileCheck
{
public:
    /// The data file's name in a database folder.
    static constexpr const char *dataFileName = "data.mdb";

    enum class Depth {
        /// The meta pages and the root of every table: cheap, for every open.
        roots,
        /// Every page of every tree: each inside the pages in use and reached once, a branch or a
        /// leaf as its level calls for, every entry inside its page and every large value inside
        /// its overflow pages. A read of the whole file, for what reads or copies all of it anyway.
        everyPage,
    };

    /// Checks the data file in @p directory to @p depth. Returns false when there is none; throws a StoreError
    /// when the folder is missing, when the folder or file cannot be read ("cannot read <path>:
    /// permission denied"), or when the file is not a whole database, naming the folder and the
    /// fault and saying how to restore a backup.
    [[nodiscard]] static bool verify(const QString &directory, Depth depth = Depth::roots);
};
