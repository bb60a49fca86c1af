#include "store_checker.h"

#include "mapped_pages.h"

#include "infrastructure/storage/engine/raw_record_reader.h"
#include "infrastructure/storage/engine/record_view.h"
#include "infrastructure/storage/engine/store.h"
#include "infrastructure/storage/engine/store_error.h"
#include "infrastructure/storage/engine/store_transaction.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Entry = std::pair<std::uint64_t, std::uint64_t>; // indexed value, record id

std::optional<std::uint64_t> number(std::span<const std::uint8_t> bytes)
{
    std::uint64_t n;
    if (bytes.size() != sizeof n)
        return std::nullopt;
    std::memcpy(&n, bytes.data(), sizeof n);
    return n;
}

QString indexName(const ModelEntity &entity, const ModelProperty &p)
{
    return QStringLiteral("the index on %1.%2").arg(entity.name, p.name);
}

/// The value @p record holds for the indexed @p p, or nothing when the index leaves it out.
std::optional<std::uint64_t> indexedValue(const RecordView &record, const ModelProperty &p)
{
    const auto value = static_cast<std::uint64_t>(record.integer(p.idUid.id));
    if (value == 0 && (p.flags & PropertyFlags::indexPartialSkipZero))
        return std::nullopt;
    return value;
}

} // namespace

// Memory stays bounded whatever the size of the database: records and index entries are visited
// in place, each record's index entries are looked up in the index and each index entry's record
// in the records; only what is found wrong is kept (to report it in value order).
QStringList StoreChecker::run()
{
    QStringList problems;
    StoreTransaction txn = _store.engine().read();
    const RawRecordReader raw(txn);
    MappedPages pages(_store.engine());
    std::vector<std::uint64_t> scratch;
    for (const ModelEntity &entity : _store.model().entities) {
        std::map<std::uint32_t, std::vector<Entry>> missing; // by property id
        std::uint64_t highest = 0;
        raw.forEachRecord(entity, [&](std::span<const std::uint8_t> key, std::span<const std::uint8_t> bytes) {
            ++_records;
            pages.read(bytes.size());
            const std::optional<std::uint64_t> id = number(key);
            if (!id) {
                problems << QStringLiteral("%1 has a record under a key of %2 bytes.").arg(entity.name).arg(key.size());
                return;
            }
            highest = std::max(highest, *id);
            try {
                const RecordView record(entity, *id, bytes, scratch);
                for (const auto &p : entity.properties) {
                    // A stored cost (of a message, of a usage total) that is NaN, infinite or
                    // below 0 is damage: the budget refuses to total it.
                    if (p.type == PropertyType::Double
                        && (p.name == QLatin1String("cost") || p.name == QLatin1String("estimatedCost"))) {
                        const std::optional<double> amount = record.optionalReal(p.idUid.id);
                        if (amount && !(std::isfinite(*amount) && *amount >= 0.0))
                            problems << QStringLiteral("%1 id %2 holds %3 = %4, which is no cost (a finite number "
                                                       "of 0 or more).")
                                            .arg(entity.name)
                                            .arg(*id)
                                            .arg(p.name)
                                            .arg(*amount);
                    }
                    if (p.index.id == 0)
                        continue;
                    const auto value = indexedValue(record, p);
                    if (value && !raw.hasIndexEntry(p, *value, *id))
                        missing[p.idUid.id].emplace_back(*value, *id);
                }
            } catch (const StoreError &e) {
                problems << QString::fromUtf8(e.what());
            }
        });
        try {
            const std::uint64_t last = txn.lastId(entity);
            if (last < highest)
                problems << QStringLiteral("The id sequence of %1 stands at %2, below its stored id %3; a new "
                                           "record would overwrite an old one.")
                                .arg(entity.name)
                                .arg(last)
                                .arg(highest);
        } catch (const StoreError &e) {
            problems << QString::fromUtf8(e.what());
        }
        for (const auto &p : entity.properties) {
            if (p.index.id == 0)
                continue;
            // An entry is extra when no record holds its value under its id (a damaged record
            // holds nothing). The index is in (value, id) order, the order the report keeps.
            std::vector<Entry> extra;
            raw.forEachIndexEntry(p, [&](std::span<const std::uint8_t> key, std::span<const std::uint8_t> id) {
                ++_indexEntries;
                pages.read(key.size() + id.size());
                const auto value = number(key);
                const auto recordId = number(id);
                if (!value || !recordId) {
                    problems << QStringLiteral("%1 holds an entry of %2 and %3 bytes; both should be 8.")
                                    .arg(indexName(entity, p))
                                    .arg(key.size())
                                    .arg(id.size());
                    return;
                }
                bool held = false;
                if (const auto bytes = raw.record(entity, *recordId)) {
                    pages.read(bytes->size());
                    try {
                        held = indexedValue(RecordView(entity, *recordId, *bytes, scratch), p) == value;
                    } catch (const StoreError &) {
                        // Reported with the records.
                    }
                }
                if (!held)
                    extra.emplace_back(*value, *recordId);
            });
            std::vector<Entry> &absent = missing[p.idUid.id];
            std::sort(absent.begin(), absent.end());
            for (const auto &[value, id] : absent)
                problems << QStringLiteral("%1 id %2 holds %3 = %4, but %5 does not list it.")
                                .arg(entity.name)
                                .arg(id)
                                .arg(p.name)
                                .arg(value)
                                .arg(indexName(entity, p));
            for (const auto &[value, id] : extra)
                problems << QStringLiteral("%1 lists %2 id %3 under %4, but no such record holds that value.")
                                .arg(indexName(entity, p), entity.name)
                                .arg(id)
                                .arg(value);
        }
    }
    return problems;
}
