#pragma once
// The project's one JSON value, parser and writer. Objects keep their members in text order
// (repeated keys included) and numbers keep their source text; nothing is converted until asked.
//
// A value is 16 bytes: a kind tag and either a short text held inline (strings and numbers up to 14
// bytes, the flag of a bool) or a reference to an immutable, reference-counted node. Copying a
// value copies the reference; trees are shared, never deep-copied, and never change once built, so
// values may be read from any number of threads at once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QelJsonParser;

class QelJsonValue {
 public:
  // The order is the alternative's index in hashing (object 0 ... null 5).
  enum class Kind : uint8_t { object, array, string, number, boolean, null };

  struct Member;

  QelJsonValue() noexcept;  // null

  // The value of the whole text, or nothing when the text is not JSON as this parser accepts it
  // (trailing text, nesting deeper than 200 levels, a raw control byte in a string, ...).
  static std::optional<QelJsonValue> parse(std::string_view utf8);

  // Building. Texts given here are UTF-8; malformed sequences become U+FFFD (keys of `object` too).
  static QelJsonValue object(std::vector<Member> members);
  static QelJsonValue array(std::vector<QelJsonValue> elements);
  static QelJsonValue string(std::string text);
  // The shortest text that reads back to the same double; integral values have no ".0".
  // NaN and the infinities have no JSON form and give null.
  static QelJsonValue number(double value);
  static QelJsonValue integer(int64_t value);
  // A number kept verbatim. The text must be a whole number as the parser reads one (including
  // the nan/inf words); any other text gives null, so it can never break the written JSON.
  static QelJsonValue numberText(std::string text);
  static QelJsonValue boolean(bool value);

  Kind kind() const noexcept { return static_cast<Kind>(bytes_[kKindByte]); }
  bool isObject() const noexcept { return kind() == Kind::object; }
  bool isArray() const noexcept { return kind() == Kind::array; }
  bool isString() const noexcept { return kind() == Kind::string; }
  bool isNumber() const noexcept { return kind() == Kind::number; }
  bool isBool() const noexcept { return kind() == Kind::boolean; }
  bool isNull() const noexcept { return kind() == Kind::null; }

  const std::vector<Member>& members() const noexcept;        // empty unless an object
  const std::vector<QelJsonValue>& elements() const noexcept;  // empty unless an array
  // The text of a string or the kept text of a number; empty for the other kinds. The view lives
  // as long as this value (short texts are stored inside the value itself).
  std::string_view text() const noexcept;
  std::optional<bool> boolValue() const noexcept;

  // The value of the first member with that key (byte-wise, case-sensitive comparison); nullptr
  // when absent or when this is not an object.
  const QelJsonValue* find(std::string_view key) const noexcept;

  // Numbers and numeric strings, read as strtod reads them in the C locale. The whole text must be
  // consumed and must not begin with white space; non-finite results are absent.
  std::optional<double> doubleValue() const;
  // As doubleValue, when the number is integral and its magnitude is below 9e15.
  std::optional<int64_t> intValue() const;

  // Compact JSON text without any whitespace; numbers are written as kept.
  std::string jsonText() const;
  void appendJsonText(std::string& out) const;

  // Depth first in stored order: the scalars (and empty containers) with their paths below `path`.
  // Array positions are written in decimal counting from "1".
  std::vector<std::pair<std::vector<std::string>, QelJsonValue>> leaves(
      const std::vector<std::string>& path = {}) const;

  // A non-empty array whose elements are all numbers written as decimal integers 0...255.
  bool isByteArray() const;
  // The bytes as upper-case hex, four to a group, groups separated by one space ("01020304 05FF").
  std::optional<std::string> bytesHex() const;
  // The bytes as ASCII text when every byte is printable, a line feed or a carriage return.
  std::optional<std::string> bytesText() const;

  // Same kind and equal payloads; numbers compare their texts (1 and 1.0 differ), objects their
  // members in order.
  friend bool operator==(const QelJsonValue& a, const QelJsonValue& b) noexcept;
  size_t hash() const noexcept;

  QelJsonValue(const QelJsonValue& other) noexcept;
  QelJsonValue(QelJsonValue&& other) noexcept;
  QelJsonValue& operator=(const QelJsonValue& other) noexcept;
  QelJsonValue& operator=(QelJsonValue&& other) noexcept;
  ~QelJsonValue();

 private:
  friend class QelJsonParser;
  struct Node;
  struct TextNode;
  struct ArrayNode;
  struct ObjectNode;

  static constexpr size_t kInlineCapacity = 14;
  static constexpr size_t kFlagsByte = 14;  // kHasNode, or the inline text's length
  static constexpr size_t kKindByte = 15;
  static constexpr uint8_t kHasNode = 0x80;

  explicit QelJsonValue(Kind kind) noexcept;
  // A string or number from text that is already known to be well formed.
  static QelJsonValue fromText(Kind kind, std::string_view text);
  static QelJsonValue fromLongText(Kind kind, std::string_view text);
  static QelJsonValue fromNode(Kind kind, Node* node) noexcept;

  // The size of the compact text when no string in it needs an escape (a lower bound otherwise);
  // containers keep theirs from when they were made, so the writer sizes its output at once.
  size_t jsonTextSizeWithoutEscapes() const noexcept;
  void writeJsonText(std::string& out) const;

  bool hasNode() const noexcept { return (bytes_[kFlagsByte] & kHasNode) != 0; }
  Node* node() const noexcept {
    Node* n;
    std::memcpy(&n, bytes_, sizeof n);
    return n;
  }
  void retain() const noexcept;
  void release() noexcept;
  static void destroy(Kind kind, Node* node) noexcept;

  alignas(8) unsigned char bytes_[16];
};

struct QelJsonValue::Member {
  std::string key;
  QelJsonValue value;

  friend bool operator==(const Member& a, const Member& b) noexcept {
    return a.key == b.key && a.value == b.value;
  }
};

struct QelJsonValue::Node {
  mutable std::atomic<size_t> refs{1};
};

// A long string's or number's bytes follow the node in the same allocation.
struct QelJsonValue::TextNode : Node {
  size_t size = 0;
  const char* chars() const noexcept { return reinterpret_cast<const char*>(this + 1); }
  char* chars() noexcept { return reinterpret_cast<char*>(this + 1); }
};

// Containers know the size of their text (see jsonTextSizeWithoutEscapes()): the parser adds it
// up as it reads the elements, the builders count it when they make the node. It costs no memory:
// the allocator hands out the same block with or without it.
struct QelJsonValue::ArrayNode : Node {
  explicit ArrayNode(std::vector<QelJsonValue> e) noexcept : ArrayNode(std::move(e), 0) {
    for (const auto& element : elements) jsonTextSize += element.jsonTextSizeWithoutEscapes();
  }
  // `textSize`: the sum of the elements' sizes.
  ArrayNode(std::vector<QelJsonValue> e, size_t textSize) noexcept
      : elements(std::move(e)), jsonTextSize(textSize + textAround(elements.size())) {}
  // The brackets and a comma between elements.
  static size_t textAround(size_t count) noexcept { return 2 + count - (count == 0 ? 0 : 1); }

  const std::vector<QelJsonValue> elements;
  size_t jsonTextSize;  // set while the node is made, like everything else in it
};

struct QelJsonValue::ObjectNode : Node {
  explicit ObjectNode(std::vector<Member> m) noexcept : ObjectNode(std::move(m), 0) {
    for (const auto& member : members)
      jsonTextSize += member.key.size() + member.value.jsonTextSizeWithoutEscapes();
  }
  // `textSize`: the sum of the members' keys and values.
  ObjectNode(std::vector<Member> m, size_t textSize) noexcept
      : members(std::move(m)), jsonTextSize(textSize + textAround(members.size())) {}
  // The braces, and per member the quotes of its key and a colon, with a comma between members.
  static size_t textAround(size_t count) noexcept { return 2 + 4 * count - (count == 0 ? 0 : 1); }

  const std::vector<Member> members;
  size_t jsonTextSize;  // set while the node is made, like everything else in it
};

inline size_t QelJsonValue::jsonTextSizeWithoutEscapes() const noexcept {
  switch (kind()) {
    case Kind::object:
      return hasNode() ? static_cast<const ObjectNode*>(node())->jsonTextSize : 2;
    case Kind::array:
      return hasNode() ? static_cast<const ArrayNode*>(node())->jsonTextSize : 2;
    case Kind::string:
      return text().size() + 2;
    case Kind::number:
      return text().size();
    case Kind::boolean:
      return bytes_[0] ? 4 : 5;
    case Kind::null:
      return 4;
  }
  return 0;
}

inline QelJsonValue::QelJsonValue() noexcept : QelJsonValue(Kind::null) {}

inline QelJsonValue QelJsonValue::fromText(Kind kind, std::string_view text) {
  if (text.size() > kInlineCapacity) return fromLongText(kind, text);
  QelJsonValue value(kind);
  std::memcpy(value.bytes_, text.data(), text.size());
  value.bytes_[kFlagsByte] = static_cast<unsigned char>(text.size());
  return value;
}

inline QelJsonValue::QelJsonValue(Kind kind) noexcept : bytes_{} {
  bytes_[kKindByte] = static_cast<unsigned char>(kind);
}

inline void QelJsonValue::retain() const noexcept {
  if (hasNode()) node()->refs.fetch_add(1, std::memory_order_relaxed);
}

inline void QelJsonValue::release() noexcept {
  if (hasNode()) {
    Node* n = node();
    if (n->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(kind(), n);
  }
}

inline QelJsonValue::QelJsonValue(const QelJsonValue& other) noexcept {
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  retain();
}

inline QelJsonValue::QelJsonValue(QelJsonValue&& other) noexcept {
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  std::memset(other.bytes_, 0, sizeof bytes_);
  other.bytes_[kKindByte] = static_cast<unsigned char>(Kind::null);
}

inline QelJsonValue& QelJsonValue::operator=(const QelJsonValue& other) noexcept {
  other.retain();  // first, so that self-assignment keeps the node alive
  release();
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  return *this;
}

inline QelJsonValue& QelJsonValue::operator=(QelJsonValue&& other) noexcept {
  if (this != &other) {
    release();
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    std::memset(other.bytes_, 0, sizeof bytes_);
    other.bytes_[kKindByte] = static_cast<unsigned char>(Kind::null);
  }
  return *this;
}

inline QelJsonValue::~QelJsonValue() { release(); }

// Appends `text` as a quoted JSON string, exactly as the writer quotes strings. The text must be
// valid UTF-8 (QelJsonValue::string repairs text that is not).
void qelJsonAppendQuoted(std::string& out, std::string_view text);
// Whether the text is valid UTF-8, so that it can be quoted as it stands.
bool qelJsonIsValidUtf8(std::string_view text) noexcept;

template <>
struct std::hash<QelJsonValue> {
  size_t operator()(const QelJsonValue& value) const noexcept { return value.hash(); }
};

template <>
struct std::hash<QelJsonValue::Member> {
  size_t operator()(const QelJsonValue::Member& member) const noexcept;
};
