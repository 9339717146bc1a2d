// Parses arbitrary bytes. Whatever parses must be written as JSON that parses back to an equal
// value with the same hash, and the accessors must hold on whatever shape came out. What the strict
// reader takes, the lenient one reads as the same value, and its written text is standard JSON.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json_strict.h"
#include "common/json_value.h"

namespace fuzz_json_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

void exercise(const QelJsonValue& value) {
  (void)value.doubleValue();
  (void)value.intValue();
  if (value.bytesHex().has_value() != value.isByteArray()) std::abort();
  (void)value.bytesText();
  (void)value.find("a");
  for (const auto& member : value.members()) check(value.find(member.key) != nullptr);
}

}  // namespace fuzz_json_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_json_detail::check;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto strict = qelParseStrictJson(input)) {
    const std::string_view bom = "\xEF\xBB\xBF";
    const auto lenient = QelJsonValue::parse(input.starts_with(bom) ? input.substr(bom.size()) : input);
    check(lenient.has_value() && *lenient == *strict);
    const auto written = qelParseStrictJson(strict->jsonText());
    check(written.has_value() && *written == *strict);
  }
  const auto value = QelJsonValue::parse(input);
  if (!value) return 0;

  const std::string text = value->jsonText();
  const auto again = QelJsonValue::parse(text);
  check(again.has_value());
  check(*again == *value);
  check(again->hash() == value->hash());
  check(again->jsonText() == text);

  fuzz_json_detail::exercise(*value);
  for (const auto& [path, leaf] : value->leaves()) {
    fuzz_json_detail::exercise(leaf);
    check(!leaf.isObject() || leaf.members().empty());
    check(!leaf.isArray() || leaf.elements().empty());
  }
  return 0;
}
