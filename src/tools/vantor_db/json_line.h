#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

/// Builds one JSON object on one line, keeping the order in which fields are added.
class JsonLine
{
public:
    void add(const QString &key, const QString &value);
    void add(const QString &key, std::int64_t value);
    void add(const QString &key, std::uint64_t value);
    /// Shortest form that reads back to the same number; null when not finite.
    void add(const QString &key, double value);
    void add(const QString &key, bool value);

    /// The object, closed, with a trailing newline.
    [[nodiscard]] QByteArray finish() const;

private:
    void key(const QString &key);

    QByteArray _text;
};
