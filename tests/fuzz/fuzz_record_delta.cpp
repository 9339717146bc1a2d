// Reads arbitrary JSON as a pair of stored APRS station records [base, record] and writes the
// record as its difference from the base, as a stored point keeps its record. Applied to the base,
// the difference must give back the record to the bit: the JSON text of what reads back is the
// record's own, the sign of every zero in its lists and maps included.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/json_decode_error.h"
#include "common/json_value.h"
#include "model/aprs/station.h"
#include "model/record_delta.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto json = QelJsonValue::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!json || !json->isArray() || json->elements().size() != 2) return 0;
  QelStation base, record;
  try {
    base = QelStation::fromJson(json->elements()[0]);
    record = QelStation::fromJson(json->elements()[1]);
  } catch (const QelJsonDecodeError&) {
    return 0;
  }
  std::string expected;
  try {
    expected = record.toJson().jsonText();
  } catch (const std::exception&) {
    return 0;  // numbers with no JSON form are refused when written
  }
  std::string bytes;
  qelWriteRecordDifference(base, record, bytes);
  QelStation read = base;
  const uint8_t* end = qelApplyRecordDifference(read, reinterpret_cast<const uint8_t*>(bytes.data()));
  if (end != reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size()) std::abort();
  if (!(read == record) || read.toJson().jsonText() != expected) std::abort();
  return 0;
}
