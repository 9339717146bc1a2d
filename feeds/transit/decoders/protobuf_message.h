#pragma once
// A schema-less decoder of the Protocol Buffers wire format: a buffer becomes the flat list of the
// numbered fields it holds, each value kept as the wire carried it, read back by field number. It
// knows no message type; an embedded message is parsed (afresh, at nesting depth 0) only when a read
// asks for it.
//
// Contract:
//   - The constructor copies the input once into a buffer that the message and every message parsed
//     from its fields share; view() parses borrowed bytes without copying them (they must outlive the
//     message and everything read from it). Either way `bytes` and `group` payloads are views into
//     those bytes, valid as long as the message they came from (a Value copied out of a message must
//     not outlive it).
//   - A parse stops at the first fault and throws DecodeError; no partial list is returned. Running
//     out of bytes anywhere is `truncated`; a tenth varint byte above 1 is `varintTooLong`; field
//     number 0 or above 2^29-1 at the top level is `badFieldNumber`; an end-group tag without its
//     open group, or a 33rd level of groups, is `unmatchedGroup`; wire types 6 and 7 are
//     `badWireType`. Every length is compared with the bytes left before anything is read.
//   - Length-delimited fields are never descended into by a parse, so only groups nest, at most
//     32 deep, and they are skipped without recursion.
//   - Reads never fail, except message() and messages(), which throw the embedded message's error.
//     A singular read sees only the last field of its number: when that field's wire type is not
//     one the read accepts, the read gives nothing even if an earlier field would have served.
//   - A message keeps its first dozen fields inline, so the small messages of a feed cost no
//     allocation of their own.
//   - A parse may be given the most fields it keeps (view(), and every message parsed from one made
//     that way, inherit it): one more field is `tooLarge`. A field costs 32 bytes however few bytes
//     it took on the wire, so this, not the size of the input, bounds what a parse allocates.
//
// Immutable once made; may be read from several threads at once.

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class QelProtobufMessage {
 public:
  class FieldList;
  class FieldReader;
  // The tag's low three bits; 6 and 7 are invalid.
  enum class WireType : uint8_t { varint = 0, fixed64 = 1, lengthDelimited = 2, startGroup = 3, endGroup = 4, fixed32 = 5 };

  class DecodeError : public std::exception {
   public:
    enum class Kind { badWireType, truncated, varintTooLong, badFieldNumber, unmatchedGroup, tooLarge };

    static DecodeError badWireType(int64_t wireType) { return DecodeError(Kind::badWireType, wireType); }
    static DecodeError truncated() { return DecodeError(Kind::truncated); }
    static DecodeError varintTooLong() { return DecodeError(Kind::varintTooLong); }
    static DecodeError badFieldNumber() { return DecodeError(Kind::badFieldNumber); }
    static DecodeError unmatchedGroup() { return DecodeError(Kind::unmatchedGroup); }
    // More fields, or more decoded bytes, than the reader allows.
    static DecodeError tooLarge() { return DecodeError(Kind::tooLarge); }

    Kind kind() const { return kind_; }
    // The offending wire type of `badWireType`; 0 otherwise.
    int64_t wireType() const { return wireType_; }
    // The case name, and for badWireType the wire type in parentheses: "badWireType(7)".
    const std::string& text() const { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

    friend bool operator==(const DecodeError& a, const DecodeError& b) {
      return a.kind_ == b.kind_ && a.wireType_ == b.wireType_;
    }

   private:
    explicit DecodeError(Kind kind, int64_t wireType = 0);
    Kind kind_;
    int64_t wireType_;
    std::string text_;
  };

  // One value as the wire carried it: a scalar for varint, fixed64 and fixed32 (no zigzag, no sign
  // handling), the payload for bytes and group (the group's bytes between its start tag and its
  // matching end tag, the end tag excluded).
  class Value {
   public:
    enum class Kind : uint8_t { varint, fixed64, bytes, fixed32, group };

    static Value varint(uint64_t value) { return Value(Kind::varint, value, {}); }
    static Value fixed64(uint64_t value) { return Value(Kind::fixed64, value, {}); }
    static Value fixed32(uint32_t value) { return Value(Kind::fixed32, value, {}); }
    // The view must outlive the value (see the contract above).
    static Value bytes(std::string_view payload) { return Value(Kind::bytes, 0, payload); }
    static Value group(std::string_view payload) { return Value(Kind::group, 0, payload); }

    Kind kind() const { return kind_; }
    // The scalar of varint, fixed64 and fixed32; 0 for bytes and group.
    uint64_t scalar() const { return hasPayload() ? 0 : scalar_; }
    // The payload of bytes and group; empty for the scalars.
    [[gnu::always_inline]] std::string_view payload() const { return hasPayload() ? std::string_view(data_, size_t(scalar_)) : std::string_view(); }

    friend bool operator==(const Value& a, const Value& b) {
      return a.kind_ == b.kind_ && a.scalar() == b.scalar() && a.payload() == b.payload();
    }

   private:
    friend class QelProtobufMessage::FieldList;
    friend class QelProtobufMessage::FieldReader;
    Value(Kind kind, uint64_t scalar, std::string_view payload) { set(kind, scalar, payload); }
    bool hasPayload() const { return kind_ == Kind::bytes || kind_ == Kind::group; }
    // A payload keeps its length where a scalar keeps its value: a field is 32 bytes.
    void set(Kind kind, uint64_t scalar, std::string_view payload) {
      kind_ = kind;
      data_ = payload.data();
      scalar_ = kind == Kind::bytes || kind == Kind::group ? payload.size() : scalar;
    }
    const char* data_;
    uint64_t scalar_;
    Kind kind_;
  };

  struct Field {
    int64_t number = 0;  // 1 ... 536870911 at the top level of a parse
    Value value = Value::varint(0);
    friend bool operator==(const Field&, const Field&) = default;
  };
  static_assert(std::is_trivially_copyable_v<Field> && std::is_trivially_destructible_v<Field> && sizeof(Field) == 32);

  static constexpr int64_t kMaxFieldNumber = 536870911;
  // No limit on the fields a parse keeps.
  static constexpr size_t kUnlimitedFields = SIZE_MAX;
  // Groups nest at most this deep.
  static constexpr int kMaxGroupDepth = 32;

  // The fields of a message: the first kInline held inline, all of them on the heap past that.
  class FieldList {
   public:
    static constexpr size_t kInline = 12;

    FieldList() = default;
    FieldList(const FieldList& other) : size_(other.size_), heap_(other.heap_) { copyInline(other); }
    FieldList& operator=(const FieldList& other) {
      if (this == &other) return *this;
      size_ = other.size_;
      heap_ = other.heap_;
      copyInline(other);
      return *this;
    }
    FieldList(FieldList&& other) noexcept : size_(other.size_), heap_(std::move(other.heap_)) {
      copyInline(other);
      other.size_ = 0;
    }
    FieldList& operator=(FieldList&& other) noexcept {
      if (this == &other) return *this;
      size_ = other.size_;
      heap_ = std::move(other.heap_);
      copyInline(other);
      other.size_ = 0;
      other.heap_.clear();
      return *this;
    }

    void append(const Field& field) {
      Field* slot = size_ < kInline ? inlineFields() + size_ : spill();
      ++size_;
      *slot = field;
    }
    // Appends a field, written in place.
    [[gnu::always_inline]] void append(int64_t number, Value::Kind kind, uint64_t scalar, std::string_view payload) {
      // Past kInline fields every one is on the heap, so the count alone tells where the next goes.
      Field* field = size_ < kInline ? inlineFields() + size_ : spill();
      ++size_;
      field->number = number;
      field->value.set(kind, scalar, payload);
    }
    const Field* data() const { return size_ > kInline ? heap_.data() : inlineFields(); }
    size_t size() const { return size_; }

   private:
    // The slot of the next field once the inline ones are used up: on the heap, which takes them all.
    [[gnu::noinline]] Field* spill() {
      if (size_ == kInline) heap_.assign(inlineFields(), inlineFields() + size_);
      return &heap_.emplace_back();
    }
    // Fields are trivially copyable: the inline ones are copied as bytes.
    void copyInline(const FieldList& other) {
      if (size_ <= kInline) std::memcpy(raw_, other.raw_, size_ * sizeof(Field));
    }
    Field* inlineFields() { return std::launder(reinterpret_cast<Field*>(raw_)); }
    const Field* inlineFields() const { return std::launder(reinterpret_cast<const Field*>(raw_)); }

    alignas(Field) unsigned char raw_[kInline * sizeof(Field)];
    size_t size_ = 0;
    std::vector<Field> heap_;
  };

  // The fields of a buffer one at a time, in wire order, with every check of a parse: next() throws
  // the DecodeError that a parse of the same bytes and limit throws, at the same field. For readers
  // that take what they need as they go instead of keeping the list. The bytes must outlive it and
  // the payloads read.
  class FieldReader {
   public:
    explicit FieldReader(std::string_view data, size_t maxFields = kUnlimitedFields)
        : p_(reinterpret_cast<const unsigned char*>(data.data())), end_(p_ + data.size()), fieldsLeft_(maxFields) {}
    // The next field into `field`; false at the end of the bytes.
    [[gnu::always_inline]] bool next(Field& field) {
      if (!nextNumber(field.number)) return false;
      value(field.value);
      return true;
    }
    // The same in two steps, for a reader that picks where the value goes by its number: the
    // number of the next field (false at the end of the bytes), then value() reads its value.
    // Inline, so that a reader's loop keeps its place in registers.
    [[gnu::always_inline]] bool nextNumber(int64_t& number) {
      if (p_ == end_) return false;
      if (fieldsLeft_ == 0) throw DecodeError::tooLarge();
      --fieldsLeft_;
      tag_ = varint();
      if (tag_ < 8 || tag_ > 0xFFFFFFFFu) throw DecodeError::badFieldNumber();
      number = int64_t(tag_ >> 3);
      return true;
    }
    [[gnu::always_inline]] void value(Value& out) {
      switch (tag_ & 7) {
        case 0: out.set(Value::Kind::varint, varint(), {}); break;
        case 2: out.set(Value::Kind::bytes, 0, lengthDelimited()); break;
        case 5: out.set(Value::Kind::fixed32, fixed<uint32_t>(), {}); break;
        case 1: out.set(Value::Kind::fixed64, fixed<uint64_t>(), {}); break;
        case 3: out.set(Value::Kind::group, 0, group(tag_ >> 3, 1)); break;
        case 4: throw DecodeError::unmatchedGroup();
        default: throw DecodeError::badWireType(int64_t(tag_ & 7));
      }
    }

   private:
    size_t left() const { return size_t(end_ - p_); }
    // Bytes one to nine give bits 0 to 62; a tenth byte must be 0 or 1 and gives bit 63.
    [[gnu::always_inline]] uint64_t varint() {
      if (p_ != end_ && *p_ < 0x80) return *p_++;
      // The rare paths work on a copy: a reader whose address no call takes keeps its place in
      // registers through a whole message.
      FieldReader rest = *this;
      const uint64_t value = rest.longVarint();
      p_ = rest.p_;
      return value;
    }
    uint64_t longVarint();
    // Little-endian on the wire: one load where the machine is little-endian too.
    template <class Unsigned>
    [[gnu::always_inline]] uint64_t fixed() {
      if (left() < sizeof(Unsigned)) throw DecodeError::truncated();
      Unsigned value;
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, p_, sizeof value);
      } else {
        value = 0;
        for (size_t i = 0; i < sizeof value; ++i) value |= Unsigned(Unsigned(p_[i]) << (8 * i));
      }
      p_ += sizeof value;
      return value;
    }
    [[gnu::always_inline]] std::string_view lengthDelimited() {
      if (p_ == end_) throw DecodeError::truncated();
      const uint64_t length = varint();
      if (length > left()) throw DecodeError::truncated();
      const std::string_view payload(reinterpret_cast<const char*>(p_), size_t(length));
      p_ += length;
      return payload;
    }
    // Skips the group whose start tag (of field `number`) was just read, at nesting depth `depth`
    // (1 for a group of the top level), and returns its payload.
    std::string_view group(uint64_t number, int depth) {
      FieldReader rest = *this;
      const std::string_view payload = rest.skipGroup(number, depth);
      p_ = rest.p_;
      return payload;
    }
    std::string_view skipGroup(uint64_t number, int depth);

    const unsigned char* p_;
    const unsigned char* end_;
    size_t fieldsLeft_;
    uint64_t tag_ = 0;
  };

  // A message without fields.
  QelProtobufMessage() = default;
  // Copies the bytes once and parses all of them; throws DecodeError. An empty buffer gives a
  // message without fields.
  explicit QelProtobufMessage(std::string_view data);
  // Parses the bytes without copying them: they must outlive the message and everything read from
  // it. Throws DecodeError; `tooLarge` when there are more than `maxFields` fields, a limit that
  // every message parsed from this one keeps too.
  static QelProtobufMessage view(std::string_view data, size_t maxFields = kUnlimitedFields);

  // The most fields this message, and every message parsed from it, may hold.
  size_t maxFields() const { return maxFields_; }

  // The fields in the order they stand in the buffer.
  std::span<const Field> fields() const { return {fields_.data(), fields_.size()}; }

  // The value of the last field with that number; nullptr when there is none. The pointer lives
  // as long as this message.
  const Value* value(int64_t number) const;
  // The values of every field with that number, in wire order.
  std::vector<Value> values(int64_t number) const;
  // The fields whose numbers are not in `known`, in wire order.
  std::vector<Field> unknownFields(std::initializer_list<int64_t> known) const;
  // Whether a field of that number is present, whatever its wire type.
  bool has(int64_t number) const;

  // Typed reads of the last field with the number:
  // 64-bit integer: varint and fixed64 as sent, fixed32 zero-extended.
  std::optional<int64_t> int64(int64_t number) const { return int64Of(value(number)); }
  // 32-bit integer: the low 32 bits of a varint or fixed64, or the fixed32.
  std::optional<uint32_t> uint32(int64_t number) const { return uint32Of(value(number)); }
  // fixed32 bits as binary32; fixed64 bits as binary64.
  std::optional<float> floatValue(int64_t number) const { return floatOf(value(number)); }
  std::optional<double> doubleValue(int64_t number) const { return doubleOf(value(number)); }
  // Any scalar: whether it is non-zero.
  std::optional<bool> boolValue(int64_t number) const { return boolOf(value(number)); }
  // bytes as UTF-8 text, each malformed sequence replaced by U+FFFD.
  std::optional<std::string> string(int64_t number) const { return stringOf(value(number)); }
  // bytes parsed as a message of their own; throws that parse's DecodeError.
  std::optional<QelProtobufMessage> message(int64_t number) const;
  // Every bytes field of the number parsed, in wire order; other wire types are skipped. The first
  // parse error is thrown.
  std::vector<QelProtobufMessage> messages(int64_t number) const;
  // A payload of this message parsed as a message sharing its bytes; throws DecodeError.
  QelProtobufMessage parsed(std::string_view payload) const;

  // The conversions of the typed reads, for one value (nullptr: absent), for readers that find
  // their fields in one pass of their own.
  static std::optional<int64_t> int64Of(const Value* value) {
    if (!isScalar(value)) return std::nullopt;
    return int64_t(value->scalar());
  }
  static std::optional<uint32_t> uint32Of(const Value* value) {
    if (!isScalar(value)) return std::nullopt;
    return uint32_t(value->scalar());
  }
  static std::optional<float> floatOf(const Value* value) {
    if (!value || value->kind() != Value::Kind::fixed32) return std::nullopt;
    const uint32_t bits = uint32_t(value->scalar());
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
  }
  static std::optional<double> doubleOf(const Value* value) {
    if (!value || value->kind() != Value::Kind::fixed64) return std::nullopt;
    const uint64_t bits = value->scalar();
    double result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
  }
  static std::optional<bool> boolOf(const Value* value) {
    if (!isScalar(value)) return std::nullopt;
    return value->scalar() != 0;
  }
  static std::optional<std::string> stringOf(const Value* value);
  // As stringOf, into `out` (left as it is when the value is not bytes; a text held keeps its
  // storage).
  [[gnu::always_inline]] static void assignString(std::optional<std::string>& out, const Value* value) {
    // Read again, most texts keep their length (often their bytes): ASCII ones are written over in
    // place here.
    if (value && value->kind() == Value::Kind::bytes && out) {
      const std::string_view payload = value->payload();
      if (out->size() == payload.size() && isAscii(payload)) {
        copyBytes(out->data(), payload);
        return;
      }
    }
    assignAnyString(out, value);
  }
  // A text's bytes over another of its length; the short texts of a feed without a call, in two
  // overlapping words.
  [[gnu::always_inline]] static void copyBytes(char* to, std::string_view from) {
    const char* p = from.data();
    const size_t n = from.size();
    if (n > 16) {
      std::memcpy(to, p, n);
    } else if (n >= 8) {
      const uint64_t head = load<uint64_t>(p), tail = load<uint64_t>(p + n - 8);
      store<uint64_t>(to, head);
      store<uint64_t>(to + n - 8, tail);
    } else if (n >= 4) {
      const uint64_t head = load<uint32_t>(p), tail = load<uint32_t>(p + n - 4);
      store<uint32_t>(to, head);
      store<uint32_t>(to + n - 4, tail);
    } else {
      for (size_t i = 0; i < n; ++i) to[i] = p[i];
    }
  }  // Whether every byte of the text is below 0x80; a word at a time, the last word (or, below 8
  // bytes, the last half word) overlapping the one before, since most texts of a feed are short.
  [[gnu::always_inline]] static bool isAscii(std::string_view text) {
    const char* p = text.data();
    size_t n = text.size();
    uint64_t high = 0;
    if (n >= 8) {
      for (; n > 8; p += 8, n -= 8) high |= load<uint64_t>(p);
      high |= load<uint64_t>(p + n - 8);
    } else if (n >= 4) {
      high = load<uint32_t>(p) | load<uint32_t>(p + n - 4);
    } else {
      for (; n > 0; ++p, --n) high |= uint64_t(static_cast<unsigned char>(*p));
    }
    return (high & 0x8080808080808080u) == 0;
  }

 private:
  template <class Unsigned>
  [[gnu::always_inline]] static uint64_t load(const char* p) {
    Unsigned word;
    std::memcpy(&word, p, sizeof word);
    return word;
  }
  template <class Unsigned>
  [[gnu::always_inline]] static void store(char* p, uint64_t word) {
    const Unsigned narrow = Unsigned(word);
    std::memcpy(p, &narrow, sizeof narrow);
  }

  static bool isScalar(const Value* value) {
    return value && value->kind() != Value::Kind::bytes && value->kind() != Value::Kind::group;
  }
  static void assignAnyString(std::optional<std::string>& out, const Value* value);
  QelProtobufMessage(std::shared_ptr<const std::string> storage, std::string_view range, size_t maxFields);
  // Parses [data, data + size) into `out` at nesting depth 0, at most `maxFields` fields.
  static void parseFields(const char* data, size_t size, FieldList& out, size_t maxFields);

  // The copied input; null for a borrowed parse and for an empty one.
  std::shared_ptr<const std::string> storage_;
  FieldList fields_;
  size_t maxFields_ = kUnlimitedFields;
};
