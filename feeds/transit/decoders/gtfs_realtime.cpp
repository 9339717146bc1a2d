#include "feeds/transit/decoders/gtfs_realtime.h"

#include <algorithm>
#include <utility>

namespace gtfs_realtime_detail {

using Message = QelProtobufMessage;
using Value = QelProtobufMessage::Value;
using Kind = QelProtobufMessage::Value::Kind;

// The last field of each number 1...N of a message, found in one pass (a read sees only the last
// field of its number, whatever its wire type).
template <int N>
struct LastFields {
  explicit LastFields(const Message& message) {
    for (const auto& field : message.fields()) {
      if (field.number >= 1 && field.number <= N) {
        at[field.number] = &field.value;
      } else {
        hasUnknown = true;
      }
    }
  }
  const Value* operator[](int number) const { return at[number]; }
  const Value* at[N + 1] = {};
  // A field of a number outside 1...N is present.
  bool hasUnknown = false;
};

// A singular embedded message: the last field of the number, when it is length-delimited, read
// into the record already there.
template <class T>
void embedded(std::optional<T>& out, const Message& message, const Value* value) {
  if (!value || value->kind() != Kind::bytes) {
    out.reset();
    return;
  }
  const auto parsed = message.parsed(value->payload());
  if (out) {
    out->read(parsed);
  } else {
    out.emplace(parsed);
  }
}
template <class T>
void embedded(QelRecordBox<T>& out, const Message& message, const Value* value) {
  if (!value || value->kind() != Kind::bytes) {
    out.reset();
    return;
  }
  const auto parsed = message.parsed(value->payload());
  if (out) {
    out.mutate().read(parsed);
  } else {
    out.emplace(parsed);
  }
}

// A text field; a text already held keeps its storage.
void readString(std::optional<std::string>& out, const Value* value) {
  if (!value || value->kind() != Kind::bytes) {
    out.reset();
    return;
  }
  Message::assignString(out, value);
}

void readTimestamp(std::optional<uint64_t>& out, const Value* value) {
  const auto t = Message::int64Of(value);
  out = t ? std::optional<uint64_t>(uint64_t(*t)) : std::nullopt;
}

// The fields of numbers outside 1...lastKnown, described.
std::vector<std::string> unknownTexts(const Message& message, int64_t lastKnown, std::string_view typeName) {
  std::vector<std::string> texts;
  for (const auto& field : message.fields())
    if (field.number < 1 || field.number > lastKnown) texts.push_back(QelGtfsRealtime::unknownFieldText(field, typeName));
  return texts;
}

// ASCII letters, digits, the space and the 23 ASCII characters of Unicode category P.
bool isPrintable(unsigned char c) {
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

void readUnknown(std::vector<std::string>& out, bool present, const Message& message, int64_t lastKnown,
                 std::string_view typeName) {
  if (present) {
    out = unknownTexts(message, lastKnown, typeName);
  } else {
    out.clear();
  }
}

// The heap bytes of a text beyond its inline buffer, and of a list of texts.
size_t heapBytes(const std::string& text) {
  return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}
size_t heapBytes(const std::optional<std::string>& text) { return text ? heapBytes(*text) : 0; }
size_t heapBytes(const std::vector<std::string>& texts) {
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

// The document into `feed`, entity by entity into the entities already there.
void decodeInto(QelGtfsRealtime::FeedMessage& feed, std::string_view data, const QelGtfsRealtime::Limits& limits) {
  using DecodeError = QelProtobufMessage::DecodeError;
  using QelGtfsRealtime::FeedEntity;
  // The model copies what it keeps, so the document is parsed where it lies. Its own fields are its
  // entities and a few others; every message inside keeps the smaller limit.
  const auto top = QelProtobufMessage::view(data, limits.entities + limits.fieldsPerMessage);
  const auto* head = top.value(1);
  if (!head || head->kind() != Kind::bytes) throw DecodeError::truncated();
  feed.header.read(QelProtobufMessage::view(head->payload(), limits.fieldsPerMessage));
  size_t count = 0;
  for (const auto& field : top.fields()) count += field.number == 2 && field.value.kind() == Kind::bytes;
  if (count > limits.entities) throw DecodeError::tooLarge();
  auto& entities = feed.entities;
  entities.reserve(std::min(count, limits.vehicles));
  feed.vehiclesLeftOut = 0;
  size_t used = 0;
  size_t vehicles = 0;
  size_t decoded = 0;
  for (const auto& field : top.fields()) {
    if (field.number != 2 || field.value.kind() != Kind::bytes) continue;
    const auto message = QelProtobufMessage::view(field.value.payload(), limits.fieldsPerMessage);
    if (vehicles >= limits.vehicles) {
      const Value* vehicle = message.value(4);
      feed.vehiclesLeftOut += vehicle && vehicle->kind() == Kind::bytes;
      continue;
    }
    if (used < entities.size()) {
      entities[used].read(message);
    } else {
      entities.emplace_back(message);
    }
    const FeedEntity& entity = entities[used++];
    vehicles += entity.vehicle.has_value();
    decoded += QelGtfsRealtime::decodedBytes(entity);
    if (decoded > limits.decodedBytes) throw DecodeError::tooLarge();
  }
  entities.resize(used);
}

}  // namespace gtfs_realtime_detail

using namespace gtfs_realtime_detail;

namespace QelGtfsRealtime {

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

void FeedHeader::read(const QelProtobufMessage& m) {
  const LastFields<4> f(m);
  readString(version, f[1]);
  incrementality = Message::int64Of(f[2]);
  readTimestamp(timestamp, f[3]);
  readString(feedVersion, f[4]);
  readUnknown(unknown, f.hasUnknown, m, 4, "FeedHeader");
}

void ModifiedTripSelector::read(const QelProtobufMessage& m) {
  const LastFields<4> f(m);
  readString(modificationsId, f[1]);
  readString(affectedTripId, f[2]);
  readString(startTime, f[3]);
  readString(startDate, f[4]);
}

void TripDescriptor::read(const QelProtobufMessage& m) {
  const LastFields<7> f(m);
  readString(tripId, f[1]);
  readString(startTime, f[2]);
  readString(startDate, f[3]);
  scheduleRelationship = Message::int64Of(f[4]);
  readString(routeId, f[5]);
  directionId = Message::uint32Of(f[6]);
  embedded(modifiedTrip, m, f[7]);
  readUnknown(unknown, f.hasUnknown, m, 7, "TripDescriptor");
}

void VehicleDescriptor::read(const QelProtobufMessage& m) {
  const LastFields<4> f(m);
  readString(id, f[1]);
  readString(label, f[2]);
  readString(licensePlate, f[3]);
  wheelchairAccessible = Message::int64Of(f[4]);
  readUnknown(unknown, f.hasUnknown, m, 4, "VehicleDescriptor");
}

void Position::read(const QelProtobufMessage& m) {
  const LastFields<5> f(m);
  latitude = Message::floatOf(f[1]);
  longitude = Message::floatOf(f[2]);
  bearing = Message::floatOf(f[3]);
  odometer = Message::doubleOf(f[4]);
  speed = Message::floatOf(f[5]);
  readUnknown(unknown, f.hasUnknown, m, 5, "Position");
}

void CarriageDetails::read(const QelProtobufMessage& m) {
  const LastFields<5> f(m);
  readString(id, f[1]);
  readString(label, f[2]);
  occupancyStatus = Message::int64Of(f[3]);
  occupancyPercentage.reset();
  if (const auto percentage = Message::uint32Of(f[4])) occupancyPercentage = int32_t(*percentage);
  carriageSequence = Message::uint32Of(f[5]);
}

void VehiclePosition::read(const QelProtobufMessage& m) {
  const LastFields<11> f(m);
  embedded(trip, m, f[1]);
  embedded(vehicle, m, f[8]);
  embedded(position, m, f[2]);
  currentStopSequence = Message::uint32Of(f[3]);
  currentStatus = Message::int64Of(f[4]);
  readTimestamp(timestamp, f[5]);
  congestionLevel = Message::int64Of(f[6]);
  readString(stopId, f[7]);
  occupancyStatus = Message::int64Of(f[9]);
  occupancyPercentage = Message::uint32Of(f[10]);
  size_t count = 0;
  if (f[11])
    for (const auto& field : m.fields())
      if (field.number == 11 && field.value.kind() == Kind::bytes) {
        const auto parsed = m.parsed(field.value.payload());
        if (count < carriages.size())
          carriages[count].read(parsed);
        else
          carriages.emplace_back(parsed);
        ++count;
      }
  carriages.resize(count);
  readUnknown(unknown, f.hasUnknown, m, 11, "VehiclePosition");
}

void FeedEntity::read(const QelProtobufMessage& m) {
  const LastFields<8> f(m);
  readString(id, f[1]);
  isDeleted = Message::boolOf(f[2]);
  embedded(vehicle, m, f[4]);
  static constexpr std::pair<int, const char*> kOthers[] = {
      {3, "trip_update"}, {5, "alert"}, {6, "shape"}, {7, "stop"}, {8, "trip_modifications"}};
  otherContent.clear();
  for (const auto& [number, name] : kOthers)
    if (f[number]) otherContent.emplace_back(name);
  readUnknown(unknown, f.hasUnknown, m, 8, "FeedEntity");
}

size_t decodedBytes(const FeedEntity& entity) {
  size_t bytes = sizeof(FeedEntity) + heapBytes(entity.id) + heapBytes(entity.otherContent) + heapBytes(entity.unknown);
  if (entity.vehicle) bytes += sizeof(VehiclePosition) + heapBytes(*entity.vehicle);
  return bytes;
}

void FeedMessage::decode(std::string_view data, const Limits& limits) {
  try {
    decodeInto(*this, data, limits);
  } catch (...) {
    entities.clear();
    vehiclesLeftOut = 0;
    throw;
  }
}

}  // namespace QelGtfsRealtime
