#pragma once

#include <QHash>
#include <QList>
#include <QStringList>

#include <utility>

/// A small map that keeps its keys in the order they were first inserted. Charts and dialogs
/// present entries in that order, which a sorted or hashed map would lose.
template<typename K, typename V>
class OrderedMap
{
public:
    using Entry = std::pair<K, V>;

    [[nodiscard]] bool isEmpty() const { return _entries.isEmpty(); }
    [[nodiscard]] qsizetype size() const { return _entries.size(); }
    [[nodiscard]] bool contains(const K &key) const { return find(key) != nullptr; }

    /// The value under @p key, or @p fallback when there is none.
    [[nodiscard]] V value(const K &key, const V &fallback = V()) const
    {
        const Entry *entry = find(key);
        return entry ? entry->second : fallback;
    }

    /// The value under @p key, inserted as V() at the end when missing.
    V &operator[](const K &key)
    {
        const auto it = _index.constFind(key);
        if (it != _index.cend())
            return _entries[*it].second;
        _index.insert(key, _entries.size());
        _entries.append({key, V()});
        return _entries.last().second;
    }

    void insert(const K &key, V value) { (*this)[key] = std::move(value); }

    [[nodiscard]] QList<K> keys() const
    {
        QList<K> out;
        out.reserve(_entries.size());
        for (const auto &entry : _entries)
            out.append(entry.first);
        return out;
    }

    [[nodiscard]] auto begin() const { return _entries.cbegin(); }
    [[nodiscard]] auto end() const { return _entries.cend(); }

private:
    const Entry *find(const K &key) const
    {
        const auto it = _index.constFind(key);
        return it == _index.cend() ? nullptr : &_entries[*it];
    }

    QList<Entry> _entries;
    QHash<K, qsizetype> _index; // key -> position in _entries
};
