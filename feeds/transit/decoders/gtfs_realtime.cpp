/*
 * Decodes a GTFS Realtime feed from protobuf bytes into reusable records, with vehicle positions
 * in full and other entity content noted by name only. FeedMessage::decode walks the document
 * twice, first to check it and count its entities, then to read them one by one. Each record has a
 * readFrom overload that indexes the last field of each number and then assigns members from that
 * index; nested messages recurse through embedded. The public read methods use the same overloads
 * but start from a parsed message. Limits on fields, entities, vehicles and decoded bytes bound
 * the work.
 */
#include "feeds/transit/decoders/gtfs_realtime.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace gtfs_realtime_detail {

using Message = QelProtobufMessage;
using Value = QelProtobufMessage::Value;
using Kind = QelProtobufMessage::Value::Kind;

using Field = QelProtobufMessage::Field;

// The fields of a message as its bytes, read as they go without being kept (the decoder's own
// path), with the most fields every message may hold.
struct WireFields {
  // A view, so the buffer must outlive this struct and the payloads read through it.
  std::string_view bytes;
  size_t maxFields;

  template <class Visit>
  void forEach(Visit&& visit) const {
    Message::FieldReader reader(bytes, maxFields);
    Field field;
    while (reader.next(field)) visit(field);
  }
  WireFields nested(std::string_view payload) const { return {payload, maxFields}; }
};

// The fields of a message parsed already.
struct ParsedFields {
  const Message& message;

  template <class Visit>
  void forEach(Visit&& visit) const {
    for (const auto& field : message.fields()) visit(field);
  }
  // Nested payloads are read from their bytes here too, under the parsed message's field limit;
  // only the outermost message comes from a parsed list.
  WireFields nested(std::string_view payload) const { return {payload, message.maxFields()}; }
};

// The last field of each number 1...N of a message, found in one pass (a read sees only the last
// field of its number, whatever its wire type). Reading the fields checks the whole message before
// anything is taken from it.
template <int N>
struct LastFields {
  // Bit N of the 32-bit mask `present` must exist, so N stops at 31.
  static_assert(N < 32);
  explicit LastFields(const WireFields& fields) {
    Message::FieldReader reader(fields.bytes, fields.maxFields);
    int64_t number;
    while (reader.nextNumber(number)) {
      // The value of a number outside 1...N is read into slot 0 and left there.
      const bool known = number >= 1 && number <= N;
      const int at = known ? int(number) : 0;
      reader.value(*slot(at));
      // Number 3 sets bit 3 (mask 8). An unknown number shifts 0 by 0 and sets nothing, so slot 0
      // never counts as present.
      present |= uint32_t(known) << at;
      hasUnknown |= !known;
    }
  }
  explicit LastFields(const ParsedFields& fields) {
    for (const auto& field : fields.message.fields()) {
      if (field.number >= 1 && field.number <= N) {
        *slot(int(field.number)) = field.value;
        present |= 1u << field.number;
      } else {
        hasUnknown = true;
      }
    }
  }
  // Null means the number was absent. The pointer leads into this object's own storage, so it is
  // valid only while the LastFields lives; the number must be below 32 for the shift.
  const Value* operator[](int number) const {
    return present & (1u << number) ? std::launder(reinterpret_cast<const Value*>(raw + number * sizeof(Value)))
                                     : nullptr;
  }

 private:
  // Values are trivially copyable: only the numbers present are written.
  Value* slot(int number) { return std::launder(reinterpret_cast<Value*>(raw + number * sizeof(Value))); }
  // One slot per number plus slot 0. The bytes start uninitialised, so a slot may be read only
  // when its bit in `present` is set.
  alignas(Value) unsigned char raw[(N + 1) * sizeof(Value)];
  uint32_t present = 0;

 public:
  // A field of a number outside 1...N is present.
  bool hasUnknown = false;
};

// Each record takes every field from its message, reusing the storage it holds.
template <class Fields> void readFrom(QelGtfsRealtime::FeedHeader& out, const Fields& m);
template <class Fields> void readFrom(QelGtfsRealtime::ModifiedTripSelector& out, const Fields& m);
template <class Fields> void readFrom(QelGtfsRealtime::TripDescriptor& out, const Fields& m);
template <class Fields> void readFrom(QelGtfsRealtime::VehicleDescriptor& out, const Fields& m);
template <class Fields> void readFrom(QelGtfsRealtime::Position& out, const Fields& m);
template <class Fields> void readFrom(QelGtfsRealtime::CarriageDetails& out, const Fields& m);
template <class Fields> void readFrom(QelGtfsRealtime::VehiclePosition& out, const Fields& m);
template <class Fields> void readFrom(QelGtfsRealtime::FeedEntity& out, const Fields& m);

// A singular embedded message: the last field of the number, when it is length-delimited, read
// into the record already there.
template <class T, class Fields>
void embedded(std::optional<T>& out, const Fields& fields, const Value* value) {
  // A field of another wire type counts as absent and, being the last of its number, also hides an
  // earlier length-delimited one.
  if (!value || value->kind() != Kind::bytes) {
    out.reset();
    return;
  }
  // A record already held is overwritten in place, which keeps the capacity of its texts and
  // lists. This relies on readFrom assigning or resetting each member: one it skipped would keep
  // the value of an earlier message.
  if (!out) out.emplace();
  readFrom(*out, fields.nested(value->payload()));
}
template <class T, class Fields>
void embedded(QelRecordBox<T>& out, const Fields& fields, const Value* value) {
  if (!value || value->kind() != Kind::bytes) {
    out.reset();
    return;
  }
  readFrom(out ? out.mutate() : out.emplace(), fields.nested(value->payload()));
}

// A text field; a text already held keeps its storage.
[[gnu::always_inline]] inline void readString(std::optional<std::string>& out, const Value* value) {
  if (!value || value->kind() != Kind::bytes) {
    out.reset();
    return;
  }
  Message::assignString(out, value);
}

void readTimestamp(std::optional<uint64_t>& out, const Value* value) {
  // The conversion to unsigned keeps all 64 bits, so -1 becomes 18446744073709551615 instead of
  // being rejected.
  const auto t = Message::int64Of(value);
  out = t ? std::optional<uint64_t>(uint64_t(*t)) : std::nullopt;
}

// ASCII letters, digits, the space and the 23 ASCII characters of Unicode category P.
bool isPrintable(unsigned char c) {
  // These ranges do not depend on the locale. Bytes from 0x80 up return false, as do ASCII symbols
  // such as '$', '+' and '=', so a payload of "a=b" is described as "3 bytes".
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') return true;
  switch (c) {
    case '!': case '"': case '#': case '%': case '&': case '\'': case '(': case ')': case '*':
    case ',': case '-': case '.': case '/': case ':': case ';': case '?': case '@': case '[':
    case '\\': case ']': case '_': case '{': case '}':
      return true;
    default:
      return false;
  }
}

// The fields of numbers outside 1...lastKnown, described.
template <class Fields>
[[gnu::noinline]] void describeUnknown(std::vector<std::string>& out, const Fields& fields, int64_t lastKnown,
                                       std::string_view typeName) {
  // Unlike the indexed reads, this describes each occurrence in message order, so an unknown
  // number sent twice gives two texts.
  fields.forEach([&](const Field& field) {
    if (field.number < 1 || field.number > lastKnown) out.push_back(QelGtfsRealtime::unknownFieldText(field, typeName));
  });
}
template <class Fields>
[[gnu::always_inline]] inline void readUnknown(std::vector<std::string>& out, bool present, const Fields& fields, int64_t lastKnown,
                 std::string_view typeName) {
  // The list is emptied even when nothing is unknown, since a reused record may hold texts of an
  // earlier message. The extra walk over the fields happens only when LastFields met an unknown
  // number.
  if (!out.empty()) out.clear();
  if (present) describeUnknown(out, fields, lastKnown, typeName);
}

// The heap bytes of a text beyond its inline buffer, and of a list of texts.
[[gnu::always_inline]] inline size_t heapBytes(const std::string& text) {
  // A text that fits the inline buffer owns no heap block and counts 0. Beyond that the block is
  // the capacity plus the terminator: a capacity of 40 counts 41.
  return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}
[[gnu::always_inline]] inline size_t heapBytes(const std::optional<std::string>& text) { return text ? heapBytes(*text) : 0; }
size_t heapBytes(const std::vector<std::string>& texts) {
  // Capacity, not size, since unused slots take memory too.
  size_t bytes = texts.capacity() * sizeof(std::string);
  for (const auto& text : texts) bytes += heapBytes(text);
  return bytes;
}

size_t heapBytes(const QelGtfsRealtime::TripDescriptor& t) {
  size_t bytes = heapBytes(t.tripId) + heapBytes(t.startTime) + heapBytes(t.startDate) + heapBytes(t.routeId) +
                 heapBytes(t.unknown);
  if (const auto& m = t.modifiedTrip)
    bytes += sizeof(*m) + heapBytes(m->modificationsId) + heapBytes(m->affectedTripId) + heapBytes(m->startTime) +
             heapBytes(m->startDate);
  return bytes;
}

// Counts only what the record refers to outside itself. The sizes of the trip, vehicle descriptor
// and position are not added here, and decodedBytes adds that of the VehiclePosition.
size_t heapBytes(const QelGtfsRealtime::VehiclePosition& v) {
  size_t bytes = heapBytes(v.stopId) + heapBytes(v.unknown);
  if (v.trip) bytes += heapBytes(*v.trip);
  if (const auto& d = v.vehicle)
    bytes += heapBytes(d->id) + heapBytes(d->label) + heapBytes(d->licensePlate) + heapBytes(d->unknown);
  if (v.position) bytes += heapBytes(v.position->unknown);
  bytes += v.carriages.capacity() * sizeof(QelGtfsRealtime::CarriageDetails);
  for (const auto& c : v.carriages) bytes += heapBytes(c.id) + heapBytes(c.label);
  return bytes;
}

template <class Fields>
void readFrom(QelGtfsRealtime::FeedHeader& out, const Fields& m) {
  // The index is complete before any member changes, so a message whose own fields are malformed
  // throws with this record untouched. A nested message can still fail later, when some members
  // are already set. The other readFrom overloads keep the same order.
  const LastFields<4> f(m);
  readString(out.version, f[1]);
  out.incrementality = Message::int64Of(f[2]);
  readTimestamp(out.timestamp, f[3]);
  readString(out.feedVersion, f[4]);
  readUnknown(out.unknown, f.hasUnknown, m, 4, "FeedHeader");
}

template <class Fields>
void readFrom(QelGtfsRealtime::ModifiedTripSelector& out, const Fields& m) {
  // This record has no list for unknown fields, so numbers outside 1...4 are passed over silently.
  const LastFields<4> f(m);
  readString(out.modificationsId, f[1]);
  readString(out.affectedTripId, f[2]);
  readString(out.startTime, f[3]);
  readString(out.startDate, f[4]);
}

template <class Fields>
void readFrom(QelGtfsRealtime::TripDescriptor& out, const Fields& m) {
  const LastFields<7> f(m);
  readString(out.tripId, f[1]);
  readString(out.startTime, f[2]);
  readString(out.startDate, f[3]);
  out.scheduleRelationship = Message::int64Of(f[4]);
  readString(out.routeId, f[5]);
  out.directionId = Message::uint32Of(f[6]);
  embedded(out.modifiedTrip, m, f[7]);
  readUnknown(out.unknown, f.hasUnknown, m, 7, "TripDescriptor");
}

template <class Fields>
void readFrom(QelGtfsRealtime::VehicleDescriptor& out, const Fields& m) {
  const LastFields<4> f(m);
  readString(out.id, f[1]);
  readString(out.label, f[2]);
  readString(out.licensePlate, f[3]);
  out.wheelchairAccessible = Message::int64Of(f[4]);
  readUnknown(out.unknown, f.hasUnknown, m, 4, "VehicleDescriptor");
}

template <class Fields>
void readFrom(QelGtfsRealtime::Position& out, const Fields& m) {
  const LastFields<5> f(m);
  out.latitude = Message::floatOf(f[1]);
  out.longitude = Message::floatOf(f[2]);
  out.bearing = Message::floatOf(f[3]);
  out.odometer = Message::doubleOf(f[4]);
  out.speed = Message::floatOf(f[5]);
  readUnknown(out.unknown, f.hasUnknown, m, 5, "Position");
}

template <class Fields>
void readFrom(QelGtfsRealtime::CarriageDetails& out, const Fields& m) {
  const LastFields<5> f(m);
  readString(out.id, f[1]);
  readString(out.label, f[2]);
  out.occupancyStatus = Message::int64Of(f[3]);
  out.occupancyPercentage.reset();
  // The 32 bits are reinterpreted as signed: 4294967295 is stored as -1.
  if (const auto percentage = Message::uint32Of(f[4])) out.occupancyPercentage = int32_t(*percentage);
  out.carriageSequence = Message::uint32Of(f[5]);
}

template <class Fields>
void readFrom(QelGtfsRealtime::VehiclePosition& out, const Fields& m) {
  const LastFields<11> f(m);
  embedded(out.trip, m, f[1]);
  embedded(out.vehicle, m, f[8]);
  embedded(out.position, m, f[2]);
  out.currentStopSequence = Message::uint32Of(f[3]);
  out.currentStatus = Message::int64Of(f[4]);
  readTimestamp(out.timestamp, f[5]);
  out.congestionLevel = Message::int64Of(f[6]);
  readString(out.stopId, f[7]);
  out.occupancyStatus = Message::int64Of(f[9]);
  out.occupancyPercentage = Message::uint32Of(f[10]);
  auto& carriages = out.carriages;
  size_t count = 0;
  // The index holds one field per number, so repeated carriages need a walk of their own, skipped
  // when number 11 is absent.
  if (f[11])
    m.forEach([&](const Field& field) {
      if (field.number != 11 || field.value.kind() != Kind::bytes) return;
      // Growing may move the array, so the element is looked up only afterwards.
      if (count == carriages.size()) carriages.emplace_back();
      readFrom(carriages[count++], m.nested(field.value.payload()));
    });
  // Removes carriages of an earlier read: with three held and two in the message, two are
  // overwritten and the third goes here. With none in the message, the list ends empty.
  carriages.resize(count);
  readUnknown(out.unknown, f.hasUnknown, m, 11, "VehiclePosition");
}

template <class Fields>
void readFrom(QelGtfsRealtime::FeedEntity& out, const Fields& m) {
  const LastFields<8> f(m);
  readString(out.id, f[1]);
  out.isDeleted = Message::boolOf(f[2]);
  embedded(out.vehicle, m, f[4]);
  static constexpr std::pair<int, const char*> kOthers[] = {
      {3, "trip_update"}, {5, "alert"}, {6, "shape"}, {7, "stop"}, {8, "trip_modifications"}};
  // Only the presence of these fields is recorded, whatever their wire type; their payloads are
  // not decoded. Names follow the order of the table, and a number sent twice gives one name.
  out.otherContent.clear();
  for (const auto& [number, name] : kOthers)
    if (f[number]) out.otherContent.emplace_back(name);
  readUnknown(out.unknown, f.hasUnknown, m, 8, "FeedEntity");
}

// The document into `feed`, entity by entity into the entities already there.
void decodeInto(QelGtfsRealtime::FeedMessage& feed, std::string_view data, const QelGtfsRealtime::Limits& limits) {
  using DecodeError = QelProtobufMessage::DecodeError;
  using QelGtfsRealtime::FeedEntity;
  // The model copies what it keeps, so the document is read where it lies, field by field and never
  // kept as a list: a first pass checks all of it and finds the header and the number of entities,
  // a second reads the entities. Its own fields are its entities and a few others; every message
  // inside keeps the smaller limit.
  const WireFields top{data, limits.entities + limits.fieldsPerMessage};
  Field head;
  bool hasHead = false;
  size_t count = 0;
  top.forEach([&](const Field& field) {
    // Each later field 1 replaces the one before, so the last header counts, as with other
    // singular messages.
    if (field.number == 1) {
      head = field;
      hasHead = true;
    }
    // Must stay the same test as in the second pass, so that the count matches the entities
    // visited there.
    count += field.number == 2 && field.value.kind() == Kind::bytes;
  });
  // An empty document ends here too, since a length-delimited header is required even when there
  // are no entities.
  if (!hasHead || head.value.kind() != Kind::bytes) throw DecodeError::truncated();
  readFrom(feed.header, WireFields{head.value.payload(), limits.fieldsPerMessage});
  // The top-level field limit is a sum, so it does not hold entities to their own limit. With
  // limits of 100 entities and 10 fields, a header and 105 entities are 106 fields and pass the
  // reader, but are refused here.
  if (count > limits.entities) throw DecodeError::tooLarge();
  auto& entities = feed.entities;
  // A large count reserves no more than the vehicle limit; the list still grows if entities
  // without a vehicle need more room.
  entities.reserve(std::min(count, limits.vehicles));
  feed.vehiclesLeftOut = 0;
  size_t used = 0;
  size_t vehicles = 0;
  size_t decoded = 0;
  top.forEach([&](const Field& field) {
    if (field.number != 2 || field.value.kind() != Kind::bytes) return;
    const WireFields message{field.value.payload(), limits.fieldsPerMessage};
    // Once the vehicle limit is reached, no further entity is stored, with or without a vehicle.
    // With a limit of 2, the sequence vehicle, alert, vehicle, vehicle stores three entities and
    // counts one vehicle left out.
    if (vehicles >= limits.vehicles) {
      const LastFields<4> f(message);
      // The same condition under which embedded would have stored a vehicle, so fields 4 of
      // another wire type are not counted.
      feed.vehiclesLeftOut += f[4] && f[4]->kind() == Kind::bytes;
      return;
    }
    if (used == entities.size()) entities.emplace_back();
    FeedEntity& entity = entities[used++];
    readFrom(entity, message);
    vehicles += entity.vehicle.has_value();
    decoded += QelGtfsRealtime::decodedBytes(entity);
    // Checked after each entity, so the total passes the limit by at most one entity before
    // decoding stops. Sizes are taken from capacities, so storage an entity kept from an earlier
    // document counts as well.
    if (decoded > limits.decodedBytes) throw DecodeError::tooLarge();
  });
  // Drops entities left over from an earlier, longer document.
  entities.resize(used);
}

}  // namespace gtfs_realtime_detail

using namespace gtfs_realtime_detail;

namespace QelGtfsRealtime {

// Gives, for a varint 5 in field 9 of Position, "Position 9: varint 5". A printable payload is
// quoted as it stands, without escaping quotes inside it; an empty one reads "0 bytes".
std::string unknownFieldText(const QelProtobufMessage::Field& field, std::string_view typeName) {
  std::string text(typeName);
  text += ' ';
  text += std::to_string(field.number);
  text += ": ";
  const auto& value = field.value;
  switch (value.kind()) {
    case Kind::varint: text += "varint " + std::to_string(value.scalar()); break;
    case Kind::fixed64: text += "fixed64 " + std::to_string(value.scalar()); break;
    case Kind::fixed32: text += "fixed32 " + std::to_string(value.scalar()); break;
    case Kind::group: text += "group of " + std::to_string(value.payload().size()) + " bytes"; break;
    case Kind::bytes: {
      // Printable means non-empty ASCII of the characters above, so valid UTF-8 by itself.
      const auto payload = value.payload();
      bool printable = !payload.empty();
      for (const char c : payload)
        if (!isPrintable(static_cast<unsigned char>(c))) {
          printable = false;
          break;
        }
      if (printable) {
        text += '"';
        text += payload;
        text += '"';
      } else {
        text += std::to_string(payload.size()) + " bytes";
      }
      break;
    }
  }
  return text;
}

void FeedHeader::read(const QelProtobufMessage& m) { readFrom(*this, ParsedFields{m}); }
void ModifiedTripSelector::read(const QelProtobufMessage& m) { readFrom(*this, ParsedFields{m}); }
void TripDescriptor::read(const QelProtobufMessage& m) { readFrom(*this, ParsedFields{m}); }
void VehicleDescriptor::read(const QelProtobufMessage& m) { readFrom(*this, ParsedFields{m}); }
void Position::read(const QelProtobufMessage& m) { readFrom(*this, ParsedFields{m}); }
void CarriageDetails::read(const QelProtobufMessage& m) { readFrom(*this, ParsedFields{m}); }
void VehiclePosition::read(const QelProtobufMessage& m) { readFrom(*this, ParsedFields{m}); }
void FeedEntity::read(const QelProtobufMessage& m) { readFrom(*this, ParsedFields{m}); }

// The amount charged against Limits::decodedBytes: the entity itself, the heap storage of its
// texts and lists, and the vehicle's own size only when there is one.
size_t decodedBytes(const FeedEntity& entity) {
  size_t bytes = sizeof(FeedEntity) + heapBytes(entity.id) + heapBytes(entity.otherContent) + heapBytes(entity.unknown);
  if (entity.vehicle) bytes += sizeof(VehiclePosition) + heapBytes(*entity.vehicle);
  return bytes;
}

void FeedMessage::decode(std::string_view data, const Limits& limits) {
  try {
    decodeInto(*this, data, limits);
  } catch (...) {
    // Entities are overwritten in place, so at this point the list may mix this document's
    // entities with earlier ones. All are dropped before the error goes on to the caller.
    entities.clear();
    vehiclesLeftOut = 0;
    throw;
  }
}

}  // namespace QelGtfsRealtime
