#pragma once
// A forward-only reader over JSON text for decoders that take a few members out of each line and
// need no value tree: it walks an object's members (or an array's elements) in text order and
// hands each one over as a span of the input, converted only when asked. It reads exactly what
// QelJsonValue::parse reads: the same grammar, the nan/inf words, the 200-level limit, escapes and
// malformed UTF-8 decoded alike, so a text is valid here exactly when the parser accepts it, and
// every value read from a span is the one the value tree holds.
//
// A member is handed over once its value has been read to its end, checked on the way; whether
// the whole text was valid is known only when next*() has returned false, so a caller keeps what
// it took from the members until valid() says so. Nothing is copied out of the input: spans and
// keys point into it (a key with escapes into the cursor), so the input must outlive them.
// Not thread-safe; cheap to make, one per walk.

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/json_number.h"
#include "common/key_table.h"
#include "common/json_scan.h"
#include "common/json_value.h"

// A value found in the text: its kind and its text as written (a string with its quotation marks,
// a container with its brackets). A number in the plain decimal form comes with its digits already
// read, so that converting it costs one multiplication.
class QelJsonSpan {
 public:
  using Kind = QelJsonValue::Kind;

  QelJsonSpan() = default;

  Kind kind() const noexcept { return kind_; }
  bool isObject() const noexcept { return kind_ == Kind::object; }
  bool isArray() const noexcept { return kind_ == Kind::array; }
  bool isString() const noexcept { return kind_ == Kind::string; }
  bool isNumber() const noexcept { return kind_ == Kind::number; }
  bool isBool() const noexcept { return kind_ == Kind::boolean; }
  bool isNull() const noexcept { return kind_ == Kind::null; }

  std::string_view written() const noexcept { return std::string_view(data_, size_); }
  // The text of a string (into the input, or into `buffer` when it had escapes or malformed
  // UTF-8) or of a number; empty for the other kinds. As QelJsonValue::text.
  std::string_view text(std::string& buffer) const {
    if (kind_ == Kind::string && plain_) return std::string_view(data_ + 1, size_ - 2);
    return otherText(buffer);
  }
  [[gnu::always_inline]] std::optional<bool> boolValue() const noexcept {
    if (kind_ != Kind::boolean) return std::nullopt;
    return *data_ == 't';
  }
  // As QelJsonValue::doubleValue and intValue: numbers and numeric strings. Forced inline: an
  // optional number returned from a call takes a trip through memory that stalls.
  [[gnu::always_inline]] std::optional<double> doubleValue() const {
    if (exact_) return exactValue();
    return otherDouble();
  }
  [[gnu::always_inline]] std::optional<int64_t> intValue() const {
    if (exact_ && exponent_ == 0) {  // a plain integer: its digits are its value
      const auto magnitude = static_cast<int64_t>(mantissa_);
      if (magnitude >= 9'000'000'000'000'000) return std::nullopt;
      return negative_ ? -magnitude : magnitude;
    }
    if (exact_) {
      // What qelJsonNumberInteger makes of the same text: the value when integral and below 9e15.
      const double value = exactValue();
      if (!(value < 9e15 && value > -9e15)) return std::nullopt;
      const auto whole = static_cast<int64_t>(value);
      if (static_cast<double>(whole) != value) return std::nullopt;
      return whole;
    }
    return otherInteger();
  }
  // The value as the value tree holds it, read again from its text.
  QelJsonValue tree() const;

 private:
  friend class QelJsonCursor;

  double exactValue() const noexcept {
    return qelJsonExactDecimal(mantissa_, exponent_, negative_);
  }
  void set(const char* data, const char* end, Kind kind, bool plain) noexcept {
    data_ = data;
    size_ = static_cast<size_t>(end - data);
    kind_ = kind;
    plain_ = plain;
    exact_ = false;
  }
  std::string_view otherText(std::string& buffer) const;
  // Numbers the cursor did not read on its way, and numeric strings.
  std::optional<double> otherDouble() const;
  std::optional<int64_t> otherInteger() const;

  const char* data_ = nullptr;
  size_t size_ = 0;
  // A number with exact_: mantissa_ times ten to the exponent_ (within ±22), negated by negative_.
  uint64_t mantissa_ = 0;
  int16_t exponent_ = 0;
  Kind kind_ = Kind::null;
  bool plain_ = true;  // a string whose value is the text between its quotation marks
  bool exact_ = false;  // only ever set on numbers
  bool negative_ = false;
};

class QelJsonCursor {
 public:
  // Over a whole document (one value, white space around it allowed), or over a span from
  // another cursor, which that cursor has checked already.
  explicit QelJsonCursor(std::string_view text) noexcept
      : p_(text.data()), end_(text.data() + text.size()) {}
  // A span was checked when its cursor read it, so containers nested in it are only measured.
  explicit QelJsonCursor(const QelJsonSpan& span) noexcept : QelJsonCursor(span.written()) {
    checked_ = true;
  }

  // The next member of the object the text is; false after the last one, or at the first fault
  // (also when the text is not an object). Mixing the two walks on one cursor is a fault.
  // Inline: a decoder's loop over a line's members is the hot path of every feed line.
  [[gnu::always_inline]] bool nextMember() { return nextKey() && readValue(value_); }
  // The same in two steps, for a caller that picks where each value goes by its key: the next
  // member's key (false after the last member, or at a fault), then its value, read into `out`
  // (false at a fault). value() is left alone.
  [[gnu::always_inline]] bool nextKey() {
    // The position lives in a local on the way, so that it stays in a register; each separator
    // is looked for before any white space, which lines seldom hold.
    const char* p;
    if (state_ == State::inside) {
      p = p_;
      if (p == end_ || *p != ',') {
        p = skipWhitespace(p);
        if (p == end_ || *p != ',') return close(p, '}');
      }
      p = skipWhitespace(p + 1);
    } else {
      if (!start('{', '}')) return false;
      p = p_;
    }
    if (p == end_ || *p != '"') return fail();
    const char* body = p + 1;
    bool plain = true;
    const char* quote = json_scan::scanString(body, end_, plain);
    if (quote == nullptr) return fail();
    if (plain)
      key_ = std::string_view(body, static_cast<size_t>(quote - body));
    else
      decodeKey(body, quote);
    p = quote + 1;
    if (p == end_ || *p != ':') {
      p = skipWhitespace(p);
      if (p == end_ || *p != ':') return fail();
    }
    p_ = skipWhitespace(p + 1);
    return true;
  }
  [[gnu::always_inline]] bool readValue(QelJsonSpan& out) {
    return readValueAt(depth_ + 1, out) || fail();
  }
  // The next element of the array the text is, likewise.
  [[gnu::always_inline]] bool nextElement() {
    if (state_ == State::inside) {
      const char* p = skipWhitespace(p_);
      if (p == end_ || *p != ',') return close(p, ']');
      p_ = skipWhitespace(p + 1);
    } else if (!start('[', ']')) {
      return false;
    }
    return readValue(value_);
  }
  // After nextKey(), at a value that is an object: enter() gives a cursor that walks that
  // object's members in place, and once its walk has ended, leave() moves this cursor past the
  // object and gives its span (false when the inner walk found a fault, which fails this walk
  // too). Reading nested objects so costs one pass over their text, not one per level.
  bool atObject() const noexcept { return p_ < end_ && *p_ == '{'; }
  QelJsonCursor enter() const noexcept;
  bool leave(const QelJsonCursor& inner, QelJsonSpan& out) noexcept;
  // The current member's key: valid until the next call.
  std::string_view key() const noexcept { return key_; }
  const QelJsonSpan& value() const noexcept { return value_; }
  // After the walk: whether the whole text was read and is JSON of the kind walked.
  bool valid() const noexcept { return state_ == State::done; }

 private:
  enum class State : uint8_t { start, inside, done, failed };

  bool start(char open, char close);
  // At `p`, where a separator was not found: the end of the walked container, or a fault.
  bool close(const char* p, char bracket) noexcept;
  bool fail() noexcept;
  bool finish() noexcept;
  void decodeKey(const char* body, const char* close);

  // One value at `depth` (the nesting limit counts from the document's outermost value):
  // strings, numbers and literals here, containers and the nan/inf words out of line. Every
  // field of `out` is written one by one, so that reading them back never waits on a copy.
  [[gnu::always_inline]] bool readValueAt(int depth, QelJsonSpan& out) {
    const char* p = p_;
    if (p == end_) return false;
    const char c = *p;
    if (c == '"') {
      bool plain = true;
      const char* quote = json_scan::scanString(p + 1, end_, plain);
      if (quote == nullptr) return false;
      p_ = quote + 1;
      out.set(p, quote + 1, QelJsonValue::Kind::string, plain);
      return true;
    }
    if (json_scan::isDigit(c) || c == '-' || c == '.') {  // what the number rule may take
      json_scan::Decimal decimal;
      if (const char* stop = json_scan::scanDecimal(p, end_, decimal)) {
        p_ = stop;
        out.set(p, stop, QelJsonValue::Kind::number, true);
        out.exact_ = decimal.exact;
        out.negative_ = decimal.negative;
        out.mantissa_ = decimal.mantissa;
        out.exponent_ = static_cast<int16_t>(decimal.exponent);
        return true;
      }
    }
    return readOther(depth, out);
  }
  bool readOther(int depth, QelJsonSpan& out);
  // At the opening bracket of a container at `depth`: past its closing bracket, the whole of it
  // checked (false at a fault), or only measured when the text was checked before.
  bool skipContainer(int depth);
  void skipCheckedContainer() noexcept;

  [[gnu::always_inline]] const char* skipWhitespace(const char* p) const noexcept {
    // One comparison decides for every byte but a space and the control bytes.
    while (p < end_ && static_cast<unsigned char>(*p) <= ' ' &&
           (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
      ++p;
    return p;
  }
  void skipWhitespace() noexcept { p_ = skipWhitespace(p_); }

  const char* p_;
  const char* end_;
  State state_ = State::start;
  bool checked_ = false;
  bool inner_ = false;  // walks a container inside a larger text: it ends at its closing bracket
  int depth_ = 0;       // the walked container's nesting in the document (0 for the outermost)
  std::string_view key_;
  QelJsonSpan value_;
  std::string keyBuffer_;
};

// The text of a string or number, of a tree or a span alike (see QelJsonSpan::text).
inline std::string_view qelJsonText(const QelJsonValue& value, std::string&) { return value.text(); }
inline std::string_view qelJsonText(const QelJsonSpan& value, std::string& buffer) {
  return value.text(buffer);
}

// Calls onMember(key, value) for each member of an object in text order: of a value tree, of a
// span, or of a whole document's text. False when the object is not one (a text that is not JSON
// included); for a text, onMember may have been called for the members before the fault.
template <class OnMember>
bool qelJsonForEachMember(const QelJsonValue& object, OnMember&& onMember) {
  if (!object.isObject()) return false;
  for (const auto& member : object.members())
    onMember(std::string_view(member.key), member.value);
  return true;
}

template <class OnMember>
bool qelJsonForEachMember(std::string_view text, OnMember&& onMember) {
  QelJsonCursor members(text);
  while (members.nextMember()) onMember(members.key(), members.value());
  return members.valid();
}

template <class OnMember>
bool qelJsonForEachMember(const QelJsonSpan& object, OnMember&& onMember) {
  QelJsonCursor members(object);
  while (members.nextMember()) onMember(members.key(), members.value());
  return members.valid();
}

// The same for the elements of an array.
template <class OnElement>
bool qelJsonForEachElement(const QelJsonValue& array, OnElement&& onElement) {
  if (!array.isArray()) return false;
  for (const auto& element : array.elements()) onElement(element);
  return true;
}

template <class OnElement>
bool qelJsonForEachElement(const QelJsonSpan& array, OnElement&& onElement) {
  QelJsonCursor elements(array);
  while (elements.nextElement()) onElement(elements.value());
  return elements.valid();
}

// The first value of each of N keys of one object, by key index: a repeated key keeps its first
// value, as QelJsonValue::find finds it. Values of a tree are held by address, spans by copy.
template <class Value, size_t N>
class QelJsonSlots {
 public:
  QelJsonSlots() = default;
  QelJsonSlots(const QelJsonSlots&) = delete;
  QelJsonSlots& operator=(const QelJsonSlots&) = delete;

  // Whether slot `i` is still empty and so would take a value.
  bool open(size_t i) const noexcept { return at_[i] == nullptr; }
  void offer(size_t i, const Value& value) noexcept {
    if (at_[i] == nullptr) at_[i] = &value;
  }
  const Value* operator[](size_t i) const noexcept { return at_[i]; }

 private:
  std::array<const Value*, N> at_{};
};

template <size_t N>
class QelJsonSlots<QelJsonSpan, N> {
 public:
  QelJsonSlots() = default;
  QelJsonSlots(const QelJsonSlots&) = delete;
  QelJsonSlots& operator=(const QelJsonSlots&) = delete;

  bool open(size_t i) const noexcept { return ((filled_[i >> 6] >> (i & 63)) & 1) == 0; }
  void offer(size_t i, const QelJsonSpan& value) noexcept {
    if (open(i)) place(i) = value;
  }
  // Slot `i`, which must be open, taken for a value that is read into it straight away.
  QelJsonSpan& place(size_t i) noexcept {
    filled_[i >> 6] |= uint64_t{1} << (i & 63);
    return *new (&values_[i * sizeof(QelJsonSpan)]) QelJsonSpan;
  }
  const QelJsonSpan* operator[](size_t i) const noexcept {
    if (open(i)) return nullptr;
    return std::launder(reinterpret_cast<const QelJsonSpan*>(&values_[i * sizeof(QelJsonSpan)]));
  }

 private:
  static_assert(std::is_trivially_copyable_v<QelJsonSpan> &&
                std::is_trivially_destructible_v<QelJsonSpan>);
  // Which slots hold a value, one bit each: a line's walk starts by clearing a word or two rather
  // than a pointer per key.
  std::array<uint64_t, (N + 63) / 64> filled_{};
  // Raw room for the spans: only the slots that take one are ever written.
  alignas(QelJsonSpan) unsigned char values_[N * sizeof(QelJsonSpan)];
};

// Reads the members of an object (a tree, a span or a whole document's text) into `slots` by
// `keys`: the first value of each known key; each member of an unknown key goes to
// onOther(key, value) in text order, and a known key's repeats are passed over. False when the
// object is not one (or the text not JSON). From text, values go straight into their slots.
template <class Value, size_t N, class OnOther>
bool qelJsonFillSlots(const QelJsonValue& object, const QelKeyTable<N>& keys,
                      QelJsonSlots<Value, N>& into, OnOther&& onOther) {
  return qelJsonForEachMember(object, [&](std::string_view key, const QelJsonValue& value) {
    const int i = keys.find(key);
    if (i != QelKeyTable<N>::kMissing)
      into.offer(static_cast<size_t>(i), value);
    else
      onOther(key, value);
  });
}

// From a cursor, with `descend(i, inner)` asked first for each known key's first value that is
// an object: it may walk that object with `inner` (to its end) and answer true, and the slot then
// gets the object's span without a second pass over it.
template <size_t N, class OnOther, class Descend>
bool qelJsonFillSlots(QelJsonCursor& members, const QelKeyTable<N>& keys,
                      QelJsonSlots<QelJsonSpan, N>& into, OnOther&& onOther, Descend&& descend) {
  QelJsonSpan other;
  while (members.nextKey()) {
    const int i = keys.find(members.key());
    if (i != QelKeyTable<N>::kMissing && into.open(static_cast<size_t>(i))) {
      QelJsonSpan& slot = into.place(static_cast<size_t>(i));
      if (members.atObject()) {
        QelJsonCursor inner = members.enter();
        if (descend(static_cast<size_t>(i), inner)) {
          if (!members.leave(inner, slot)) break;
          continue;
        }
      }
      if (!members.readValue(slot)) break;
    } else {
      if (!members.readValue(other)) break;
      if (i == QelKeyTable<N>::kMissing) onOther(members.key(), std::as_const(other));
    }
  }
  return members.valid();
}

template <size_t N, class OnOther>
bool qelJsonFillSlots(QelJsonCursor& members, const QelKeyTable<N>& keys,
                      QelJsonSlots<QelJsonSpan, N>& into, OnOther&& onOther) {
  return qelJsonFillSlots(members, keys, into, onOther,
                          [](size_t, QelJsonCursor&) { return false; });
}

template <size_t N, class OnOther>
bool qelJsonFillSlots(std::string_view text, const QelKeyTable<N>& keys,
                      QelJsonSlots<QelJsonSpan, N>& into, OnOther&& onOther) {
  QelJsonCursor members(text);
  return qelJsonFillSlots(members, keys, into, onOther);
}

template <size_t N, class OnOther>
bool qelJsonFillSlots(const QelJsonSpan& object, const QelKeyTable<N>& keys,
                      QelJsonSlots<QelJsonSpan, N>& into, OnOther&& onOther) {
  QelJsonCursor members(object);
  return qelJsonFillSlots(members, keys, into, onOther);
}
