// Header values that steer HTTP polling, read from whatever a server sends: every result must be a
// finite number in its range or nothing, and no read may leave the value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sources/decoders/http_date.h"
#include "sources/decoders/http_header_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  const QelDate now = QelDate::fromUnixSeconds(1'773'144'000);

  const std::string_view piece = qelFirstHeaderPiece(value);
  if (!piece.empty() && (piece.data() < value.data() || piece.data() + piece.size() > value.data() + size))
    __builtin_trap();
  if (const auto seconds = qelHeaderSeconds(value); seconds && !std::isfinite(*seconds)) __builtin_trap();
  (void)qelRateLimitRemaining(value);
  if (const auto reset = qelRateLimitResetSeconds(value, now); reset && !std::isfinite(*reset))
    __builtin_trap();
  if (const auto wait = qelRetryAfterSeconds(value, now); wait && !(*wait >= 0 && std::isfinite(*wait)))
    __builtin_trap();
  if (const auto date = qelParseHttpDate(value, now); date && !std::isfinite(date->sinceReference))
    __builtin_trap();
  return 0;
}
