/*
 * Loads the device table from JSON and finds the device behind a tocall or a Mic-E comment.
 * Parsing reads each section on its own and hands the results to the constructor, which sorts the
 * tocall patterns and then indexes them by their first three bytes. A tocall look-up merges the
 * matching bucket with the patterns that have an early wildcard, so the first match is the same as
 * in a walk over the whole sorted list. Mic-E look-ups build a short key and search one of two
 * maps.
 */
#include "model/aprs/device_table.h"

#include <algorithm>
#include <utility>

#include "common/json_value.h"
#include "model/aprs/symbol_index.h"

namespace device_table_detail {

constexpr size_t kBucketBytes = 3;

// The same three characters that matches() treats specially; a lower-case "n" in a pattern is
// therefore never a literal, while "N" is.
bool isWildcard(char c) { return c == '*' || c == '?' || c == 'n'; }

std::optional<std::string> stringMember(const QelJsonValue& object, std::string_view key) {
  const QelJsonValue* value = object.find(key);
  if (!value || !value->isString()) return std::nullopt;
  return std::string(value->text());
}

// Members of the wrong type are left absent; the others are kept.
QelAprsDevices::Device readDevice(const QelJsonValue& object) {
  QelAprsDevices::Device device;
  device.vendor = stringMember(object, "vendor");
  device.model = stringMember(object, "model");
  device.deviceClass = stringMember(object, "class");
  device.os = stringMember(object, "os");
  // One element that is not a string empties the whole list, rather than leaving a partial one.
  if (const QelJsonValue* features = object.find("features"); features && features->isArray()) {
    std::vector<std::string> list;
    list.reserve(features->elements().size());
    for (const auto& element : features->elements()) {
      if (!element.isString()) {
        list.clear();
        break;
      }
      list.emplace_back(element.text());
    }
    device.features = std::move(list);
  }
  return device;
}

// A section that is an object of objects, each read by `read`; nothing when it is not one.
template <class Read>
bool forEachObjectMember(const QelJsonValue* section, Read&& read) {
  if (!section || !section->isObject()) return false;
  // All members are checked before the first is read, so `read` never runs for a section that is
  // then refused.
  for (const auto& member : section->members())
    if (!member.value.isObject()) return false;
  for (const auto& member : section->members()) read(member.key, member.value);
  return true;
}

QelAprsDevices::Devices readDevices(const QelJsonValue* section) {
  QelAprsDevices::Devices out;
  const bool ok = forEachObjectMember(section, [&](const std::string& key, const QelJsonValue& value) {
    out[key] = readDevice(value);
  });
  return ok ? out : QelAprsDevices::Devices{};
}

// A byte as a key character: a byte that is not UTF-8 on its own becomes U+FFFD.
void appendKeyByte(std::string& key, uint8_t byte) {
  // Every byte from 0x80 up adds the same three bytes, the UTF-8 form of U+FFFD, so such bytes all
  // look up the same key.
  if (byte < 0x80) key += char(byte);
  else key += "\xEF\xBF\xBD";
}

}  // namespace device_table_detail

QelAprsDevices::QelAprsDevices(std::vector<Tocall> tocalls, Devices mice, Devices micelegacy, Texts classes)
    : tocalls_(std::move(tocalls)), mice_(std::move(mice)), micelegacy_(std::move(micelegacy)),
      classes_(std::move(classes)) {
  // The index stores positions in tocalls_, so sorting has to come first and the order must not
  // change afterwards.
  sortTocalls(tocalls_);
  buildIndex();
}

const QelAprsDevices& QelAprsDevices::shared() {
  // A failed load leaves an empty table here for the rest of the process, as the initialiser runs
  // only once.
  static const QelAprsDevices table = load(QelAprsSymbolIndex::resourceUrl("tocalls.dense", "json"));
  return table;
}

QelAprsDevices QelAprsDevices::load(const std::optional<std::filesystem::path>& file, std::string* diagnostic) {
  std::optional<QelAprsDevices> table;
  if (file) {
    if (const auto text = QelAprsSymbolIndex::readFile(*file)) table = parse(*text);
  }
  if (table) return std::move(*table);
  if (diagnostic) *diagnostic = "No APRS device table at " + (file ? file->string() : std::string("nil"));
  return {};
}

std::optional<QelAprsDevices> QelAprsDevices::parse(std::string_view jsonText) {
  namespace detail = device_table_detail;
  const auto json = QelJsonValue::parse(jsonText);
  if (!json || !json->isObject()) return std::nullopt;

  // Through a map, so a repeated key keeps its last device, like the other sections.
  std::vector<Tocall> tocalls;
  for (auto& [pattern, device] : detail::readDevices(json->find("tocalls")))
    tocalls.push_back({pattern, std::move(device)});

  Texts classes;
  const bool classesOk =
      detail::forEachObjectMember(json->find("classes"), [&](const std::string& key, const QelJsonValue& value) {
        // An entry without a "shown" string is skipped alone; an entry that is not an object
        // empties the section.
        if (auto shown = detail::stringMember(value, "shown")) classes[key] = std::move(*shown);
      });
  if (!classesOk) classes.clear();

  return QelAprsDevices(std::move(tocalls), detail::readDevices(json->find("mice")),
                        detail::readDevices(json->find("micelegacy")), std::move(classes));
}

// "AB?n" matches "ABx7", but not "ABxy" (no digit) or "ABx77" (one byte left over). "AB*" also
// matches "AB", because the star is tested before the end of the text; whatever follows a star is
// ignored.
bool QelAprsDevices::matches(std::string_view pattern, std::string_view text) {
  size_t i = 0;
  for (; i < pattern.size(); ++i) {
    const char p = pattern[i];
    if (p == '*') return true;
    if (i >= text.size()) return false;
    const char t = text[i];
    if (p == '?') continue;
    if (p == 'n') {
      if (t < '0' || t > '9') return false;
      continue;
    }
    if (p != t) return false;
  }
  return text.size() == pattern.size();
}

size_t QelAprsDevices::literalCount(std::string_view pattern) {
  return size_t(std::count_if(pattern.begin(), pattern.end(),
                              [](char c) { return !device_table_detail::isWildcard(c); }));
}

void QelAprsDevices::sortTocalls(std::vector<Tocall>& tocalls) {
  std::stable_sort(tocalls.begin(), tocalls.end(), [](const Tocall& a, const Tocall& b) {
    const size_t la = literalCount(a.pattern), lb = literalCount(b.pattern);
    if (la != lb) return la > lb;
    return a.pattern.size() > b.pattern.size();
  });
}

uint32_t QelAprsDevices::bucketKey(std::string_view text) {
  // Needs at least three bytes, which both callers check. "APR" gives 0x415052; the uint8_t casts
  // keep bytes from 0x80 up from being sign-extended into the other positions.
  return uint32_t(uint8_t(text[0])) << 16 | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2]));
}

void QelAprsDevices::buildIndex() {
  namespace detail = device_table_detail;
  // The map yields its keys in ascending order, which the binary search in deviceForTocall relies
  // on.
  std::map<uint32_t, std::vector<uint32_t>> buckets;
  for (size_t i = 0; i < tocalls_.size(); ++i) {
    const std::string_view pattern = tocalls_[i].pattern;
    const bool literalStart = pattern.size() >= detail::kBucketBytes &&
                              std::none_of(pattern.begin(), pattern.begin() + detail::kBucketBytes,
                                           detail::isWildcard);
    if (literalStart) buckets[bucketKey(pattern)].push_back(uint32_t(i));
    else general_.push_back(uint32_t(i));
  }
  buckets_.assign(std::make_move_iterator(buckets.begin()), std::make_move_iterator(buckets.end()));
}

const QelAprsDevices::Device* QelAprsDevices::deviceForTocall(std::string_view destination) const {
  // A pattern with three literal leading bytes can only match a text that starts with them.
  const std::vector<uint32_t>* bucket = nullptr;
  if (destination.size() >= device_table_detail::kBucketBytes) {
    const uint32_t key = bucketKey(destination);
    const auto it = std::lower_bound(buckets_.begin(), buckets_.end(), key,
                                     [](const auto& entry, uint32_t k) { return entry.first < k; });
    if (it != buckets_.end() && it->first == key) bucket = &it->second;
  }
  // Both lists ascend, so walking them merged keeps the sorted order of the whole table.
  size_t b = 0, g = 0;
  const size_t bucketSize = bucket ? bucket->size() : 0;
  while (b < bucketSize || g < general_.size()) {
    uint32_t index;
    // Takes the lower position of the two lists: bucket {2, 5} and general {3} are tried as 2, 3,
    // 5. Trying one list after the other could return a less specific pattern.
    if (g >= general_.size() || (b < bucketSize && (*bucket)[b] < general_[g])) index = (*bucket)[b++];
    else index = general_[g++];
    if (matches(tocalls_[index].pattern, destination)) return &tocalls_[index].device;
  }
  return nullptr;
}

std::optional<QelAprsDevices::MicEDevice> QelAprsDevices::deviceForMicE(std::optional<uint8_t> type,
                                                                       std::optional<uint8_t> secondToLast,
                                                                       std::optional<uint8_t> last) const {
  namespace detail = device_table_detail;
  if (!type) return std::nullopt;
  if (*type == 0x60 || *type == 0x27) {
    if (!secondToLast || !last) return std::nullopt;
    std::string key;
    detail::appendKeyByte(key, *secondToLast);
    detail::appendKeyByte(key, *last);
    // The 2 counts comment bytes, not key bytes; the key can be up to six bytes long after U+FFFD
    // replacement.
    if (const auto it = mice_.find(key); it != mice_.end()) return MicEDevice{&it->second, 2};
    return std::nullopt;
  }
  if (*type == '>' || *type == ']') {
    std::string key(1, char(*type));
    // The type with the last byte is tried before the type alone, so the longer code wins and its
    // one suffix byte is reported; a match on the type alone reports none.
    if (last) {
      detail::appendKeyByte(key, *last);
      if (const auto it = micelegacy_.find(key); it != micelegacy_.end()) return MicEDevice{&it->second, 1};
      // Back to the type byte alone; the appended part may have been one byte or three.
      key.resize(1);
    }
    if (const auto it = micelegacy_.find(key); it != micelegacy_.end()) return MicEDevice{&it->second, 0};
  }
  return std::nullopt;
}
