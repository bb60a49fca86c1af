#pragma once

#include <QString>

/// Dollar amounts as decimal text for files other programs read: the amount's own decimal digits,
/// never the noise of binary addition (0.001 + 0.0005135 is 0.0015135, not 0.0015134999999999999).
namespace MoneyDecimal {

/// @p dollars rounded to 15 significant digits, the precision a double keeps through any decimal
/// text: the double nearest that decimal, whose shortest text is the decimal itself.
[[nodiscard]] double rounded(double dollars);

/// rounded(@p dollars) in plain decimal notation, without exponent and without trailing zeros
/// ("0.0015135", "0.00000015", "12", "-3.5"); empty for a value that is not finite.
[[nodiscard]] QString text(double dollars);

} // namespace MoneyDecimal
