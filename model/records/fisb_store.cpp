/*
 * Derives positions, channels and keys for FIS-B records and ages out the store. The prune walks
 * the tables one after another, testing each through shared read access and calling edit() only
 * when something may go, because edit() is what copies a part shared with a snapshot. What it
 * removes is gathered in flags that decide, once at the end, whether the revision steps.
 */
#include "model/records/fisb_store.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

// The middle of the box around the vertices of all graphics, not their average, so a densely drawn
// edge does not pull it to one side.
std::optional<QelLocation> QelFisbProduct::graphicsCentre() const {
  bool any = false;
  double minLatitude = 0, maxLatitude = 0, minLongitude = 0, maxLongitude = 0;
  const auto add = [&](double latitude, double longitude) {
    // A NaN taken as the first vertex would stay in the bounds, since comparisons with it are
    // false.
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) return;
    // The first usable vertex sets all four bounds; starting from the zeros would stretch the box
    // to 0, 0.
    if (!any) {
      minLatitude = maxLatitude = latitude;
      minLongitude = maxLongitude = longitude;
      any = true;
      return;
    }
    minLatitude = std::min(minLatitude, latitude);
    maxLatitude = std::max(maxLatitude, latitude);
    minLongitude = std::min(minLongitude, longitude);
    maxLongitude = std::max(maxLongitude, longitude);
  };
  for (const auto& graphic : graphics) {
    for (const auto& vertex : graphic.vertices) {
      if (const auto* point = vertex.asPoint()) add(point->latitude, point->longitude);
      else if (const auto* prism = vertex.asPrism()) add(prism->bottomLatitude, prism->bottomLongitude);
    }
  }
  if (!any) return std::nullopt;
  return QelLocation{(minLatitude + maxLatitude) / 2, (minLongitude + maxLongitude) / 2};
}

int QelFisbStation::dataChannel(int slotId, QelDate heard) {
  const auto second = int64_t(std::floor(heard.unixSeconds()));
  // The remainder takes the dividend's sign in C++, so adding a day keeps times before 1970 within
  // 0 to 86399.
  const int64_t ofDay = ((second % 86400) + 86400) % 86400;
  // Slot 5 at 00:00:10 UTC: 5 - 10 is -5, which wraps to 27 and gives channel 28.
  return int(((int64_t(slotId) - ofDay) % 32 + 32) % 32) + 1;
}

std::string QelFisbGrid::makeId(int productId, std::optional<int> altitude) {
  std::string id = std::to_string(productId);
  if (altitude) id += "-" + std::to_string(*altitude);
  return id;
}

// The pointer leads into the shared table, so use it before that table is changed or released.
const QelFisbReportList* QelFisbStore::reportList(const QelFisbProduct& product) const {
  const auto found =
      reportLists->find(std::to_string(product.stationId) + "-" + std::to_string(product.productId));
  return found == reportLists->end() ? nullptr : &found->second;
}

namespace {

// Removes the entries `old` answers true for, touching (and so copying) the table only when one
// goes. True when any went.
template <class Table, class Old>
bool eraseOld(QelCow<Table>& table, Old old) {
  if (std::none_of(table->begin(), table->end(), old)) return false;
  std::erase_if(table.edit(), old);
  return true;
}

}  // namespace

bool QelFisbStore::prune(QelDate now) {
  // A product goes at the very instant it expires, not after it.
  bool changed = eraseOld(products, [now](const auto& entry) { return entry.second->expires <= now; });

  // Grids: blocks and positions past the kind's keep time; a grid left without blocks goes once
  // it was last heard that long ago. A grid is copied only when it may lose something.
  const auto gridMayChange = [now](const QelFisbGrid& grid) {
    const double keep = qelFisbKindKeepTime(grid.kind);
    return grid.blocks.mayPrune(now, keep) || (grid.blocks.empty() && grid.lastHeard && now - *grid.lastHeard >= keep);
  };
  if (std::any_of(grids->begin(), grids->end(), [&](const auto& e) { return gridMayChange(*e.second); })) {
    auto& table = grids.edit();
    for (auto entry = table.begin(); entry != table.end();) {
      if (!gridMayChange(*entry->second)) {
        ++entry;
        continue;
      }
      auto& grid = entry->second.edit();
      const double keep = qelFisbKindKeepTime(grid.kind);
      // The test above only says that blocks may go, so the revision steps only when the prune
      // removed some.
      if (grid.blocks.prune(now, keep) > 0) {
        ++grid.revision;
        changed = true;
      }
      // Tested again because the prune may just have emptied the grid. A grid that has no
      // lastHeard stays.
      if (grid.blocks.empty() && grid.lastHeard && now - *grid.lastHeard >= keep) {
        entry = table.erase(entry);
        changed = true;
        continue;
      }
      ++entry;
    }
  }

  // With |= the erase runs even when changed is already true; a short-circuiting || would skip it.
  changed |= eraseOld(stations, [now](const auto& e) { return now - e.second.lastHeard >= kStationAge; });
  const auto oldRecent = [now](QelDate t) { return now - t >= QelFisbStation::kRecentSeconds; };
  // Trimming these times does not count as a change, so a prune that does nothing else returns
  // false.
  if (std::any_of(stations->begin(), stations->end(), [&](const auto& e) {
        return std::any_of(e.second.recent.begin(), e.second.recent.end(), oldRecent);
      })) {
    for (auto& [id, station] : stations.edit()) std::erase_if(station.recent, oldRecent);
  }

  const auto oldAircraft = [now](const auto& e) { return now - e.second.heard >= kServiceAircraftAge; };
  if (std::any_of(serviceStatus->begin(), serviceStatus->end(), [&](const auto& e) {
        return std::any_of(e.second.begin(), e.second.end(), oldAircraft) || e.second.empty();
      })) {
    auto& table = serviceStatus.edit();
    for (auto entry = table.begin(); entry != table.end();) {
      // Stations already without aircraft are dropped too, but only a removed aircraft counts as a
      // change.
      changed |= std::erase_if(entry->second, oldAircraft) > 0;
      entry = entry->second.empty() ? table.erase(entry) : std::next(entry);
    }
  }

  const bool listsRemoved =
      eraseOld(reportLists, [now](const auto& e) { return now - e.second.heard >= kReportListAge; });
  // Cancellations and pending files go without stepping the revision.
  eraseOld(cancelled, [now](const auto& e) { return now - e.second >= kCancellationAge; });
  eraseOld(pendingSegments, [now](const auto& e) { return now - e.second.firstHeard >= kPendingFileAge; });

  if (changed || listsRemoved) ++revision;
  return changed || listsRemoved;
}
