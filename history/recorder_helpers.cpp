/*
 * Decides which positions of a sighting are worth keeping and supplies the time and byte
 * arithmetic around storing them. keepsPoint compares a new point with the last kept one, working
 * on coordinates in millionths of a degree and times in milliseconds, and turns differences into
 * metres with the small helpers in the detail namespace. The other functions stand alone: they
 * round a time up to its window's end, merge batches and clean raw lines. Nothing here holds
 * state, so the caller must remember the last kept point and pass it in.
 */
#include "history/recorder_helpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace recorder_helpers_detail {

constexpr double kMetresPerDegree = 111195.0;
constexpr double kKnotsToMetresPerSecond = 0.514444;
constexpr double kPi = 3.141592653589793;
constexpr int64_t kNoAltitudeStep = 2147483647;

// cos of a latitude in millionths of a degree.
double cosine(double microdegrees) { return std::cos(microdegrees * 0.000001 * kPi / 180.0); }

double distance(double north, double east) { return std::sqrt(north * north + east * east); }

}  // namespace recorder_helpers_detail

bool keepsPoint(const QelHistoryPoint& point, const QelHistoryPoint* lastKept, double threshold,
                int64_t limit, int64_t interval, int mode) {
  using namespace recorder_helpers_detail;
  if (lastKept == nullptr) return true;
  const QelHistoryPoint& last = *lastKept;
  int64_t dt = 0;
  // Two extreme times can differ by more than 64 bits hold; the difference then saturates with the
  // right sign, so the comparisons below still hold.
  if (__builtin_sub_overflow(point.t, last.t, &dt))
    dt = point.t > last.t ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();

  if (mode == 1) {
    if (dt >= limit) return true;
    const double north = (double(point.lat) - double(last.lat)) * 0.000001 * kMetresPerDegree;
    // A degree of longitude shrinks with the cosine of the latitude: 1000 millionths are about 111
    // m at the equator but 56 m at 60 degrees.
    const double east = (double(point.lon) - double(last.lon)) * 0.000001 * kMetresPerDegree *
                        cosine(last.lat);
    return distance(north, east) >= threshold;
  }
  if (mode != 0) return !(dt == 0 && point.lat == last.lat && point.lon == last.lon);

  if (dt < 1) return false;
  if (dt >= interval) return true;
  if (limit != kNoAltitudeStep) {
    if (point.alt && last.alt && std::abs(int64_t{*point.alt} - int64_t{*last.alt}) >= limit)
      return true;
    if (point.alt.has_value() != last.alt.has_value()) return true;
  }
  if (!last.speed || !last.heading) return true;
  // Milliseconds become seconds here: 100 knots for 10000 ms gives about 514 m. Heading 90 puts
  // all of it into longitude, since north uses the cosine and east the sine.
  const double d = double(*last.speed) * kKnotsToMetresPerSecond * double(dt) / 1000.0;
  const double h = double(*last.heading) * kPi / 180.0;
  const double predictedLat = double(last.lat) + std::cos(h) * d / kMetresPerDegree * 1000000.0;
  // The floor of 0.01 keeps the division finite near the poles, where the cosine goes to zero.
  const double predictedLon =
      double(last.lon) +
      std::sin(h) * d / (std::max(cosine(last.lat), 0.01) * kMetresPerDegree) * 1000000.0;
  const double north = (double(point.lat) - predictedLat) * 0.000001 * kMetresPerDegree;
  const double east =
      (double(point.lon) - predictedLon) * 0.000001 * kMetresPerDegree * cosine(point.lat);
  return distance(north, east) > threshold;
}

int64_t nextBoundary(int64_t t, int64_t interval) {
  int64_t quotient = t / interval;
  // Integer division truncates toward zero, so negative times need one step down to become a
  // floor: t = -1 with interval 1000 gives quotient -1 and boundary 0, not 1000.
  if (t % interval != 0 && t < 0) --quotient;
  int64_t boundary = 0;
  // Only a time near the end of the 64-bit range can overflow; it gets the largest time.
  if (__builtin_mul_overflow(quotient + 1, interval, &boundary))
    return std::numeric_limits<int64_t>::max();
  return boundary;
}

void appendInTimeOrder(std::span<const QelHistoryPoint> points, std::vector<QelHistoryPoint>& list) {
  if (points.empty()) return;
  // Taken before the insert, which changes the last element. Only the first new point is compared,
  // so a batch must itself be in time order.
  const bool sort = !list.empty() && points.front().t < list.back().t;
  list.insert(list.end(), points.begin(), points.end());
  if (sort)
    std::stable_sort(list.begin(), list.end(),
                     [](const QelHistoryPoint& a, const QelHistoryPoint& b) { return a.t < b.t; });
}

std::vector<uint8_t> rawLineBytes(std::span<const uint8_t> line) {
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == 13 || line[end - 1] == 10)) --end;
  const auto kept = line.first(end);
  if (std::none_of(kept.begin(), kept.end(), [](uint8_t b) { return b == 13 || b == 10; }))
    return std::vector<uint8_t>(kept.begin(), kept.end());
  std::vector<uint8_t> out;
  // Each escape adds five bytes, so the spare 16 cover three of them without another allocation.
  out.reserve(end + 16);
  for (const uint8_t byte : kept) {
    if (byte == 10 || byte == 13) {
      const char* escape = byte == 10 ? "<0x0a>" : "<0x0d>";
      out.insert(out.end(), escape, escape + 6);
    } else {
      out.push_back(byte);
    }
  }
  return out;
}
