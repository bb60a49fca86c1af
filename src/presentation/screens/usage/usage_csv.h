#pragma once

#include "application/usage_records.h"

#include <QByteArray>
#include <QList>

/**
 * @brief The usage log as CSV: a header line, then one line per answer of the loaded figures,
 * oldest first (prompts carry no counts of their own: their exchange is on the answer), written
 * a day of the log at a time.
 *
 * Fields are quoted where they hold a comma, a quote or a line break (RFC 4180), lines end in
 * CRLF, numbers are written with "." and in full.
 */
class UsageCsv
{
public:
    [[nodiscard]] static QByteArray header();
    /// The lines of the answers among @p entries; adds how many to @p answers.
    [[nodiscard]] static QByteArray lines(const QList<UsageEntry> &entries, qsizetype *answers = nullptr);
};
