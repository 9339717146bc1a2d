// Reads arbitrary bytes as a ZIP archive, extracts every entry and reads the GTFS static tables
// from it, and reads the bytes themselves as a CSV table. A fault must be a ZipError or a
// QelGtfsStaticError, never a crash, a read outside the input or an output larger than the
// reader's cap or than the input could inflate to.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "feeds/transit/decoders/gtfs_static_names.h"
#include "feeds/transit/decoders/zip_reader.h"

namespace fuzz_zip_reader_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace fuzz_zip_reader_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_zip_reader_detail::check;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    const QelZipReader zip(input);
    check(zip.entries().size() <= size / 46);
    for (const auto& entry : zip.entries()) {
      try {
        const std::string bytes = zip.data(entry);
        check(bytes.size() <= (size + 17) * 1032);
        check(QelZipReader::crc32(bytes) == entry.crc32);
      } catch (const QelZipReader::ZipError&) {
      }
    }
    (void)zip.entry("routes.txt");
  } catch (const QelZipReader::ZipError&) {
  }
  try {
    const auto names = QelGtfsStaticNames::parse(input, "u", QelDate{}, std::nullopt, std::nullopt);
    check(QelJsonValue::parse(names.jsonText()).has_value());
  } catch (const QelZipReader::ZipError&) {
  } catch (const QelGtfsStaticError&) {
  }
  (void)QelGtfsStaticNames::csvRows(input);
  return 0;
}
