#pragma once
// One stored point of a track: a waypoint in a compact form of 64 bytes, made and held only by a
// list of points (QelTrackPoints), which hands out references to it. It reads like the waypoint it
// was made from, through accessors named as the waypoint's fields, and waypoint() gives that
// waypoint back, equal to it in every field.
//
// Inline: the id as 16 bytes (the bytes of a UUID written as upper-case 8-4-4-4-12 text, or a text
// of at most 16 bytes as itself), the time, the location, the altitude when it fits 32 bits, speed
// and heading when they fit 16, and the two flags. Beside it, in an immutable Extra that points
// with the same content share: its per-kind records, each as its difference from a base record
// (see model/record_delta.h). An Extra lies in an Arena, a block that the Extras of a few points
// in a row share (those of one block of points, see QelTrackPoints), with the Context of them all:
// the sender, the callsign, the rare longer id or wider number, and the base of each kind, which
// the points of a track share. A point whose Extra would hold nothing but defaults holds none.
// The point refers to its Extra by a plain pointer, and the block of points that holds it keeps
// the Extra's arena alive, so that copying a block copies its points as bytes (the rules of that
// sharing are in model/counted_block.h).
//
// A report of a target differs from the one before in a few fields, so a point's records cost
// the bytes of those fields rather than a whole record each: a record whose difference grows past
// kRebaseBytes becomes the base of the points after it.
//
// Equality is the waypoint's: -0.0 equals 0.0, and a point with a time or location that is not a
// number equals nothing, not even itself.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/date.h"
#include "common/location.h"
#include "model/counted_block.h"
#include "model/records/record_box.h"
#include "model/waypoint.h"

class QelTrackPoint {
 public:
  // What the points of a track share beside their inline fields: the sender and callsign, which
  // nearly every point has, inline; the parts few points need apart, made only for a Context that
  // has one of them (then in the Context's own block, right after it), so that the points of a
  // track heard once pay for the texts alone.
  struct Context : QelCountedBlock {
    struct Rare {
      std::string longId;                               // an id that has neither inline form
      std::optional<int64_t> altitude, speed, heading;  // values beyond 32 bits
      // The records the points' records are written against; absent: the empty record.
      QelRecordBox<QelVessel> vessel;
      QelRecordBox<QelAircraft> aircraft;
      QelRecordBox<QelStation> station;
      QelRecordBox<QelDrone> drone;
      QelRecordBox<QelSonde> sonde;
      QelRecordBox<QelTransitVehicle> transit;
      QelRecordBox<QelGlider> glider;
    };
    std::string sender;
    std::optional<std::string> callsign;
    const Rare* rare = nullptr;  // absent: every part of it empty

    const Rare& rareParts() const { return rare ? *rare : noRare(); }
    static const Rare& noRare();
    static void freeBlock(Context* context);
  };
  using ContextRef = QelCountedRef<Context>;
  // Room for the Extras of a few points, one after another after this header, all of one Context
  // (one counted reference). Written Extras never change; the bytes past `used` are free room,
  // taken by whichever holder of the arena claims them first (see claim()).
  struct Arena : QelCountedBlock {
    QelWrittenCount<uint16_t> used;  // bytes written after the header
    uint16_t capacity = 0;           // bytes after the header
    ContextRef context;

    uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
    static void freeBlock(Arena* arena);
  };
  // What one point keeps beside its inline fields, in an arena: its place there (two bytes, from
  // the arena's data, by which it finds its arena and so its Context), then for each record
  // present (a bit of `kinds`, in the order of the waypoint's fields) its difference from the
  // Context's base, led by its length as a varint.
  struct Extra {
    uint8_t place[2];
    uint8_t kinds;

    const Arena& arena() const {
      const size_t at = size_t(place[0]) | size_t(place[1]) << 8;
      return *(reinterpret_cast<const Arena*>(reinterpret_cast<const uint8_t*>(this) - at) - 1);
    }
    const Context& context() const { return *arena().context; }
    // The bytes after the place: the kinds and the records.
    const uint8_t* bytes() const { return &kinds; }
    size_t byteCount() const { return kinds ? recordBytes() : 1; }

   private:
    size_t recordBytes() const;
  };
  static_assert(sizeof(Extra) == 3 && alignof(Extra) == 1);
  static_assert(sizeof(Arena) == 16);
  // Arenas hold at most this many bytes, so that the place of an Extra fits two bytes.
  static constexpr size_t kMaxArenaBytes = 0xFFFF;
  // A difference longer than this makes its record the base of the points after it.
  static constexpr size_t kRebaseBytes = 256;

  // What a point is made of, for making one without a whole waypoint first (a history read makes
  // its points so): the waypoint fields, the texts and records referred to, not held. The point
  // copies what it keeps.
  struct Records {
    const QelRecordBox<QelVessel>& vessel;
    const QelRecordBox<QelAircraft>& aircraft;
    const QelRecordBox<QelStation>& station;
    const QelRecordBox<QelDrone>& drone;
    const QelRecordBox<QelSonde>& sonde;
    const QelRecordBox<QelTransitVehicle>& transit;
    const QelRecordBox<QelGlider>& glider;
  };
  struct Fields {
    std::string_view id;
    QelDate created;
    const std::string& sender;
    const std::optional<std::string>& callsign;
    std::optional<int64_t> altitude, speed, heading;
    std::optional<QelLocation> location;
    std::optional<bool> relayed, adsc;
  };

  std::string id() const;
  QelDate created() const { return QelDate{created_}; }
  const std::string& sender() const;
  const std::optional<std::string>& callsign() const;
  std::optional<int64_t> altitude() const {
    return number(kAltitude, altitude_, &Context::Rare::altitude);
  }
  std::optional<int64_t> speed() const { return number(kSpeed, speed_, &Context::Rare::speed); }
  std::optional<int64_t> heading() const {
    return number(kHeading, heading_, &Context::Rare::heading);
  }
  std::optional<QelLocation> location() const {
    if (!(bits() & kLocation)) return std::nullopt;
    return QelLocation{latitude_, longitude_};
  }
  // The records, made anew from their differences (or shared with their base when equal to it).
  QelRecordBox<QelVessel> vessel() const { return record(&Context::Rare::vessel, 0); }
  QelRecordBox<QelAircraft> aircraft() const { return record(&Context::Rare::aircraft, 1); }
  QelRecordBox<QelStation> station() const { return record(&Context::Rare::station, 2); }
  std::optional<bool> relayed() const { return flag(kRelayedShift); }
  QelRecordBox<QelDrone> drone() const { return record(&Context::Rare::drone, 3); }
  QelRecordBox<QelSonde> sonde() const { return record(&Context::Rare::sonde, 4); }
  std::optional<bool> adsc() const { return flag(kAdscShift); }
  QelRecordBox<QelTransitVehicle> transit() const { return record(&Context::Rare::transit, 5); }
  QelRecordBox<QelGlider> glider() const { return record(&Context::Rare::glider, 6); }
  // Whether the point holds a record of that kind, without making it.
  bool hasStation() const { return extra_ && (extra_->kinds & (1u << 2)); }

  // The waypoint this point was made from.
  QelWaypoint waypoint() const;

  // Whether the time or location is not a number: such a point equals nothing.
  bool isUnordered() const;

  // Set by the list that holds the point (see QelTrackPoints); not part of equality. Stamps have
  // 48 bits: at a million stored points a second they would come round after eight years.
  uint64_t stamp() const { return tag_ >> kStampShift; }

  friend bool operator==(const QelTrackPoint& a, const QelTrackPoint& b);

 private:
  friend class QelTrackPoints;

  // A counted reference to an arena, by which blocks of points keep theirs.
  class ArenaRef {
   public:
    ArenaRef() = default;
    // A new arena of `context` (taking another reference to it) with room for `capacity` bytes.
    ArenaRef(const Context* context, size_t capacity);
    // Another reference to an arena that some reference holds.
    static ArenaRef share(const Arena* arena) {
      ArenaRef ref;
      ref.held_ = QelCountedRef<Arena>::share(arena);
      return ref;
    }
    const Arena* get() const { return held_.get(); }
    // Whether another reference holds the arena too; while none does, what it holds may move.
    bool isShared() const { return held_.isShared(); }
    // Claims `bytes` of the free room for `extra` and writes it there (its bytes after the place);
    // null when the room is too small. Holders that share the arena claim it one at a time (rule
    // "claim").
    const Extra* claim(std::string_view extra) const;
    // Gives the last Extra written back to the free room, when this reference alone holds the arena
    // and `extra` is that Extra (rule "copy": a shared arena keeps what is written).
    void unclaim(const Extra* extra);
    // An arena of this one's Extras in the same places with room for `capacity` bytes, replacing
    // this one, which this reference alone holds (rule "move"); gives how far every Extra moved.
    std::ptrdiff_t move(size_t capacity);

   private:
    QelCountedRef<Arena> held_;
  };
  // An Extra made for a point and not yet placed: the holder of the point places it in an arena of
  // its Context (one counted reference while held).
  struct NewExtra {
    explicit operator bool() const { return bool(context); }
    ContextRef context;
    std::string bytes;  // the Extra after its place
  };

  // Points are made by a list, and copied only as the blocks that hold them are.
  QelTrackPoint() = default;
  QelTrackPoint(const QelTrackPoint&) = default;
  QelTrackPoint& operator=(const QelTrackPoint&) = default;

  // The point of `fields` with `records`, sharing the Extra of a neighbour if it holds the same;
  // a new Extra goes to `made`, for the holder of the point to place (the point has none till then).
  QelTrackPoint(const Fields& fields, const Records& records, const QelTrackPoint* neighbour,
                const QelTrackPoint* otherNeighbour, NewExtra& made);
  static Fields fieldsOf(const QelWaypoint& waypoint) {
    return Fields{waypoint.id,       waypoint.created, waypoint.sender, waypoint.callsign,
                  waypoint.altitude, waypoint.speed,   waypoint.heading, waypoint.location,
                  waypoint.relayed,  waypoint.adsc};
  }
  // The point of `waypoint` as given, or as its stored copy (QelWaypoint::storedCopy) without
  // making that copy.
  static QelTrackPoint whole(const QelWaypoint& waypoint, const QelTrackPoint* neighbour,
                             const QelTrackPoint* otherNeighbour, NewExtra& made);
  static QelTrackPoint stored(const QelWaypoint& report, const QelTrackPoint* neighbour,
                              const QelTrackPoint* otherNeighbour, NewExtra& made);

  // The low 16 bits of tag_ (bits()): presence of the location and numbers, numbers held in the
  // Extra, the two flags (two bits each: absent, false, true) and the id's form: the length of an
  // inline text id, or kUuidId, or kExtraId. The stamp lies above them.
  static constexpr uint32_t kLocation = 1u << 0;
  static constexpr uint32_t kAltitude = 1u << 1;
  static constexpr uint32_t kSpeed = 1u << 2;
  static constexpr uint32_t kHeading = 1u << 3;
  static constexpr int kWideShift = 3;  // a number's bit shifted by this: its value is in the Extra
  static constexpr int kRelayedShift = 7;
  static constexpr int kAdscShift = 9;
  static constexpr int kIdShift = 11;
  static constexpr uint32_t kUuidId = 17;
  static constexpr uint32_t kExtraId = 18;
  static constexpr int kStampShift = 16;
  static constexpr uint64_t kBitsMask = (uint64_t(1) << kStampShift) - 1;
  enum class IdForm : uint32_t { text = 0, uuid = 1, extra = 2 };

  uint32_t bits() const { return uint32_t(tag_ & kBitsMask); }
  void setStamp(uint64_t stamp) { tag_ = (stamp << kStampShift) | (tag_ & kBitsMask); }
  IdForm idForm() const {
    const uint32_t code = bits() >> kIdShift;
    return code == kUuidId ? IdForm::uuid : code == kExtraId ? IdForm::extra : IdForm::text;
  }
  const Context& context() const;
  // The record of kind `kind` (a bit of Extra::kinds), from its base in `base`.
  template <class T>
  QelRecordBox<T> record(QelRecordBox<T> Context::Rare::*base, int kind) const;
  std::optional<bool> flag(int shift) const {
    const uint32_t value = (bits() >> shift) & 3u;
    if (value == 0) return std::nullopt;
    return value == 2;
  }
  std::optional<int64_t> number(uint32_t bit, int32_t inline_,
                                std::optional<int64_t> Context::Rare::*wide) const {
    const uint32_t bits = this->bits();
    if (!(bits & bit)) return std::nullopt;
    if (bits & (bit << kWideShift)) return context().rareParts().*wide;
    return inline_;
  }

  std::array<uint8_t, 16> id_{};
  double created_ = 0;
  double latitude_ = 0;
  double longitude_ = 0;
  int32_t altitude_ = 0;
  int16_t speed_ = 0;
  int16_t heading_ = 0;
  uint64_t tag_ = 0;  // the stamp and the bits
  const Extra* extra_ = nullptr;
};
