#pragma once
// One GTFS-Realtime document (a FeedMessage) as plain values: the header and, per entity, its
// identifier, deletion flag and vehicle position with trip, vehicle, position and carriages. Only
// these fields are read, by their GTFS-Realtime numbers, through the wire decoder
// (protobuf_message.h).
//
// Every scalar is optional: a field the document lacks, or sends with a wire type its read does not
// accept, is absent; no default of the GTFS-Realtime schema is filled in, and enumerated values stay
// the integers sent. For a singular field the last occurrence counts. Fields of numbers a message
// does not know are kept as short texts in its `unknown` list; the other payloads an entity may
// carry (trip updates, alerts, ...) are only named in `otherContent`.
//
// A damaged embedded message anywhere rejects the whole document with its DecodeError; a document
// without a length-delimited header is rejected as `truncated`.
//
// What decoding may cost is bounded, not only the bytes of the document (a 32 MiB body of five-byte
// entities would otherwise decode into gigabytes): a document may hold at most `Limits::entities`
// entities, every message at most `Limits::fieldsPerMessage` fields, and the decoded entities at
// most `Limits::decodedBytes` bytes of memory; past any of these the document is rejected as
// `tooLarge`. Entities keep what they carry and no more: a vehicle position, and a trip's modified
// trip selector, are on the heap only when present, so an entity of an identifier alone is small.
//
// What a document turns into is bounded too: only its first `Limits::vehicles` entities that carry
// a vehicle position are decoded. Entities after them are not; those of them that carry a vehicle
// position are counted in `vehiclesLeftOut`.
//
// A message decoded again (FeedMessage::decode) reuses the storage of what it held: a feed polled
// every few seconds costs no allocation once its texts and records have grown to their sizes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/transit/decoders/protobuf_message.h"
#include "model/records/record_box.h"

namespace QelGtfsRealtime {

struct FeedHeader {
  std::optional<std::string> version;        // 1 gtfs_realtime_version
  std::optional<int64_t> incrementality;     // 2
  std::optional<uint64_t> timestamp;         // 3, POSIX seconds
  std::optional<std::string> feedVersion;    // 4
  std::vector<std::string> unknown;

  FeedHeader() = default;
  explicit FeedHeader(const QelProtobufMessage& message) { read(message); }
  // Takes every field from `message`, reusing the storage held.
  void read(const QelProtobufMessage& message);
  friend bool operator==(const FeedHeader&, const FeedHeader&) = default;
};

struct ModifiedTripSelector {
  std::optional<std::string> modificationsId;  // 1
  std::optional<std::string> affectedTripId;   // 2
  std::optional<std::string> startTime;        // 3
  std::optional<std::string> startDate;        // 4

  ModifiedTripSelector() = default;
  explicit ModifiedTripSelector(const QelProtobufMessage& message) { read(message); }
  // Takes every field from `message`, reusing the storage held.
  void read(const QelProtobufMessage& message);
  friend bool operator==(const ModifiedTripSelector&, const ModifiedTripSelector&) = default;
};

struct TripDescriptor {
  std::optional<std::string> tripId;                 // 1
  std::optional<std::string> startTime;              // 2
  std::optional<std::string> startDate;              // 3
  std::optional<int64_t> scheduleRelationship;       // 4
  std::optional<std::string> routeId;                // 5
  std::optional<uint32_t> directionId;               // 6
  QelRecordBox<ModifiedTripSelector> modifiedTrip;   // 7
  std::vector<std::string> unknown;

  TripDescriptor() = default;
  explicit TripDescriptor(const QelProtobufMessage& message) { read(message); }  // throws DecodeError
  // Takes every field from `message`, reusing the storage held.
  void read(const QelProtobufMessage& message);
  friend bool operator==(const TripDescriptor&, const TripDescriptor&) = default;
};

struct VehicleDescriptor {
  std::optional<std::string> id;                    // 1
  std::optional<std::string> label;                 // 2
  std::optional<std::string> licensePlate;          // 3
  std::optional<int64_t> wheelchairAccessible;      // 4
  std::vector<std::string> unknown;

  VehicleDescriptor() = default;
  explicit VehicleDescriptor(const QelProtobufMessage& message) { read(message); }
  // Takes every field from `message`, reusing the storage held.
  void read(const QelProtobufMessage& message);
  friend bool operator==(const VehicleDescriptor&, const VehicleDescriptor&) = default;
};

struct Position {
  std::optional<float> latitude;    // 1, degrees
  std::optional<float> longitude;   // 2, degrees
  std::optional<float> bearing;     // 3, degrees
  std::optional<double> odometer;   // 4, metres
  std::optional<float> speed;       // 5, metres per second
  std::vector<std::string> unknown;

  Position() = default;
  explicit Position(const QelProtobufMessage& message) { read(message); }
  // Takes every field from `message`, reusing the storage held.
  void read(const QelProtobufMessage& message);
  friend bool operator==(const Position&, const Position&) = default;
};

struct CarriageDetails {
  std::optional<std::string> id;                  // 1
  std::optional<std::string> label;               // 2
  std::optional<int64_t> occupancyStatus;         // 3
  std::optional<int32_t> occupancyPercentage;     // 4, two's complement of the 32 bits
  std::optional<uint32_t> carriageSequence;       // 5

  CarriageDetails() = default;
  explicit CarriageDetails(const QelProtobufMessage& message) { read(message); }
  // Takes every field from `message`, reusing the storage held.
  void read(const QelProtobufMessage& message);
  friend bool operator==(const CarriageDetails&, const CarriageDetails&) = default;
};

struct VehiclePosition {
  std::optional<TripDescriptor> trip;          // 1
  std::optional<VehicleDescriptor> vehicle;    // 8
  std::optional<Position> position;            // 2
  std::optional<uint32_t> currentStopSequence; // 3
  std::optional<int64_t> currentStatus;        // 4
  std::optional<uint64_t> timestamp;           // 5, POSIX seconds
  std::optional<int64_t> congestionLevel;      // 6
  std::optional<std::string> stopId;           // 7
  std::optional<int64_t> occupancyStatus;      // 9
  std::optional<uint32_t> occupancyPercentage; // 10
  std::vector<CarriageDetails> carriages;      // 11, repeated
  std::vector<std::string> unknown;

  VehiclePosition() = default;
  explicit VehiclePosition(const QelProtobufMessage& message) { read(message); }  // throws DecodeError
  // Takes every field from `message`, reusing the storage held.
  void read(const QelProtobufMessage& message);
  friend bool operator==(const VehiclePosition&, const VehiclePosition&) = default;
};

struct FeedEntity {
  std::optional<std::string> id;                 // 1
  std::optional<bool> isDeleted;                 // 2
  QelRecordBox<VehiclePosition> vehicle;         // 4
  // The other payloads present, named once each in the order of their numbers: 3 "trip_update",
  // 5 "alert", 6 "shape", 7 "stop", 8 "trip_modifications".
  std::vector<std::string> otherContent;
  std::vector<std::string> unknown;

  FeedEntity() = default;
  explicit FeedEntity(const QelProtobufMessage& message) { read(message); }  // throws DecodeError
  // Takes every field from `message`, reusing the storage held.
  void read(const QelProtobufMessage& message);
  friend bool operator==(const FeedEntity&, const FeedEntity&) = default;
};

// The most a document may cost to decode. A busy city's feed has a few thousand vehicles of a few
// hundred bytes each; the defaults leave room for many times that.
struct Limits {
  size_t entities = 100'000;
  // A city's whole fleet is a few thousand vehicles; an answer of many more would make as many
  // tracks, gigabytes of them, and keep the main thread busy merging them.
  size_t vehicles = 10'000;
  size_t fieldsPerMessage = 4'096;
  size_t decodedBytes = size_t(128) << 20;
};

struct FeedMessage {
  FeedHeader header;                 // 1, required
  std::vector<FeedEntity> entities;  // 2, in document order, up to the vehicle limit
  // Entities with a vehicle position after the first `Limits::vehicles` of them; not decoded.
  size_t vehiclesLeftOut = 0;

  FeedMessage() = default;
  // Decodes a whole document; throws QelProtobufMessage::DecodeError (`tooLarge` past `limits`).
  explicit FeedMessage(std::string_view data, const Limits& limits = {}) { decode(data, limits); }
  // As the constructor, into this message, reusing its storage. After a throw it holds no entities.
  void decode(std::string_view data, const Limits& limits = {});
  friend bool operator==(const FeedMessage&, const FeedMessage&) = default;
};

// The memory an entity holds: its own size and everything it keeps on the heap.
size_t decodedBytes(const FeedEntity& entity);

// One entry of an `unknown` list: the type name, a space, the field number, ": " and the value
// ("varint 7", "fixed64 …", "fixed32 …", "group of N bytes", a printable text in double quotes, or
// "N bytes").
std::string unknownFieldText(const QelProtobufMessage::Field& field, std::string_view typeName);

}  // namespace QelGtfsRealtime
