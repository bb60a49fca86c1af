#include "core/pricing/money_decimal.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace MoneyDecimal {

double rounded(double dollars)
{
    if (!std::isfinite(dollars) || dollars == 0.0)
        return dollars;
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, dollars, std::chars_format::scientific, 14);
    double value = dollars;
    std::from_chars(buffer, written.ptr, value);
    return value;
}

QString text(double dollars)
{
    if (!std::isfinite(dollars))
        return {};
    // Shortest fixed text of the rounded value: at most 15 significant digits, all of them its own.
    char buffer[400];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, rounded(dollars), std::chars_format::fixed);
    if (written.ec != std::errc())
        return {};
    return QString::fromLatin1(buffer, written.ptr - buffer);
}

} // namespace MoneyDecimal
