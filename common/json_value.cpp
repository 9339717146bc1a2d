/*
 * Makes JSON values from C++ data, reads them back, compares them and hashes them. The builders
 * put text into well-formed UTF-8 or number form first, then store it in the value's own bytes or
 * in a reference-counted node. The flags byte records which was chosen, so the readers test it
 * before touching a node. An empty container has no node and is told apart by its kind alone.
 * Equality and hashing go through the same accessors and must stay in agreement: whatever the hash
 * takes in has to be something equality compares.
 */
#include "common/json_value.h"

#include <charconv>
#include <cmath>
#include <new>

#include "common/json_number.h"
#include "common/json_scan.h"
#include "common/text.h"

namespace json_value_detail {

// Shared empties let members() and elements() return a reference for a value of another kind or
// for a container without a node.
const std::vector<QelJsonValue> kNoElements;
const std::vector<QelJsonValue::Member> kNoMembers;

// 64-bit mixing step (from splitmix64) so that order and nesting change the hash.
size_t mix(size_t h, size_t x) noexcept {
  // The added constant keeps mix(0, 0) from staying at zero. The arithmetic wraps modulo 2^64 by
  // design.
  uint64_t z = static_cast<uint64_t>(h) ^ (static_cast<uint64_t>(x) + 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<size_t>(z ^ (z >> 31));
}

size_t hashText(std::string_view text) noexcept { return std::hash<std::string_view>{}(text); }

using Leaves = std::vector<std::pair<std::vector<std::string>, QelJsonValue>>;

// `path` serves as a stack: each push is undone after the recursive call, so a leaf copies exactly
// its own path. Empty containers fall through to the last branch and count as leaves. For
// {"a":[5,{}]} and an empty starting path, the result is a/1 with 5 and a/2 with {}. The recursion
// goes as deep as the tree.
void collectLeaves(const QelJsonValue& value, std::vector<std::string>& path, Leaves& out) {
  if (value.isObject() && !value.members().empty()) {
    for (const auto& member : value.members()) {
      path.push_back(member.key);
      collectLeaves(member.value, path, out);
      path.pop_back();
    }
  } else if (value.isArray() && !value.elements().empty()) {
    size_t position = 0;
    for (const auto& element : value.elements()) {
      path.push_back(std::to_string(++position));
      collectLeaves(element, path, out);
      path.pop_back();
    }
  } else {
    out.emplace_back(path, value);
  }
}

// A byte-array element: a number written as a decimal integer (one optional sign) from 0 to 255.
std::optional<uint8_t> byteOf(const QelJsonValue& element) {
  if (!element.isNumber()) return std::nullopt;
  std::string_view text = element.text();
  // The sign is dropped only for the digit check, which refuses forms such as "1.0" and "1e2". The
  // conversion below reads the full text, so "-5" passes the digits but fails the range.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (!json_scan::isDigit(c)) return std::nullopt;
  const auto value = qelParseInt64(element.text());
  if (!value || *value < 0 || *value > 255) return std::nullopt;
  return static_cast<uint8_t>(*value);
}

}  // namespace json_value_detail

// --- building ---------------------------------------------------------------------------------

QelJsonValue QelJsonValue::fromLongText(Kind kind, std::string_view text) {
  // One block holds the node and, right behind it, the characters, with no terminating zero. As it
  // comes from ::operator new, destroy() must free it by hand instead of with a delete expression.
  void* memory = ::operator new(sizeof(TextNode) + text.size());
  auto* node = new (memory) TextNode;
  node->size = text.size();
  std::memcpy(node->chars(), text.data(), text.size());
  return fromNode(kind, node);
}

// Takes over the one reference a new node starts with, so there is no retain here. kHasNode is
// 0x80, which no inline length (at most 14) can reach.
QelJsonValue QelJsonValue::fromNode(Kind kind, Node* node) noexcept {
  QelJsonValue value(kind);
  std::memcpy(value.bytes_, &node, sizeof node);
  value.bytes_[kFlagsByte] = kHasNode;
  return value;
}

// Runs when the last reference goes. Node has no virtual destructor, so the kind must pick the
// concrete type. Deleting a container releases its children, which may come back here for theirs.
void QelJsonValue::destroy(Kind kind, Node* node) noexcept {
  switch (kind) {
    case Kind::object:
      delete static_cast<ObjectNode*>(node);
      break;
    case Kind::array:
      delete static_cast<ArrayNode*>(node);
      break;
    case Kind::string:
    case Kind::number: {
      auto* text = static_cast<TextNode*>(node);
      text->~TextNode();
      ::operator delete(text);
      break;
    }
    case Kind::boolean:
    case Kind::null:
      break;
  }
}

QelJsonValue QelJsonValue::object(std::vector<Member> members) {
  if (members.empty()) return QelJsonValue(Kind::object);
  // Keys are repaired before the node exists, because its member list is const and its text size
  // is counted from the final keys.
  for (auto& member : members) member.key = json_scan::repairedUtf8(std::move(member.key));
  return fromNode(Kind::object, new ObjectNode(std::move(members)));
}

QelJsonValue QelJsonValue::array(std::vector<QelJsonValue> elements) {
  if (elements.empty()) return QelJsonValue(Kind::array);
  return fromNode(Kind::array, new ArrayNode(std::move(elements)));
}

QelJsonValue QelJsonValue::string(std::string text) {
  // Repair comes before the choice of storage, since it can lengthen the text: 14 bytes with one
  // malformed byte become 16 and no longer fit inline.
  return fromText(Kind::string, json_scan::repairedUtf8(std::move(text)));
}

QelJsonValue QelJsonValue::number(double value) {
  if (!std::isfinite(value)) return QelJsonValue();
  char buffer[32];
  // to_chars writes no terminating zero, so the length comes from result.ptr. The longest
  // shortest-form double takes 24 characters.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return fromText(Kind::number, std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

QelJsonValue QelJsonValue::integer(int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return fromText(Kind::number, std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

QelJsonValue QelJsonValue::numberText(std::string text) {
  // Lenient forms such as ".5" are kept as written, while "+5" gives null because only the nan and
  // inf words may carry a plus sign.
  if (!json_scan::isNumberText(text)) return QelJsonValue();
  return fromText(Kind::number, text);
}

QelJsonValue QelJsonValue::boolean(bool value) {
  QelJsonValue result(Kind::boolean);
  result.bytes_[0] = value ? 1 : 0;
  return result;
}

// --- reading ----------------------------------------------------------------------------------

const std::vector<QelJsonValue::Member>& QelJsonValue::members() const noexcept {
  // The node test matters for an empty object, whose pointer bytes are all zero.
  if (isObject() && hasNode()) return static_cast<const ObjectNode*>(node())->members;
  return json_value_detail::kNoMembers;
}

const std::vector<QelJsonValue>& QelJsonValue::elements() const noexcept {
  if (isArray() && hasNode()) return static_cast<const ArrayNode*>(node())->elements;
  return json_value_detail::kNoElements;
}

std::string_view QelJsonValue::text() const noexcept {
  if (!isString() && !isNumber()) return {};
  if (hasNode()) {
    const auto* text = static_cast<const TextNode*>(node());
    return std::string_view(text->chars(), text->size);
  }
  // Without a node, the flags byte is the inline length itself.
  return std::string_view(reinterpret_cast<const char*>(bytes_), bytes_[kFlagsByte]);
}

std::optional<bool> QelJsonValue::boolValue() const noexcept {
  if (!isBool()) return std::nullopt;
  return bytes_[0] != 0;
}

// A linear search. The pointer leads into the shared node, so it holds for as long as some value
// keeps that node.
const QelJsonValue* QelJsonValue::find(std::string_view key) const noexcept {
  for (const auto& member : members())
    if (member.key == key) return &member.value;
  return nullptr;
}

std::optional<double> QelJsonValue::doubleValue() const {
  if (!isString() && !isNumber()) return std::nullopt;
  return qelJsonNumberDouble(text());
}

std::optional<int64_t> QelJsonValue::intValue() const {
  if (!isString() && !isNumber()) return std::nullopt;
  return qelJsonNumberInteger(text());
}

std::vector<std::pair<std::vector<std::string>, QelJsonValue>> QelJsonValue::leaves(
    const std::vector<std::string>& path) const {
  json_value_detail::Leaves out;
  // A copy, because collectLeaves changes the path as it walks.
  std::vector<std::string> working = path;
  json_value_detail::collectLeaves(*this, working, out);
  return out;
}

bool QelJsonValue::isByteArray() const {
  const auto& items = elements();
  // Also covers values that are not arrays, as elements() is empty for them.
  if (items.empty()) return false;
  for (const auto& element : items)
    if (!json_value_detail::byteOf(element)) return false;
  return true;
}

std::optional<std::string> QelJsonValue::bytesHex() const {
  if (!isByteArray()) return std::nullopt;
  static constexpr char digits[] = "0123456789ABCDEF";
  const auto& items = elements();
  std::string out;
  // Two digits a byte plus the group spaces: 5 bytes reserve 10 + 1 = 11, the length of "01020304
  // 05".
  out.reserve(items.size() * 2 + items.size() / 4);
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0 && i % 4 == 0) out.push_back(' ');
    // Dereferencing relies on isByteArray() having accepted each element above.
    const uint8_t byte = *json_value_detail::byteOf(items[i]);
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0xF]);
  }
  return out;
}

std::optional<std::string> QelJsonValue::bytesText() const {
  if (!isByteArray()) return std::nullopt;
  std::string out;
  out.reserve(elements().size());
  for (const auto& element : elements()) {
    const uint8_t byte = *json_value_detail::byteOf(element);
    // One byte outside the set, a tab for instance, refuses the whole text.
    if ((byte < 0x20 || byte > 0x7E) && byte != '\n' && byte != '\r') return std::nullopt;
    out.push_back(static_cast<char>(byte));
  }
  return out;
}

// --- equality and hashing ---------------------------------------------------------------------

bool operator==(const QelJsonValue& a, const QelJsonValue& b) noexcept {
  using Kind = QelJsonValue::Kind;
  if (a.kind() != b.kind()) return false;
  // Copies of a value share their node, so this spares walking the whole tree.
  if (a.hasNode() && b.hasNode() && a.node() == b.node()) return true;  // shared tree
  switch (a.kind()) {
    case Kind::object:
      return a.members() == b.members();
    case Kind::array:
      return a.elements() == b.elements();
    case Kind::string:
    case Kind::number:
      return a.text() == b.text();
    case Kind::boolean:
      return a.boolValue() == b.boolValue();
    case Kind::null:
      return true;
  }
  return false;
}

size_t QelJsonValue::hash() const noexcept {
  using json_value_detail::mix;
  // Starting from the kind sets the string "1" apart from the number 1, which are unequal though
  // their texts match.
  size_t h = mix(0, static_cast<size_t>(kind()));
  switch (kind()) {
    case Kind::object:
      // Nothing is cached: each call walks the whole tree below this value.
      h = mix(h, members().size());
      for (const auto& member : members()) {
        h = mix(h, json_value_detail::hashText(member.key));
        h = mix(h, member.value.hash());
      }
      break;
    case Kind::array:
      h = mix(h, elements().size());
      for (const auto& element : elements()) h = mix(h, element.hash());
      break;
    case Kind::string:
    case Kind::number:
      h = mix(h, json_value_detail::hashText(text()));
      break;
    case Kind::boolean:
      h = mix(h, bytes_[0]);
      break;
    case Kind::null:
      break;
  }
  return h;
}

size_t std::hash<QelJsonValue::Member>::operator()(const QelJsonValue::Member& member) const noexcept {
  // Uses the key and value that Member's equality compares, so equal members hash alike.
  return json_value_detail::mix(json_value_detail::hashText(member.key), member.value.hash());
}
