#pragma once

#include "infrastructure/storage/engine/store_engine.h"

#include <cstddef>

/// Keeps the database's map from filling the resident memory of a command that reads all of it
/// once: after every `span` bytes read, the pages touched are let go (they stay in the page
/// cache). Without it, a scan of a 2 GiB file ends with 2 GiB resident (file-backed, clean).
class MappedPages
{
public:
    explicit MappedPages(const StoreEngine &engine) : _engine(engine) {}

    void read(std::size_t bytes)
    {
        _since += bytes;
        if (_since >= span) {
            _engine.releaseMappedPages();
            _since = 0;
        }
    }

private:
    static constexpr std::size_t span = 32u << 20;
    const StoreEngine &_engine;
    std::size_t _since = 0;
};
