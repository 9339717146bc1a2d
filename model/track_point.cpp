/*
 * Packs waypoints into 64-byte points and unpacks them again. The constructor fills the inline
 * fields, looks for a neighbour whose Context has the same texts, and writes each record as a
 * difference from that Context's bases. It then either reuses a neighbour's Extra or leaves the
 * new bytes in a NewExtra, which the holder of the point places in an arena with
 * ArenaRef::claim(). Reading goes the other way: record() walks the Extra's bytes and applies one
 * difference to its base. Writer and reader depend on the same order of kinds.
 */
#include "model/track_point.h"

#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <type_traits>

#include "model/record_delta.h"

// A stored point is a sixth of the waypoint it stands for, and a busy sky holds millions: keep it
// so.
static_assert(sizeof(QelTrackPoint) <= 64);
// Blocks of points are copied as bytes.
static_assert(std::is_trivially_copyable_v<QelTrackPoint>);

namespace track_point_detail {

using Context = QelTrackPoint::Context;
using Rare = Context::Rare;

// Stands in for the Context of a point without an Extra. It is static because sender() and
// callsign() return references into it.
const Context& emptyContext() {
  static const Context empty;
  return empty;
}

// A Context in a block of its own, with room for its rare parts after it when `rare`.
Context* makeContext(bool rare) {
  // The Rare is built at context + 1, so the size of a Context has to be a multiple of Rare's
  // alignment. The caller constructs the Rare; here there is only room for it.
  static_assert(sizeof(Context) % alignof(Rare) == 0);
  return new (::operator new(sizeof(Context) + (rare ? sizeof(Rare) : 0))) Context;
}

// Digit values of the upper-case hexadecimal digits, -1 for every other byte (lower case too: such
// a text would not read back the same).
constexpr std::array<int8_t, 256> kHexValues = [] {
  std::array<int8_t, 256> values{};
  values.fill(-1);
  for (int c = 0; c < 10; ++c) values['0' + c] = int8_t(c);
  for (int c = 0; c < 6; ++c) values['A' + c] = int8_t(10 + c);
  return values;
}();

// The bytes of `text` when it is a UUID exactly as QelUuid::text writes it.
std::optional<std::array<uint8_t, 16>> uuidBytes(std::string_view text) {
  // Checking the length first keeps the fixed indexes here and below inside the text.
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
    return std::nullopt;
  // Where the first digit of each byte stands, dashes skipped: byte 4 is at 9 because a dash takes
  // 8.
  static constexpr uint8_t kDigitAt[16] = {0,  2,  4,  6,  9,  11, 14, 16,
                                           19, 21, 24, 26, 28, 30, 32, 34};
  std::array<uint8_t, 16> bytes{};
  int invalid = 0;
  for (size_t i = 0; i < 16; ++i) {
    const int high = kHexValues[uint8_t(text[kDigitAt[i]])];
    const int low = kHexValues[uint8_t(text[kDigitAt[i] + 1])];
    invalid |= high | low;  // negative when either is not a digit
    // "AF" gives 10 << 4 | 15 = 175. With an invalid digit the byte is meaningless, and the check
    // after the loop drops the whole array.
    bytes[i] = uint8_t(high << 4 | low);
  }
  if (invalid < 0) return std::nullopt;
  return bytes;
}

std::string uuidText(const std::array<uint8_t, 16>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(36, '-');
  size_t at = 0;
  for (size_t i = 0; i < 16; ++i) {
    // The text starts out as all dashes, so stepping over a place leaves one there: at 8, 13, 18
    // and 23.
    if (i == 4 || i == 6 || i == 8 || i == 10) ++at;
    text[at++] = kDigits[bytes[i] >> 4];
    text[at++] = kDigits[bytes[i] & 15];
  }
  return text;
}

// Two bits: 0 absent, 1 false, 2 true, as QelTrackPoint::flag() reads them back.
uint32_t flagBits(const std::optional<bool>& flag) { return flag ? (*flag ? 2u : 1u) : 0u; }

template <class Inline>
bool fits(int64_t value) {
  // For int16_t, 32767 fits and 32768 does not; the constructor then keeps the value in the
  // Context instead.
  return value >= std::numeric_limits<Inline>::min() && value <= std::numeric_limits<Inline>::max();
}

// The kinds of record in the waypoint's order, each with its base in a Context's rare parts.
template <class Fn>
void forEachKind(const QelTrackPoint::Records& records, Fn&& fn) {
  // These numbers are the bits of Extra::kinds and the order of the stored differences. They have
  // to agree with the numbers the accessors in the header pass to record(), which walks the bits
  // upwards; a change on one side alone makes it decode the wrong bytes.
  fn(0, records.vessel, &Rare::vessel);
  fn(1, records.aircraft, &Rare::aircraft);
  fn(2, records.station, &Rare::station);
  fn(3, records.drone, &Rare::drone);
  fn(4, records.sonde, &Rare::sonde);
  fn(5, records.transit, &Rare::transit);
  fn(6, records.glider, &Rare::glider);
}

// A vessel and a station give bits 0 and 2, so 5.
uint8_t kindsOf(const QelTrackPoint::Records& records) {
  uint8_t kinds = 0;
  forEachKind(records, [&](int kind, const auto& record, auto) {
    if (record) kinds |= uint8_t(1u << kind);
  });
  return kinds;
}

// Appends the difference of `record` from `base`, led by its length as a varint; gives the length.
template <class T>
size_t writeKind(const QelRecordBox<T>& base, const T& record, std::string& data) {
  const size_t start = data.size();
  // One byte of length is the usual; a longer difference moves over for a second.
  data.push_back('\0');
  // The record is the base object itself, so the end mark alone is written without comparing
  // fields. Its length of 1 is what record() takes as "equal to the base".
  if (base && &*base == &record)
    data.push_back(char(record_delta_detail::kEnd));
  else
    qelWriteRecordDifference(base ? *base : record_delta_detail::empty<T>(), record, data);
  const size_t length = data.size() - start - 1;
  // Below 128 a varint is the number itself and fits the byte set aside. From 128 on the prefix is
  // longer, and replace() shifts the difference to make room.
  if (length < 0x80) {
    data[start] = char(length);
  } else {
    std::string prefix;
    record_delta_detail::putVarint(prefix, length);
    data.replace(start, 1, prefix);
  }
  // Leaves out the prefix, so callers hold the difference alone against kRebaseBytes.
  return length;
}

// The records' differences from the bases of `context`; false when one is longer than
// kRebaseBytes.
bool writeRecords(const Context& context, const QelTrackPoint::Records& records,
                  std::string& data) {
  // Once one difference is too long the remaining kinds are skipped, which leaves `data`
  // incomplete; the constructor cuts it back before writing again.
  bool fits = true;
  forEachKind(records, [&](int, const auto& record, auto base) {
    if (fits && record)
      fits = writeKind(context.rareParts().*base, *record, data) <= QelTrackPoint::kRebaseBytes;
  });
  return fits;
}

// The texts and wide numbers of a Context, as a point being made has them or a Context holds
// them: points share a Context only when these are the same.
struct Texts {
  // References and views only: a Texts must not outlive the strings or the Context it was made
  // from.
  const std::string& sender;
  const std::optional<std::string>& callsign;
  std::string_view longId;
  const std::optional<int64_t>&altitude, &speed, &heading;

  static Texts of(const Context& context) {
    const Rare& rare = context.rareParts();
    return {context.sender, context.callsign, rare.longId, rare.altitude, rare.speed, rare.heading};
  }
  friend bool operator==(const Texts& a, const Texts& b) {
    return a.sender == b.sender && a.callsign == b.callsign && a.longId == b.longId &&
           a.altitude == b.altitude && a.speed == b.speed && a.heading == b.heading;
  }
};

// A Context of `fields` whose bases are those of `previous` where the records are still close to
// them, else the records themselves.
Context* newContext(const QelTrackPoint::Fields& fields, std::string_view longId,
                    const std::optional<int64_t> (&wide)[3], const Context* previous,
                    const QelTrackPoint::Records& records) {
  // Gathered on the stack first, because whether the block needs room for a Rare is known only
  // after all kinds have been looked at.
  Rare rare;
  rare.longId = std::string(longId);
  rare.altitude = wide[0];
  rare.speed = wide[1];
  rare.heading = wide[2];
  bool any = !longId.empty() || wide[0] || wide[1] || wide[2];
  forEachKind(records, [&](int, const auto& record, auto base) {
    // Bases carry over even for kinds this record set lacks, so that a later point with such a
    // record can still be written against them.
    if (previous) rare.*base = previous->rareParts().*base;
    if (record) {
      std::string scratch;
      // Each kind is judged alone: with differences of 300 and 20 bytes, the first record becomes
      // its own base and the second keeps the old one. Without a previous Context, each record
      // present becomes a base.
      if (!previous ||
          writeKind(previous->rareParts().*base, *record, scratch) > QelTrackPoint::kRebaseBytes)
        rare.*base = record;
    }
    any = any || rare.*base;
  });
  Context* context = makeContext(any);
  context->sender = fields.sender;
  context->callsign = fields.callsign;
  // Lives in the same allocation as the Context, so nothing destroys it on its own; freeBlock()
  // calls its destructor through this pointer.
  if (any) context->rare = new (context + 1) Rare(std::move(rare));
  return context;
}

}  // namespace track_point_detail

QelTrackPoint QelTrackPoint::whole(const QelWaypoint& waypoint, const QelTrackPoint* neighbour,
                                   const QelTrackPoint* otherNeighbour, NewExtra& made) {
  // The fields and records refer to the waypoint, which only has to last for this call, since the
  // point copies what it keeps.
  return QelTrackPoint(fieldsOf(waypoint),
                       Records{waypoint.vessel, waypoint.aircraft, waypoint.station, waypoint.drone,
                               waypoint.sonde, waypoint.transit, waypoint.glider},
                       neighbour, otherNeighbour, made);
}

QelTrackPoint QelTrackPoint::stored(const QelWaypoint& report, const QelTrackPoint* neighbour,
                                    const QelTrackPoint* otherNeighbour, NewExtra& made) {
  // Passed in place of the report's own records: a point made here holds no aircraft or glider
  // record, whatever the report carries.
  static const QelRecordBox<QelAircraft> noAircraft;
  static const QelRecordBox<QelGlider> noGlider;
  // Most reports carry no record that the stored copy keeps.
  if (!report.vessel && !report.station && !report.drone && !report.sonde && !report.transit) {
    // With none of the five present, the call to storedRecords() can be skipped.
    static const QelWaypoint::StoredRecords none;
    return QelTrackPoint(fieldsOf(report),
                         Records{none.vessel, noAircraft, none.station, none.drone, none.sonde,
                                 none.transit, noGlider},
                         neighbour, otherNeighbour, made);
  }
  const QelWaypoint::StoredRecords records = report.storedRecords();
  return QelTrackPoint(fieldsOf(report),
                       Records{records.vessel, noAircraft, records.station, records.drone,
                               records.sonde, records.transit, noGlider},
                       neighbour, otherNeighbour, made);
}

QelTrackPoint::QelTrackPoint(const Fields& fields, const Records& records,
                             const QelTrackPoint* neighbour, const QelTrackPoint* otherNeighbour,
                             NewExtra& made) {
  namespace d = track_point_detail;
  std::string_view longId;
  // The bits gather in a local: stores into the point's numbers cannot then touch them.
  uint32_t bits = 0;
  // The UUID form is tried first. Other ids of up to 16 bytes are kept as they are, with their
  // length as the code: "N123AB" gets 6, an empty id 0. The rest go to the Context as longId.
  if (const auto bytes = d::uuidBytes(fields.id)) {
    id_ = *bytes;
    bits |= kUuidId << kIdShift;
  } else if (fields.id.size() <= id_.size()) {
    // An empty view may have a null pointer, which memcpy must not be given. Unused bytes of id_
    // stay zero, so that equality can compare the whole array.
    if (!fields.id.empty()) std::memcpy(id_.data(), fields.id.data(), fields.id.size());
    bits |= uint32_t(fields.id.size()) << kIdShift;
  } else {
    longId = fields.id;
    bits |= kExtraId << kIdShift;
  }
  created_ = fields.created.sinceReference;
  if (fields.location) {
    bits |= kLocation;
    latitude_ = fields.location->latitude;
    longitude_ = fields.location->longitude;
  }
  std::optional<int64_t> wide[3];
  const auto number = [&]<class Inline>(const std::optional<int64_t>& value, size_t i,
                                        Inline& inline_) {
    if (!value) return;
    // The index picks the bit: altitude 2, speed 4, heading 8. Shifted by kWideShift they become
    // 16, 32 and 64. A speed of 40000 is over 32767, so it sets 4 and 32, leaves speed_ at zero
    // and goes to wide[1].
    const uint32_t bit = kAltitude << i;
    bits |= bit;
    if (d::fits<Inline>(*value)) {
      inline_ = Inline(*value);
    } else {
      bits |= bit << kWideShift;
      wide[i] = value;
    }
  };
  number(fields.altitude, 0, altitude_);
  number(fields.speed, 1, speed_);
  number(fields.heading, 2, heading_);
  bits |= d::flagBits(fields.relayed) << kRelayedShift;
  bits |= d::flagBits(fields.adsc) << kAdscShift;
  // The stamp above the bits is still zero here; setStamp() fills it in and keeps the bits.
  tag_ = bits;

  // Only a point without a sender can do without an Extra.
  const uint8_t kinds = d::kindsOf(records);
  // Leaves extra_ null and `made` untouched, so the holder has nothing to place. The accessors
  // then read from the empty Context.
  if (fields.sender.empty() && !fields.callsign && longId.empty() && !wide[0] && !wide[1] &&
      !wide[2] && kinds == 0)
    return;
  // The Context of a neighbour with the same texts, while the records stay close to its bases.
  const Context* previous = nullptr;
  const d::Texts texts{fields.sender, fields.callsign, longId, wide[0], wide[1], wide[2]};
  // The first match wins, so `neighbour` goes before `otherNeighbour`. Records play no part yet;
  // whether they are close enough to the bases shows only when they are written.
  for (const QelTrackPoint* other : {neighbour, otherNeighbour})
    if (!previous && other && other->extra_ && d::Texts::of(other->extra_->context()) == texts)
      previous = &other->extra_->context();
  // The first byte is the kinds, as in an Extra after its place.
  std::string data(1, char(kinds));
  const Context* context = previous;
  ContextRef madeContext;
  if (!previous || !d::writeRecords(*previous, records, data)) {
    madeContext = ContextRef::adopt(d::newContext(fields, longId, wide, previous, records));
    context = madeContext.get();
    // Drops what the failed attempt wrote but keeps the kinds byte.
    data.resize(1);
    // The result needs no check: newContext() made each record present either its own base or left
    // it within kRebaseBytes of the old one.
    d::writeRecords(*context, records, data);
  }
  for (const QelTrackPoint* other : {neighbour, otherNeighbour}) {
    const Extra* extra = other ? other->extra_ : nullptr;
    // Equal bytes mean equal records only against the same bases, hence the test on the Context's
    // address. The sizes are compared before memcmp so that it does not read past the shorter
    // Extra.
    if (extra && &extra->context() == context && extra->byteCount() == data.size() &&
        std::memcmp(extra->bytes(), data.data(), data.size()) == 0) {
      // A plain pointer with no count taken: the block that holds this point has to keep the
      // neighbour's arena alive.
      extra_ = extra;
      return;
    }
  }
  // extra_ stays null until the holder places these bytes, and until then the point reads as if it
  // had no sender, callsign or records.
  made.context = madeContext ? std::move(madeContext) : ContextRef::share(context);
  made.bytes = std::move(data);
}

size_t QelTrackPoint::Extra::recordBytes() const {
  const uint8_t* at = bytes() + 1;
  // Each round clears the lowest set bit, one per record present: 5 (binary 101) takes two rounds.
  // getVarint() moves `at` past the length, and the next line moves it past the difference.
  for (uint32_t left = kinds; left; left &= left - 1) {
    const uint64_t length = record_delta_detail::getVarint(at);
    at += length;
  }
  return size_t(at - bytes());
}

void QelTrackPoint::Context::freeBlock(Context* context) {
  // The Rare goes first, while the pointer to it can still be read from the Context. One delete
  // then frees both, as they share an allocation.
  if (context->rare) context->rare->~Rare();
  context->~Context();
  ::operator delete(context);
}

void QelTrackPoint::Arena::freeBlock(Arena* arena) {
  arena->~Arena();  // lets go of its Context
  ::operator delete(arena);
}

QelTrackPoint::ArenaRef::ArenaRef(const Context* context, size_t capacity) {
  // Also keeps the value within the uint16_t that stores it.
  capacity = std::min(capacity, kMaxArenaBytes);
  void* memory = ::operator new(sizeof(Arena) + capacity);
  held_ = QelCountedRef<Arena>::adopt(new (memory) Arena);
  Arena& arena = held_.soleBlock();
  arena.capacity = uint16_t(capacity);
  arena.context = ContextRef::share(context);
}

const QelTrackPoint::Extra* QelTrackPoint::ArenaRef::claim(std::string_view extra) const {
  Arena& arena = held_.claimingBlock();
  // Counts the two place bytes and then `extra`, which must not be empty: its first byte becomes
  // `kinds`, and the others are copied after the header of three.
  const std::optional<uint16_t> claimed =
      arena.used.claimPast(sizeof(Extra::place) + extra.size(), arena.capacity);
  if (!claimed) return nullptr;
  const uint16_t used = *claimed;
  uint8_t* at = arena.data() + used;
  // The offset is stored low byte first: 300 becomes 44 and 1, and Extra::arena() gets back 44 +
  // 256 = 300.
  const Extra* written = new (at) Extra{{uint8_t(used), uint8_t(used >> 8)}, uint8_t(extra[0])};
  std::memcpy(at + sizeof(Extra), extra.data() + 1, extra.size() - 1);
  return written;
}

void QelTrackPoint::ArenaRef::unclaim(const Extra* extra) {
  if (isShared()) return;
  Arena& arena = held_.soleBlock();
  const size_t at = size_t(reinterpret_cast<const uint8_t*>(extra) - arena.data());
  const size_t end = at + sizeof(Extra::place) + extra->byteCount();
  // Only the Extra that ends at `used` can be given back; with another one after it, its bytes
  // stay taken.
  if (end == arena.used.load()) arena.used.set(uint16_t(at));
}

std::ptrdiff_t QelTrackPoint::ArenaRef::move(size_t capacity) {
  Arena& from = held_.soleBlock();
  const size_t used = from.used.load();
  // Never less than what is already written, so a small request trims the arena to its contents at
  // most.
  capacity = std::max(used, std::min(capacity, kMaxArenaBytes));
  void* memory = ::operator new(sizeof(Arena) + capacity);
  QelCountedRef<Arena> moved = QelCountedRef<Arena>::adopt(new (memory) Arena);
  Arena& to = moved.soleBlock();
  to.capacity = uint16_t(capacity);
  to.used.set(uint16_t(used));
  // The context's reference goes over with the Extras.
  to.context = std::move(from.context);
  // Extras hold offsets from the arena's data rather than addresses, so a copy as bytes keeps them
  // valid and they find the new arena by themselves.
  if (used) std::memcpy(to.data(), from.data(), used);
  // Taken before held_ lets go of the old arena. The caller has to add it to the extra_ of each
  // point that refers here, or those pointers are left dangling.
  const std::ptrdiff_t by = to.data() - from.data();
  held_ = std::move(moved);
  return by;
}

const QelTrackPoint::Context::Rare& QelTrackPoint::Context::noRare() {
  static const Rare none;
  return none;
}

const QelTrackPoint::Context& QelTrackPoint::context() const {
  return extra_ ? extra_->context() : track_point_detail::emptyContext();
}

template <class T>
QelRecordBox<T> QelTrackPoint::record(QelRecordBox<T> Context::Rare::*base, int kind) const {
  // Tested before the walk below, which has no other end than reaching this bit.
  if (!extra_ || !(extra_->kinds & (1u << kind))) return {};
  const uint8_t* at = extra_->bytes() + 1;
  uint64_t length = 0;
  for (int k = 0;; ++k) {
    // Absent kinds take no bytes. With kinds 5 and kind 2, the walk skips the length and
    // difference of kind 0, passes over kind 1 and stops at 2 with `at` on its difference.
    if (!(extra_->kinds & (1u << k))) continue;
    length = record_delta_detail::getVarint(at);
    if (k == kind) break;
    at += length;
  }
  const QelRecordBox<T>& from = extra_->context().rareParts().*base;
  if (length == 1) return from ? from : QelRecordBox<T>(T{});  // equal to its base
  // A kind without a base starts from an empty record, matching what writeKind() compared it with.
  T value = from ? *from : T{};
  qelApplyRecordDifference(value, at);
  return QelRecordBox<T>(std::move(value));
}

// The template is defined in this source file while the inline accessors in the header call it, so
// each record type has to be instantiated here for other sources to link.
template QelRecordBox<QelVessel> QelTrackPoint::record(QelRecordBox<QelVessel> Context::Rare::*,
                                                        int) const;
template QelRecordBox<QelAircraft> QelTrackPoint::record(QelRecordBox<QelAircraft> Context::Rare::*,
                                                          int) const;
template QelRecordBox<QelStation> QelTrackPoint::record(QelRecordBox<QelStation> Context::Rare::*,
                                                         int) const;
template QelRecordBox<QelDrone> QelTrackPoint::record(QelRecordBox<QelDrone> Context::Rare::*,
                                                       int) const;
template QelRecordBox<QelSonde> QelTrackPoint::record(QelRecordBox<QelSonde> Context::Rare::*,
                                                       int) const;
template QelRecordBox<QelTransitVehicle> QelTrackPoint::record(
    QelRecordBox<QelTransitVehicle> Context::Rare::*, int) const;
template QelRecordBox<QelGlider> QelTrackPoint::record(QelRecordBox<QelGlider> Context::Rare::*,
                                                        int) const;

std::string QelTrackPoint::id() const {
  switch (idForm()) {
    case IdForm::uuid:
      return track_point_detail::uuidText(id_);
    case IdForm::extra:
      return context().rareParts().longId;
    case IdForm::text:
      break;
  }
  // For the text form the code is the length, 0 to 16, so zero bytes after the text are not read
  // as part of it.
  return std::string(reinterpret_cast<const char*>(id_.data()), bits() >> kIdShift);
}

// The reference leads into the shared Context, so it is good only while the point's arena is kept
// alive.
const std::string& QelTrackPoint::sender() const { return context().sender; }

const std::optional<std::string>& QelTrackPoint::callsign() const { return context().callsign; }

// Goes through the accessors, so each record that differs from its base is built anew on every
// call. A field added to the waypoint has to be added here too, or it is lost on the way back.
QelWaypoint QelTrackPoint::waypoint() const {
  QelWaypoint w;
  w.id = id();
  w.created = created();
  w.sender = sender();
  w.callsign = callsign();
  w.altitude = altitude();
  w.speed = speed();
  w.heading = heading();
  w.location = location();
  w.vessel = vessel();
  w.aircraft = aircraft();
  w.station = station();
  w.relayed = relayed();
  w.drone = drone();
  w.sonde = sonde();
  w.adsc = adsc();
  w.transit = transit();
  w.glider = glider();
  return w;
}

bool QelTrackPoint::isUnordered() const {
  // Only a NaN differs from itself.
  return created_ != created_ || latitude_ != latitude_ || longitude_ != longitude_;
}

// Goes from cheap to costly: inline fields, the Extra's address, kinds, texts, bytes, and last the
// decoded records. bits() leaves the stamp out.
bool operator==(const QelTrackPoint& a, const QelTrackPoint& b) {
  // Every inline field is zero when absent, so the fields compare as they stand; the reals compare
  // as reals.
  if (a.bits() != b.bits() || a.id_ != b.id_ || a.created_ != b.created_ ||
      a.latitude_ != b.latitude_ || a.longitude_ != b.longitude_ || a.altitude_ != b.altitude_ ||
      a.speed_ != b.speed_ || a.heading_ != b.heading_)
    return false;
  // Covers a shared Extra as well as two points that have none.
  if (a.extra_ == b.extra_) return true;
  if (!a.extra_ || !b.extra_ || a.extra_->kinds != b.extra_->kinds) return false;
  const QelTrackPoint::Context& contextA = a.extra_->context();
  const QelTrackPoint::Context& contextB = b.extra_->context();
  if (&contextA != &contextB &&
      track_point_detail::Texts::of(contextA) != track_point_detail::Texts::of(contextB))
    return false;
  // Different bytes are no proof of different records, so a mismatch goes on to the full
  // comparison. With different Contexts the bytes say nothing, because the bases may differ.
  if (&contextA == &contextB) {
    const size_t size = a.extra_->byteCount();
    if (size == b.extra_->byteCount() &&
        std::memcmp(a.extra_->bytes(), b.extra_->bytes(), size) == 0)
      return true;
  }
  return a.vessel() == b.vessel() && a.aircraft() == b.aircraft() && a.station() == b.station() &&
         a.drone() == b.drone() && a.sonde() == b.sonde() && a.transit() == b.transit() &&
         a.glider() == b.glider();
}
