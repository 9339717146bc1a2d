#include "map/map_trail.h"

#include "common/sole_holder.h"

QelMapTrails::Index& QelMapTrails::editIndex() {
  if (!qelHoldsAlone(index_)) index_ = std::make_shared<Index>(*index_);
  return *index_;
}

void QelMapTrails::reserve(size_t count) {
  trails_.reserve(count);
  Index& index = editIndex();
  index.places.reserve(count);
  index.ids.reserve(count);
}

void QelMapTrails::set(const std::string& trackId, std::shared_ptr<const QelMapTrail> trail) {
  // A track that has a place keeps it, and the shared look-up stays as it is.
  const auto found = index_->places.find(trackId);
  if (found != index_->places.end()) {
    trails_[found->second] = std::move(trail);
    return;
  }
  Index& index = editIndex();
  index.places.emplace(trackId, trails_.size());
  index.ids.push_back(trackId);
  trails_.push_back(std::move(trail));
}

void QelMapTrails::erase(const std::string& trackId) {
  if (!index_->places.contains(trackId)) return;
  Index& index = editIndex();
  const auto found = index.places.find(trackId);
  const size_t place = found->second;
  index.places.erase(found);
  // The last track takes the place that came free.
  const size_t last = trails_.size() - 1;
  if (place != last) {
    trails_[place] = std::move(trails_[last]);
    index.ids[place] = std::move(index.ids[last]);
    index.places[index.ids[place]] = place;
  }
  trails_.pop_back();
  index.ids.pop_back();
}
