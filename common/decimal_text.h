#pragma once
// Decimal texts of doubles for peers, files, URLs, logs and the texts shown without localisation:
// a point as decimal separator and no grouping whatever the process locale is. printf and
// std::to_string follow LC_NUMERIC, which a Qt application takes from the environment, so they
// would write "48,137" under a German locale. NaN and the infinities read "nan", "-nan", "inf" and
// "-inf", as printf writes them.

#include <string>

// As printf's "%.*f": exactly `fractionDigits` digits after the point (none and no point for 0;
// at most 30).
std::string qelFixedDecimalText(double value, int fractionDigits);

// As printf's "%.*g": `significantDigits` significant digits (0 counts as 1), trailing zeros
// removed, an exponent ("1e+20", "1e-05") when the value is very large or very small.
std::string qelGeneralDecimalText(double value, int significantDigits = 6);
