/*
 * Packs a run of positions into one compact blob, with a second blob for the extra bytes some
 * points carry, and unpacks them again. The constructor first finds the bounds, then writes each
 * point as differences from the one before: time, latitude, longitude, a flag byte, and altitude,
 * speed and heading where the flags announce them. The reader replays the same running state, so
 * it must be given the chunk's own tStart, latMin and lonMin, and any change to one side needs the
 * same change in the other. Damaged data ends the reading, and the points decoded before it are
 * kept.
 */
#include "history/history_chunk.h"

#include <algorithm>
#include <limits>

#include "history/history_codec.h"

namespace history_chunk_detail {

// The first three flags announce a value after the flag byte, in this order. Without a flag the
// reader carries the previous value on.
constexpr uint8_t kAltitude = 0x01;
constexpr uint8_t kSpeed = 0x02;
constexpr uint8_t kHeading = 0x04;
// The altitude ends here; without this flag the reader would go on with the last one.
constexpr uint8_t kNoAltitude = 0x08;
constexpr uint8_t kRelayed = 0x10;
constexpr uint8_t kAdsc = 0x20;
// The reader of points passes over this bit, since the extras blob names its points by index.
constexpr uint8_t kExtra = 0x40;
// Clears both speed and heading before this record's own values are read.
constexpr uint8_t kReset = 0x80;

// The varint reader of the hot loop: the same rules as qelHistoryReadVarint, with a one-byte
// fast path and no optional in between.
inline bool readVarint(std::span<const uint8_t> bytes, size_t& offset, uint64_t& out) {
  // A byte below 0x80 is the whole value, so 0x05 reads as 5. Longer values, and the end of the
  // data, go to the general reader.
  if (offset < bytes.size() && bytes[offset] < 0x80) {
    out = bytes[offset++];
    return true;
  }
  const auto value = qelHistoryReadVarint(bytes, offset);
  if (!value) return false;
  out = *value;
  return true;
}

// Speed and heading are stored without a sign: a negative one (no decoder makes one) is stored as
// none, never as 0.
std::optional<int32_t> storable(const std::optional<int32_t>& value) {
  if (value && *value < 0) return std::nullopt;
  return value;
}

// Attaches the extras of `blob` (already known to be non-empty) to `points`.
void applyExtras(std::span<const uint8_t> blob, std::span<QelHistoryPoint> points) {
  // Declared out here because blob may point into it until the end of the function.
  std::vector<uint8_t> inflated;
  if (blob[0] == 2) {
    if (blob.size() == 1) return;
    size_t offset = 1;
    const auto length = qelHistoryReadVarint(blob, offset);
    // The announced size is checked before inflating, so a damaged length cannot ask for a huge
    // buffer.
    if (!length || *length >= kQelHistoryInflateLimit) return;
    auto plain = inflateRaw(blob.subspan(offset), static_cast<int64_t>(*length));
    if (!plain) return;
    inflated.reserve(plain->size() + 1);
    // The compressed body lacks the leading format byte. Putting 1 in front lets the loop below
    // read both forms.
    inflated.push_back(1);
    inflated.insert(inflated.end(), plain->begin(), plain->end());
    blob = inflated;
  }
  if (blob[0] != 1 || blob.size() == 1) return;
  size_t offset = 1;
  // An entry is point index, length, then that many bytes: 3, 2, 0xAA, 0xBB gives point 3 two
  // bytes. A broken entry ends the loop, and extras already attached stay.
  while (offset < blob.size()) {
    const auto index = qelHistoryReadVarint(blob, offset);
    if (!index || offset >= blob.size()) return;
    const auto length = qelHistoryReadVarint(blob, offset);
    if (!length) return;
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // The length is compared with what is left instead of being added to the offset, where a huge
    // value could wrap around.
    if (*index > kMax || *length > kMax || *length > blob.size() - offset) return;
    // An index past the decoded points is skipped, but its bytes are still stepped over, so the
    // next entry is read from the right place.
    if (*index < points.size()) {
      const auto* begin = blob.data() + offset;
      points[static_cast<size_t>(*index)].extra.emplace(begin, begin + *length);
    }
    offset += static_cast<size_t>(*length);
  }
}

}  // namespace history_chunk_detail

QelHistoryChunk::QelHistoryChunk(std::span<const QelHistoryPoint> source) {
  using namespace history_chunk_detail;
  // Starting from the opposite extremes lets the first point set all four bounds. An empty source
  // has no such point, so the bounds are put back to 0 below.
  latMin = lonMin = std::numeric_limits<int32_t>::max();
  latMax = lonMax = std::numeric_limits<int32_t>::min();
  for (const auto& point : source) {
    latMin = std::min(latMin, point.lat);
    latMax = std::max(latMax, point.lat);
    lonMin = std::min(lonMin, point.lon);
    lonMax = std::max(lonMax, point.lon);
    if (point.alt) {
      altMin = altMin ? std::min(*altMin, *point.alt) : *point.alt;
      altMax = altMax ? std::max(*altMax, *point.alt) : *point.alt;
    }
  }
  // Only an estimate to spare reallocations; a longer record still fits.
  points.reserve(1 + source.size() * 11);
  points.push_back(1);
  if (source.empty()) {
    latMin = latMax = lonMin = lonMax = 0;
    return;
  }
  tStart = source.front().t;
  tEnd = source.back().t;
  count = static_cast<int64_t>(source.size());

  // The running time is what a reader will have decoded: a point earlier than its predecessor is
  // written with delta 0, and the points after it are measured from the decoded time, not from
  // the earlier one (that would shift every later point by the gap).
  int64_t time = tStart;
  // The first point is measured from the minimum corner. Latitudes 100 and 90 have the minimum 90,
  // so the differences are +10 and -10, which zigzag turns into the small numbers 20 and 19.
  int64_t lat = latMin;
  int64_t lon = lonMin;
  std::optional<int32_t> previousAlt, previousSpeed, previousHeading;
  std::vector<uint8_t> extrasBlob;
  for (size_t i = 0; i < source.size(); ++i) {
    const QelHistoryPoint& point = source[i];
    const bool first = i == 0;
    // Times 100, 90, 120 are written as 0, 0, 20 and read back as 100, 100, 120.
    const int64_t timeDelta = point.t > time ? point.t - time : 0;
    qelHistoryAppendVarint(points, static_cast<uint64_t>(timeDelta));
    qelHistoryAppendVarint(points, qelHistoryZigzag(int64_t{point.lat} - lat));
    qelHistoryAppendVarint(points, qelHistoryZigzag(int64_t{point.lon} - lon));

    uint8_t flags = 0;
    // Altitudes 1000, 1000, none, 1200 give a difference of 1000, no flag, kNoAltitude, and then
    // 1200 in full, because after a gap the base is 0 again.
    if (point.alt) {
      if (first || !previousAlt || *point.alt != *previousAlt) flags |= kAltitude;
    } else if (first || previousAlt) {
      flags |= kNoAltitude;
    }
    const std::optional<int32_t> speed = storable(point.speed), heading = storable(point.heading);
    // One flag ends both values, so the one that remains is written again. Speed 400 with heading
    // 90, followed by speed 400 alone, gives kReset and kSpeed with 400 repeated.
    const bool reset = (!speed && previousSpeed) || (!heading && previousHeading);
    if (reset) flags |= kReset;
    if (speed && (reset || !previousSpeed || *speed != *previousSpeed)) flags |= kSpeed;
    if (heading && (reset || !previousHeading || *heading != *previousHeading)) flags |= kHeading;
    if (point.relayed) flags |= kRelayed;
    if (point.adsc) flags |= kAdsc;
    if (point.extra) flags |= kExtra;
    points.push_back(flags);

    if (flags & kAltitude)
      qelHistoryAppendVarint(points, qelHistoryZigzag(int64_t{*point.alt} - previousAlt.value_or(0)));
    if (flags & kSpeed) qelHistoryAppendVarint(points, static_cast<uint64_t>(*speed));
    if (flags & kHeading) qelHistoryAppendVarint(points, static_cast<uint64_t>(*heading));
    previousAlt = point.alt;
    // The storable values are remembered, not the raw ones, because they are what the reader will
    // hold.
    previousSpeed = speed;
    previousHeading = heading;

    if (point.extra) {
      // The format byte is added with the first extra, so a chunk without extras never reaches the
      // compression below.
      if (extrasBlob.empty()) extrasBlob.push_back(1);
      qelHistoryAppendVarint(extrasBlob, i);
      qelHistoryAppendVarint(extrasBlob, point.extra->size());
      extrasBlob.insert(extrasBlob.end(), point.extra->begin(), point.extra->end());
    }
    time += timeDelta;
    lat = point.lat;
    lon = point.lon;
  }
  if (!extrasBlob.empty()) extras = compressExtras(std::move(extrasBlob));
}

std::vector<QelHistoryPoint> QelHistoryChunk::decodePoints(std::span<const uint8_t> blob,
                                                           std::span<const uint8_t> extras,
                                                           int64_t tStart, int32_t latBase,
                                                           int32_t lonBase) {
  std::vector<QelHistoryPoint> result;
  appendPoints(result, blob, extras, tStart, latBase, lonBase);
  return result;
}

// Adds the chunk's points behind those already in the list, so the chunks of one track can be read
// into a single list. An empty blob or another format byte adds nothing.
void QelHistoryChunk::appendPoints(std::vector<QelHistoryPoint>& result,
                                   std::span<const uint8_t> blob, std::span<const uint8_t> extras,
                                   int64_t tStart, int32_t latBase, int32_t lonBase) {
  using namespace history_chunk_detail;
  if (blob.empty() || blob[0] != 1) return;
  const size_t first = result.size();
  // Most records take four to eight bytes; a list that grows chunk by chunk still doubles.
  const size_t wanted = first + blob.size() / 5 + 1;
  // A blob of 501 bytes is taken as about 101 points. Reserving just that for every chunk would
  // copy the whole list each time.
  if (wanted > result.capacity()) result.reserve(std::max(wanted, 2 * result.capacity()));

  int64_t time = tStart;
  int64_t lat = latBase;
  int64_t lon = lonBase;
  // Plain values and presence flags: optionals round-tripping through memory stall the loop.
  int32_t alt = 0, speed = 0, heading = 0;
  bool hasAlt = false, hasSpeed = false, hasHeading = false;
  size_t offset = 1;
  while (offset < blob.size()) {
    uint64_t timeDelta, latDelta, lonDelta;
    if (!readVarint(blob, offset, timeDelta)) break;
    // A difference beyond the signed range would turn negative in the cast; capped, it is left to
    // the overflow check below.
    const int64_t delta =
        static_cast<int64_t>(std::min<uint64_t>(timeDelta, std::numeric_limits<int64_t>::max()));
    int64_t nextTime, nextLat, nextLon;
    if (__builtin_add_overflow(time, delta, &nextTime)) break;
    if (!readVarint(blob, offset, latDelta) ||
        __builtin_add_overflow(lat, qelHistoryUnzigzag(latDelta), &nextLat))
      break;
    if (!readVarint(blob, offset, lonDelta) ||
        __builtin_add_overflow(lon, qelHistoryUnzigzag(lonDelta), &nextLon))
      break;
    if (offset >= blob.size()) break;
    const uint8_t flags = blob[offset++];

    // The record is read into copies, so one that breaks off midway leaves neither a half-filled
    // point nor a changed state.
    int32_t nextAlt = alt, nextSpeed = speed, nextHeading = heading;
    bool nextHasAlt = hasAlt, nextHasSpeed = hasSpeed, nextHasHeading = hasHeading;
    uint64_t value;
    if (flags & kAltitude) {
      if (!readVarint(blob, offset, value)) break;
      // Added as unsigned numbers, where a damaged difference wraps instead of being signed
      // overflow. Altitude 1000 with -200 gives 800.
      nextAlt = static_cast<int32_t>(static_cast<uint64_t>(hasAlt ? alt : 0) +
                                     static_cast<uint64_t>(qelHistoryUnzigzag(value)));
      nextHasAlt = true;
    }
    if (flags & kNoAltitude) nextHasAlt = false;
    // Must come before speed and heading are read, or it would wipe the values this same record
    // brings.
    if (flags & kReset) nextHasSpeed = nextHasHeading = false;
    if (flags & kSpeed) {
      if (!readVarint(blob, offset, value)) break;
      nextSpeed = static_cast<int32_t>(static_cast<uint32_t>(value));
      nextHasSpeed = true;
    }
    if (flags & kHeading) {
      if (!readVarint(blob, offset, value)) break;
      nextHeading = static_cast<int32_t>(static_cast<uint32_t>(value));
      nextHasHeading = true;
    }

    // From here the record is complete, and its values become the base for the next one.
    time = nextTime;
    lat = nextLat;
    lon = nextLon;
    alt = nextAlt;
    speed = nextSpeed;
    heading = nextHeading;
    hasAlt = nextHasAlt;
    hasSpeed = nextHasSpeed;
    hasHeading = nextHasHeading;
    QelHistoryPoint& point = result.emplace_back();
    point.t = time;
    point.lat = static_cast<int32_t>(static_cast<uint32_t>(lat));
    point.lon = static_cast<int32_t>(static_cast<uint32_t>(lon));
    if (hasAlt) point.alt = alt;
    if (hasSpeed) point.speed = speed;
    if (hasHeading) point.heading = heading;
    point.relayed = (flags & kRelayed) != 0;
    point.adsc = (flags & kAdsc) != 0;
  }
  // Indexes in the extras count from this chunk's first point, so points already in the list are
  // kept out of reach. This also runs after a damaged blob, for the points that were read.
  if (!extras.empty()) applyExtras(extras, std::span<QelHistoryPoint>(result).subspan(first));
}
