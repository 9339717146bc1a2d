/*
 * Turns a buffer into a list of fields in one forward pass, then answers reads by scanning that
 * list. The parsing constructors end in parseFields(), which drains a FieldReader into the
 * message's FieldList. The reader's inline code takes the short cases and calls longVarint() and
 * skipGroup() here for the rest, on a copy of itself whose position it then takes back. Embedded
 * messages re-enter through parsed(), which hands on the same storage and field limit.
 */
#include "feeds/transit/decoders/protobuf_message.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "sources/decoders/line_buffer.h"

namespace protobuf_message_detail {

using PbError = QelProtobufMessage::DecodeError;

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

}  // namespace protobuf_message_detail

using namespace protobuf_message_detail;

// The text is built once here, so what() can hand out a pointer without allocating.
QelProtobufMessage::DecodeError::DecodeError(Kind kind, int64_t wireType)
    : kind_(kind), wireType_(wireType), text_(kindName(kind)) {
  if (kind == Kind::badWireType) text_ += "(" + std::to_string(wireType) + ")";
}

// Starts again at the varint's first byte, since varint() has consumed nothing when it calls this.
// Each byte adds seven bits, lowest first: AC 02 gives 0x2C | (2 << 7) = 300.
[[gnu::noinline]] uint64_t QelProtobufMessage::FieldReader::longVarint() {
  if (p_ == end_) throw PbError::truncated();
  uint64_t value = 0;
  for (int i = 0; i < 9; ++i) {
    if (p_ == end_) throw PbError::truncated();
    const unsigned byte = *p_++;
    value |= uint64_t(byte & 0x7F) << (7 * i);
    if (byte < 0x80) return value;
  }
  if (p_ == end_) throw PbError::truncated();
  const unsigned tenth = *p_++;
  // Nine bytes have filled 63 bits, so only one bit is left. The same test refuses a tenth byte
  // with its continuation bit set.
  if (tenth > 1) throw PbError::varintTooLong();
  return value | (uint64_t(tenth) << 63);
}

// Nested groups are followed on a small stack of their numbers instead of by recursion.
std::string_view QelProtobufMessage::FieldReader::skipGroup(uint64_t number, int depth) {
  const unsigned char* start = p_;
  uint64_t open[QelProtobufMessage::kMaxGroupDepth];
  int level = 0;  // groups opened inside the outer one
  open[0] = number;
  for (;;) {
    if (p_ == end_) throw PbError::truncated();
    // Kept so that the payload can stop before the end tag, which is known as such only once it
    // has been read.
    const unsigned char* tagStart = p_;
    const uint64_t tag = varint();
    switch (tag & 7) {
      // Values inside the group are read only to move past them with the usual bounds checks; they
      // don't count towards the field limit.
      case 0: varint(); break;
      case 1: fixed<uint64_t>(); break;
      case 2: lengthDelimited(); break;
      case 5: fixed<uint32_t>(); break;
      case 3:
        // Also keeps `open` within its array: at depth 1, level 30 may still open slot 31, the
        // last one, and level 31 is refused.
        if (depth + level >= QelProtobufMessage::kMaxGroupDepth) throw PbError::unmatchedGroup();
        open[++level] = tag >> 3;
        break;
      case 4:
        // An end tag must name the innermost open group: 0x0B opens field 1 and 0x0C closes it,
        // both giving 1 when shifted.
        if ((tag >> 3) != open[level]) throw PbError::unmatchedGroup();
        if (level == 0) return std::string_view(reinterpret_cast<const char*>(start), size_t(tagStart - start));
        --level;
        break;
      default: throw PbError::badWireType(int64_t(tag & 7));
    }
  }
}

void QelProtobufMessage::parseFields(const char* data, size_t size, FieldList& out, size_t maxFields) {
  FieldReader reader(std::string_view(data, size), maxFields);
  Field field;
  while (reader.next(field)) out.append(field);
}

QelProtobufMessage::QelProtobufMessage(std::string_view data) {
  if (data.empty()) return;
  // Must come before the parse, because the fields point into this copy. The string sits on the
  // heap behind the pointer, so those views hold when the message is copied or moved.
  storage_ = std::make_shared<const std::string>(data);
  parseFields(storage_->data(), storage_->size(), fields_, maxFields_);
}

// Copies no bytes: `storage` is held only to keep alive the buffer that `range` lies in, and is
// null when the bytes are borrowed.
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
  // Walks backwards from one past the end, so the first match is the last on the wire.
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

void QelProtobufMessage::assignAnyString(std::optional<std::string>& out, const Value* value) {
  if (!value || value->kind() != Value::Kind::bytes) return;
  const std::string_view payload = value->payload();
  // A text already there keeps its storage: a message read again into the same record allocates
  // nothing for texts no longer than before.
  if (!out) out.emplace();
  if (isAscii(payload) || qelIsValidUtf8(payload)) {
    // Read again, most texts keep their length (often their bytes): written over in place.
    if (out->size() == payload.size()) {
      // An empty payload may carry a null pointer, which memcpy must not be given even for zero
      // bytes.
      if (!payload.empty()) std::memcpy(out->data(), payload.data(), payload.size());
    } else {
      out->assign(payload);
    }
  } else {
    out->clear();
    qelAppendRepairedUtf8(*out, payload);
  }
}

std::optional<QelProtobufMessage> QelProtobufMessage::message(int64_t number) const {
  const Value* found = value(number);
  // A group has a payload too, but is not taken as an embedded message.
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
