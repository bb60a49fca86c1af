#pragma once

#include "presentation/blocs/usage_state.h"

#include <QByteArray>

/**
 * @brief The usage log as CSV: a header line, then one line per answer of the loaded figures,
 * oldest first (prompts carry no counts of their own: their exchange is on the answer).
 *
 * Fields are quoted where they hold a comma, a quote or a line break (RFC 4180), lines end in
 * CRLF, numbers are written with "." and in full.
 */
class UsageCsv
{
public:
    [[nodiscard]] static QByteArray write(const UsageState &state);
};
