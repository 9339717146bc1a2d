// Reads arbitrary bytes as a URL. Whatever reads must write encoded text that is ASCII, reads back
// as the same kind of address and writes itself again unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/url.h"

namespace fuzz_url_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace fuzz_url_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_url_detail::check;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto url = QelUrl::parse(input);
  if (!url) return 0;

  const std::string text = url->encoded();
  for (char c : text) check(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F);
  const auto again = QelUrl::parse(text);
  check(again.has_value());
  check(again->scheme == url->scheme);
  check(again->host == url->host);
  check(again->port == url->port);
  check(again->isHttpsWithHost() == url->isHttpsWithHost());
  check(again->query.has_value() == url->query.has_value());
  check(again->fragment.has_value() == url->fragment.has_value());
  check(again->encoded() == text);
  return 0;
}
