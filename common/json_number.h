#pragma once
// How the text of a JSON number, or of a string holding one, reads as a number: the one reading
// behind QelJsonValue::doubleValue and intValue and behind the readers that take values straight
// from the text, so that both give the same value for the same text.

#include <cstdint>
#include <optional>
#include <string_view>

// The text as strtod reads it in the C locale. The whole text must be consumed and must not begin
// with white space; non-finite results are absent.
std::optional<double> qelJsonNumberDouble(std::string_view text);
// As qelJsonNumberDouble, when the number is integral and its magnitude is below 9e15.
std::optional<int64_t> qelJsonNumberInteger(std::string_view text);

// mantissa × 10^exponent, negated when `negative`, for a mantissa up to 2^53 and an exponent
// within ±22: both factors are exact doubles, so the one operation rounds correctly and the result
// is what strtod gives for the decimal text (signed zero included).
inline double qelJsonExactDecimal(uint64_t mantissa, int exponent, bool negative) noexcept {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const double m = static_cast<double>(mantissa);
  const double v = exponent < 0 ? m / kPowers[-exponent] : m * kPowers[exponent];
  return negative ? -v : v;
}
