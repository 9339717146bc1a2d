#include "feeds/transit/decoders/gtfs_realtime.h"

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

// A singular embedded message: the last field of the number, when it is length-delimited.
template <class Optional>
void embedded(Optional& out, const Message& message, const Value* value) {
  if (value && value->kind() == Kind::bytes) out.emplace(message.parsed(value->payload()));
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

FeedHeader::FeedHeader(const QelProtobufMessage& m) {
  const LastFields<4> f(m);
  Message::assignString(version, f[1]);
  incrementality = Message::int64Of(f[2]);
  if (const auto t = Message::int64Of(f[3])) timestamp = uint64_t(*t);
  Message::assignString(feedVersion, f[4]);
  if (f.hasUnknown) unknown = unknownTexts(m, 4, "FeedHeader");
}

ModifiedTripSelector::ModifiedTripSelector(const QelProtobufMessage& m) {
  const LastFields<4> f(m);
  Message::assignString(modificationsId, f[1]);
  Message::assignString(affectedTripId, f[2]);
  Message::assignString(startTime, f[3]);
  Message::assignString(startDate, f[4]);
}

TripDescriptor::TripDescriptor(const QelProtobufMessage& m) {
  const LastFields<7> f(m);
  Message::assignString(tripId, f[1]);
  Message::assignString(startTime, f[2]);
  Message::assignString(startDate, f[3]);
  scheduleRelationship = Message::int64Of(f[4]);
  Message::assignString(routeId, f[5]);
  directionId = Message::uint32Of(f[6]);
  embedded(modifiedTrip, m, f[7]);
  if (f.hasUnknown) unknown = unknownTexts(m, 7, "TripDescriptor");
}

VehicleDescriptor::VehicleDescriptor(const QelProtobufMessage& m) {
  const LastFields<4> f(m);
  Message::assignString(id, f[1]);
  Message::assignString(label, f[2]);
  Message::assignString(licensePlate, f[3]);
  wheelchairAccessible = Message::int64Of(f[4]);
  if (f.hasUnknown) unknown = unknownTexts(m, 4, "VehicleDescriptor");
}

Position::Position(const QelProtobufMessage& m) {
  const LastFields<5> f(m);
  latitude = Message::floatOf(f[1]);
  longitude = Message::floatOf(f[2]);
  bearing = Message::floatOf(f[3]);
  odometer = Message::doubleOf(f[4]);
  speed = Message::floatOf(f[5]);
  if (f.hasUnknown) unknown = unknownTexts(m, 5, "Position");
}

CarriageDetails::CarriageDetails(const QelProtobufMessage& m) {
  const LastFields<5> f(m);
  Message::assignString(id, f[1]);
  Message::assignString(label, f[2]);
  occupancyStatus = Message::int64Of(f[3]);
  if (const auto percentage = Message::uint32Of(f[4])) occupancyPercentage = int32_t(*percentage);
  carriageSequence = Message::uint32Of(f[5]);
}

VehiclePosition::VehiclePosition(const QelProtobufMessage& m) {
  const LastFields<11> f(m);
  embedded(trip, m, f[1]);
  embedded(vehicle, m, f[8]);
  embedded(position, m, f[2]);
  currentStopSequence = Message::uint32Of(f[3]);
  currentStatus = Message::int64Of(f[4]);
  if (const auto t = Message::int64Of(f[5])) timestamp = uint64_t(*t);
  congestionLevel = Message::int64Of(f[6]);
  Message::assignString(stopId, f[7]);
  occupancyStatus = Message::int64Of(f[9]);
  occupancyPercentage = Message::uint32Of(f[10]);
  if (f[11])
    for (const auto& field : m.fields())
      if (field.number == 11 && field.value.kind() == Kind::bytes)
        carriages.emplace_back(m.parsed(field.value.payload()));
  if (f.hasUnknown) unknown = unknownTexts(m, 11, "VehiclePosition");
}

FeedEntity::FeedEntity(const QelProtobufMessage& m) {
  const LastFields<8> f(m);
  Message::assignString(id, f[1]);
  isDeleted = Message::boolOf(f[2]);
  embedded(vehicle, m, f[4]);
  static constexpr std::pair<int, const char*> kOthers[] = {
      {3, "trip_update"}, {5, "alert"}, {6, "shape"}, {7, "stop"}, {8, "trip_modifications"}};
  for (const auto& [number, name] : kOthers)
    if (f[number]) otherContent.emplace_back(name);
  if (f.hasUnknown) unknown = unknownTexts(m, 8, "FeedEntity");
}

size_t decodedBytes(const FeedEntity& entity) {
  size_t bytes = sizeof(FeedEntity) + heapBytes(entity.id) + heapBytes(entity.otherContent) + heapBytes(entity.unknown);
  if (entity.vehicle) bytes += sizeof(VehiclePosition) + heapBytes(*entity.vehicle);
  return bytes;
}

FeedMessage::FeedMessage(std::string_view data, const Limits& limits) {
  using DecodeError = QelProtobufMessage::DecodeError;
  // The model copies what it keeps, so the document is parsed where it lies. Its own fields are its
  // entities and a few others; every message inside keeps the smaller limit.
  const auto top = QelProtobufMessage::view(data, limits.entities + limits.fieldsPerMessage);
  const auto* head = top.value(1);
  if (!head || head->kind() != Kind::bytes) throw DecodeError::truncated();
  header = FeedHeader(QelProtobufMessage::view(head->payload(), limits.fieldsPerMessage));
  size_t count = 0;
  for (const auto& field : top.fields()) count += field.number == 2 && field.value.kind() == Kind::bytes;
  if (count > limits.entities) throw DecodeError::tooLarge();
  entities.reserve(count);
  size_t decoded = count * sizeof(FeedEntity);
  for (const auto& field : top.fields()) {
    if (field.number != 2 || field.value.kind() != Kind::bytes) continue;
    entities.emplace_back(QelProtobufMessage::view(field.value.payload(), limits.fieldsPerMessage));
    decoded += decodedBytes(entities.back()) - sizeof(FeedEntity);
    if (decoded > limits.decodedBytes) throw DecodeError::tooLarge();
  }
}

}  // namespace QelGtfsRealtime
