// Reads arbitrary bytes as an update feed and its version texts. A feed that reads must carry a
// version that reads, and no version is newer than itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/decoders/update_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto feed = QelUpdateFeed::parse(input)) {
    if (!qelParseVersion(feed->version)) std::abort();
    if (qelIsNewerVersion(feed->version, feed->version)) std::abort();
  }
  const size_t split = input.find('\n');
  const std::string_view a = input.substr(0, split);
  const std::string_view b = split == std::string_view::npos ? std::string_view{} : input.substr(split + 1);
  if (qelIsNewerVersion(a, b) && qelIsNewerVersion(b, a)) std::abort();
  return 0;
}
