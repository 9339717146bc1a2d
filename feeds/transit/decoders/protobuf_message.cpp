#include "feeds/transit/decoders/protobuf_message.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "sources/decoders/line_buffer.h"

namespace protobuf_message_detail {

using PbError = QelProtobufMessage::DecodeError;

constexpr uint64_t kMaxTag = 0xFFFFFFFFu;

const char* kindName(PbError::Kind kind) {
  switch (kind) {
    case PbError::Kind::badWireType: return "badWireType";
    case PbError::Kind::truncated: return "truncated";
    case PbError::Kind::varintTooLong: return "varintTooLong";
    case PbError::Kind::badFieldNumber: return "badFieldNumber";
    case PbError::Kind::unmatchedGroup: return "unmatchedGroup";
    case PbError::Kind::tooLarge: return "tooLarge";
  }
  return "truncated";
}

// A cursor over [p, end). Every read checks the bytes left first.
struct Cursor {
  const unsigned char* p;
  const unsigned char* end;

  size_t left() const { return size_t(end - p); }

  // Bytes one to nine give bits 0 to 62; a tenth byte must be 0 or 1 and gives bit 63.
  [[gnu::always_inline]] uint64_t varint() {
    if (p != end && *p < 0x80) return *p++;
    return longVarint();
  }

  [[gnu::noinline]] uint64_t longVarint() {
    if (p == end) throw PbError::truncated();
    uint64_t value = 0;
    for (int i = 0; i < 9; ++i) {
      if (p == end) throw PbError::truncated();
      const unsigned byte = *p++;
      value |= uint64_t(byte & 0x7F) << (7 * i);
      if (byte < 0x80) return value;
    }
    if (p == end) throw PbError::truncated();
    const unsigned tenth = *p++;
    if (tenth > 1) throw PbError::varintTooLong();
    return value | (uint64_t(tenth) << 63);
  }

  uint64_t fixed(size_t width) {
    if (left() < width) throw PbError::truncated();
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= uint64_t(p[i]) << (8 * i);
    p += width;
    return value;
  }

  std::string_view lengthDelimited() {
    if (p == end) throw PbError::truncated();
    const uint64_t length = varint();
    if (length > left()) throw PbError::truncated();
    const std::string_view payload(reinterpret_cast<const char*>(p), size_t(length));
    p += length;
    return payload;
  }

  // Skips the group whose start tag (of field `number`) was just read, at nesting depth `depth`
  // (1 for a group of the top level), and returns its payload. Nested groups are followed on a
  // small stack of their numbers instead of by recursion.
  std::string_view group(uint64_t number, int depth) {
    const unsigned char* start = p;
    uint64_t open[QelProtobufMessage::kMaxGroupDepth];
    int level = 0;  // groups opened inside the outer one
    open[0] = number;
    for (;;) {
      if (p == end) throw PbError::truncated();
      const unsigned char* tagStart = p;
      const uint64_t tag = varint();
      switch (tag & 7) {
        case 0: varint(); break;
        case 1: fixed(8); break;
        case 2: lengthDelimited(); break;
        case 5: fixed(4); break;
        case 3:
          if (depth + level >= QelProtobufMessage::kMaxGroupDepth) throw PbError::unmatchedGroup();
          open[++level] = tag >> 3;
          break;
        case 4:
          if ((tag >> 3) != open[level]) throw PbError::unmatchedGroup();
          if (level == 0)
            return std::string_view(reinterpret_cast<const char*>(start), size_t(tagStart - start));
          --level;
          break;
        default: throw PbError::badWireType(int64_t(tag & 7));
      }
    }
  }
};

}  // namespace protobuf_message_detail

using namespace protobuf_message_detail;

QelProtobufMessage::DecodeError::DecodeError(Kind kind, int64_t wireType)
    : kind_(kind), wireType_(wireType), text_(kindName(kind)) {
  if (kind == Kind::badWireType) text_ += "(" + std::to_string(wireType) + ")";
}

void QelProtobufMessage::parseFields(const char* data, size_t size, FieldList& out, size_t maxFields) {
  Cursor c{reinterpret_cast<const unsigned char*>(data), reinterpret_cast<const unsigned char*>(data) + size};
  while (c.p != c.end) {
    if (out.size() == maxFields) throw PbError::tooLarge();
    const uint64_t tag = c.varint();
    if (tag < 8 || tag > kMaxTag) throw PbError::badFieldNumber();
    const int64_t number = int64_t(tag >> 3);
    switch (tag & 7) {
      case 0: out.append(number, Value::Kind::varint, c.varint(), {}); break;
      case 1: out.append(number, Value::Kind::fixed64, c.fixed(8), {}); break;
      case 2: out.append(number, Value::Kind::bytes, 0, c.lengthDelimited()); break;
      case 3: out.append(number, Value::Kind::group, 0, c.group(tag >> 3, 1)); break;
      case 4: throw PbError::unmatchedGroup();
      case 5: out.append(number, Value::Kind::fixed32, c.fixed(4), {}); break;
      default: throw PbError::badWireType(int64_t(tag & 7));
    }
  }
}

QelProtobufMessage::QelProtobufMessage(std::string_view data) {
  if (data.empty()) return;
  storage_ = std::make_shared<const std::string>(data);
  parseFields(storage_->data(), storage_->size(), fields_, maxFields_);
}

QelProtobufMessage::QelProtobufMessage(std::shared_ptr<const std::string> storage, std::string_view range,
                                       size_t maxFields)
    : storage_(std::move(storage)), maxFields_(maxFields) {
  parseFields(range.data(), range.size(), fields_, maxFields_);
}

QelProtobufMessage QelProtobufMessage::view(std::string_view data, size_t maxFields) {
  return QelProtobufMessage(nullptr, data, maxFields);
}

QelProtobufMessage QelProtobufMessage::parsed(std::string_view payload) const {
  return QelProtobufMessage(storage_, payload, maxFields_);
}

const QelProtobufMessage::Value* QelProtobufMessage::value(int64_t number) const {
  const Field* begin = fields_.data();
  for (const Field* it = begin + fields_.size(); it != begin;) {
    --it;
    if (it->number == number) return &it->value;
  }
  return nullptr;
}

bool QelProtobufMessage::has(int64_t number) const { return value(number) != nullptr; }

std::vector<QelProtobufMessage::Value> QelProtobufMessage::values(int64_t number) const {
  std::vector<Value> found;
  for (const auto& field : fields())
    if (field.number == number) found.push_back(field.value);
  return found;
}

std::vector<QelProtobufMessage::Field> QelProtobufMessage::unknownFields(std::initializer_list<int64_t> known) const {
  std::vector<Field> unknown;
  for (const auto& field : fields())
    if (std::find(known.begin(), known.end(), field.number) == known.end()) unknown.push_back(field);
  return unknown;
}

std::optional<std::string> QelProtobufMessage::stringOf(const Value* value) {
  std::optional<std::string> text;
  assignString(text, value);
  return text;
}

void QelProtobufMessage::assignString(std::optional<std::string>& out, const Value* value) {
  if (!value || value->kind() != Value::Kind::bytes) return;
  const std::string_view payload = value->payload();
  // Identifiers are short ASCII: checked here before the general test.
  bool ascii = true;
  for (const char c : payload) ascii &= static_cast<unsigned char>(c) < 0x80;
  // A text already there keeps its storage: a message read again into the same record allocates
  // nothing for texts no longer than before.
  if (!out) out.emplace();
  if (ascii || qelIsValidUtf8(payload)) {
    out->assign(payload);
  } else {
    out->clear();
    qelAppendRepairedUtf8(*out, payload);
  }
}

std::optional<QelProtobufMessage> QelProtobufMessage::message(int64_t number) const {
  const Value* found = value(number);
  if (!found || found->kind() != Value::Kind::bytes) return std::nullopt;
  return parsed(found->payload());
}

std::vector<QelProtobufMessage> QelProtobufMessage::messages(int64_t number) const {
  std::vector<QelProtobufMessage> found;
  for (const auto& field : fields())
    if (field.number == number && field.value.kind() == Value::Kind::bytes)
      found.push_back(parsed(field.value.payload()));
  return found;
}
