/*
 * Converts between numbers as typed in the display locale and C-style number text, by swapping the
 * minus and decimal signs around a parse that knows only "-" and ".".
 */
#include "common/typed_number.h"

#include "common/text.h"

std::optional<double> qelReadTypedDecimal(std::string_view text, const QelDisplayLocale& locale) {
  std::string c(qelTrimSpacesAndTabs(text));
  if (!locale.minus.empty() && locale.minus != "-" && c.starts_with(locale.minus))
    c.replace(0, locale.minus.size(), "-");
  if (!locale.decimal.empty() && locale.decimal != ".") {
    const size_t at = c.find(locale.decimal);
    if (at != std::string::npos) {
      // With "," as the decimal sign, "1,5" becomes "1.5", while "1.234,5" and "1,2,3" are refused
      // rather than guessed at.
      if (c.find('.') != std::string::npos || c.find(locale.decimal, at + 1) != std::string::npos) return std::nullopt;
      c.replace(at, locale.decimal.size(), ".");
    }
  }
  // Infinities and NaN pass, so callers that need a finite value must check.
  return qelParseDouble(c, QelNumberRule::anyValue);
}

std::optional<double> qelReadTypedDecimal(std::string_view text) {
  return qelReadTypedDecimal(text, *qelCurrentDisplayLocale());
}

std::string qelTypedDecimalText(std::string_view cText) {
  const auto locale = qelCurrentDisplayLocale();
  std::string local;
  for (const char c : cText) {
    if (c == '.' && !locale->decimal.empty()) local += locale->decimal;
    else if (c == '-' && !locale->minus.empty()) local += locale->minus;
    else local += c;
  }
  return local;
}

std::string qelTypedDecimalExample(std::string_view cText) {
  const std::string local = qelTypedDecimalText(cText);
  // "1.5" yields "1,5 or 1.5" under a comma locale.
  if (local == cText) return local;
  return local + " or " + std::string(cText);
}
