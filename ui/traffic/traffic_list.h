#pragma once
// The data side of the traffic panel: from the world's published selection list to the rows the
// panel shows. It takes the snapshot (without the user's own GPS), keeps the tracks of the chosen
// kind that match the search, orders them, splits them into Live (emergencies first) and
// Inactive, counts the live tracks for the header and says which kind filters to offer.
//
// Searching and ordering are locale-aware text operations: containment ignores letter case but
// not diacritics; names order case-insensitively with runs of digits compared by value ("N9" before
// "N10"). Every sort is stable, so tracks that compare equal keep the world's order.
//
// Main thread only (the name order reuses collation keys between passes).

#include <QtCore/QCollator>
#include <QtCore/QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/location.h"
#include "common/record_fields.h"
#include "common/uuid.h"
#include "model/source_config.h"
#include "model/track_snapshot.h"

class QelSettings;

class QelTrafficList {
 public:
  // The kind filter; its raw value is both the stored setting and the picker's label.
  enum class Filter { all, aircraft, stations, vessels, drones, sondes, transit, gliders };
  enum class Order { nearest, recent, name, altitude };

  static constexpr std::array<Filter, 8> kFilters = {
      Filter::all,    Filter::aircraft, Filter::stations, Filter::vessels,
      Filter::drones, Filter::sondes,   Filter::transit,  Filter::gliders};
  static constexpr std::array<Order, 4> kOrders = {Order::nearest, Order::recent, Order::name,
                                                   Order::altitude};

  static constexpr const char* kFilterKey = "trafficFilter";
  static constexpr const char* kOrderKey = "trafficOrder";

  // The stored choice; a text that is not exactly a raw value reads as the default (all, nearest).
  static Filter storedFilter(const QelSettings& settings);
  static Order storedOrder(const QelSettings& settings);
  static void store(QelSettings& settings, Filter filter);
  static void store(QelSettings& settings, Order order);

  // The tracks a panel works on: the world's selection list in its order, without GPS tracks.
  static QelTrackList snapshot(const QelTrackList& selecting);

  // A search: the text as typed, trimmed of white space and line breaks at both ends. Squawks must
  // equal it, frequencies start with it, every other field contains it.
  class Search {
   public:
    explicit Search(const QString& typed);
    bool isEmpty() const { return query_.isEmpty(); }
    bool matches(const QelTrack& track) const;

   private:
    bool contains(const std::optional<std::string>& text) const;
    bool contains(const std::string& text) const;
    bool startsWith(const std::optional<std::string>& text) const;

    QString query_;
    std::string utf8_;
  };

  // The kind filter and the search.
  static bool matches(const QelTrack& track, Filter filter, const Search& search);

  // A track of a list with its distance from the user's location (when both have a position)
  // and whether it declares an emergency.
  struct Item {
    const QelTrackRef* track;  // into the list it came from, and valid as long as that list
    std::optional<double> miles;
    bool isEmergency = false;
    size_t facts = 0;  // the item's entry in the list's facts of this pass
  };
  using Items = std::vector<Item>;

  // Live: the unexpired emergencies, then the other unexpired tracks; Inactive: the expired ones.
  // Each part keeps the order it was given.
  struct Parts {
    QelTrackList live;
    QelTrackList inactive;
  };
  static Parts split(const QelTrackList& sorted);
  struct ItemParts {
    Items live;
    Items inactive;
  };
  static ItemParts split(const Items& sorted);

  // The header's count over the whole snapshot (before filter and search): "1 live", "12 live".
  static int64_t liveCount(const QelTrackList& tracks);
  static QString liveCountText(const QelTrackList& tracks) {
    return liveCountText(liveCount(tracks));
  }
  static QString liveCountText(int64_t count);

  // The filters in their order; Transit and Gliders only with a GTFS-Realtime or OGN source
  // configured (enabled or not), or while they are the chosen filter.
  static bool hasTransitSource(const std::vector<QelNetworkConfig>& configs);
  static bool hasGliderSource(const std::vector<QelNetworkConfig>& configs);
  static std::vector<Filter> offeredFilters(const std::vector<QelNetworkConfig>& configs,
                                            Filter current);

  // Source identifier -> name of the internet sources (the first of a repeated identifier wins).
  using SourceNames = std::unordered_map<QelUuid, std::string>;
  static SourceNames internetSourceNames(const std::vector<QelNetworkConfig>& configs);
  // The source name a row shows: only for an internet track whose source is still configured.
  static std::optional<std::string> sourceName(const QelTrack& track, const SourceNames& names);

  QelTrafficList();

  // `tracks` filtered and searched, then ordered. `nearest` without a location orders as `recent`.
  QelTrackList sortedTracks(const QelTrackList& tracks, Filter filter, Order order,
                            const Search& search, const std::optional<QelLocation>& location);
  // The same, each with its distance worked out once for the order and the row alike.
  Items sortedItems(const QelTrackList& tracks, Filter filter, Order order, const Search& search,
                    const std::optional<QelLocation>& location);

 private:
  // A sender's display name and its collation key, kept while the name stays the same (a new
  // track object of the same sender mostly has the same name), and the last pass that listed the
  // sender.
  struct NameKey {
    std::string name;
    QCollatorSortKey key;
    uint64_t pass = 0;
  };
  void orderByName(Items& items);
  // Fills in the items' distances and emergencies, from the last pass for the track objects it
  // had too (a published track never changes).
  void fillFacts(Items& items, const std::optional<QelLocation>& location);

  // The last pass's facts, by track object; `factsHeld_` keeps those objects alive, so that no
  // address can come back as another track.
  struct Facts {
    const QelTrack* track;
    std::optional<double> miles;
    bool isEmergency;
    std::optional<QCollatorSortKey> nameKey;  // made when the list is ordered by name
  };
  std::vector<Facts> facts_;
  QelTrackList factsHeld_;
  std::optional<QelLocation> factsLocation_;

  QCollator collator_;
  std::unordered_map<std::string, NameKey> nameKeys_;
  uint64_t namePass_ = 0;
};

template <>
struct QelEnumStrings<QelTrafficList::Filter> {
  using F = QelTrafficList::Filter;
  static constexpr std::pair<F, std::string_view> values[] = {
      {F::all, "All"},         {F::aircraft, "Aircraft"}, {F::stations, "APRS"},
      {F::vessels, "AIS"},     {F::drones, "Drones"},     {F::sondes, "Sondes"},
      {F::transit, "Transit"}, {F::gliders, "Gliders"}};
};

template <>
struct QelEnumStrings<QelTrafficList::Order> {
  using O = QelTrafficList::Order;
  static constexpr std::pair<O, std::string_view> values[] = {{O::nearest, "Nearest"},
                                                              {O::recent, "Most Recent"},
                                                              {O::name, "Name"},
                                                              {O::altitude, "Altitude"}};
};
