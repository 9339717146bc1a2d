#pragma once
// A recorded trail of one track, supplied by a track source other than the live world (the history
// player), so that the map can draw where a replayed track has been. A trail is immutable once made
// and shared by pointer between its source and the map's snapshots.
//
// A trail is its stored points, shared between trails, and maybe one more point after them: a
// replayed track moves its last point on every frame while its stored points stay for many, and a
// busy replay would otherwise copy thousands of trails per frame.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/date.h"

class QelMapTrail {
 public:
  struct Point {
    double latitude = 0;   // degrees
    double longitude = 0;  // degrees
    double time = 0;       // seconds since 2001-01-01 00:00:00 UTC

    // A stored history position: coordinates in millionths of a degree, time in milliseconds since
    // 1970.
    static Point fromStored(int64_t latitudeE6, int64_t longitudeE6, int64_t unixMillis) {
      return Point{double(latitudeE6) / 1'000'000.0, double(longitudeE6) / 1'000'000.0,
                   QelDate::fromUnixMillis(unixMillis).sinceReference};
    }

    friend bool operator==(const Point&, const Point&) = default;
  };

  using Points = std::vector<Point>;

  explicit QelMapTrail(Points points)
      : stored_(std::make_shared<const Points>(std::move(points))) {}
  // `stored` must not be null.
  QelMapTrail(std::shared_ptr<const Points> stored, std::optional<Point> head)
      : stored_(std::move(stored)), head_(head) {}

  size_t size() const { return stored_->size() + (head_ ? 1 : 0); }
  // Every point, oldest first.
  template <class Visit>
  void forEach(Visit&& visit) const {
    for (const Point& point : *stored_) visit(point);
    if (head_) visit(*head_);
  }
  // A copy of every point, oldest first.
  Points points() const {
    Points all;
    all.reserve(size());
    forEach([&](const Point& point) { all.push_back(point); });
    return all;
  }
  const std::shared_ptr<const Points>& stored() const { return stored_; }
  const std::optional<Point>& head() const { return head_; }

 private:
  std::shared_ptr<const Points> stored_;
  std::optional<Point> head_;
};

// A track source's trails by track id. The live world's is always empty.
//
// The source publishes a new map on every frame while the map view still holds the one before, so
// a map is copied once per frame: the trails are a plain list of pointers, and the look-up from
// track id to place in the list is shared between copies until a track comes or goes.
class QelMapTrails {
 public:
  size_t size() const { return trails_.size(); }
  bool empty() const { return trails_.empty(); }
  bool contains(const std::string& trackId) const { return index_->places.contains(trackId); }
  // The trail of a track, or null.
  const QelMapTrail* find(const std::string& trackId) const {
    const auto found = index_->places.find(trackId);
    return found == index_->places.end() ? nullptr : trails_[found->second].get();
  }
  const std::shared_ptr<const QelMapTrail>& at(size_t place) const { return trails_[place]; }

  void reserve(size_t count);
  // Gives a track its trail, adding the track when it had none.
  void set(const std::string& trackId, std::shared_ptr<const QelMapTrail> trail);
  void erase(const std::string& trackId);

 private:
  struct Index {
    std::unordered_map<std::string, size_t> places;
    std::vector<std::string> ids;  // by place
  };
  Index& editIndex();

  std::shared_ptr<Index> index_ = std::make_shared<Index>();
  std::vector<std::shared_ptr<const QelMapTrail>> trails_;
};
