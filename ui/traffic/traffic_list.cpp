/*
 * Turns a list of tracks into the rows of the traffic panel: it filters by kind and search text
 * and sorts by the chosen order, then split sets expired tracks apart and lifts emergencies to the
 * top. sortedItems does the work; sortedTracks only copies the refs out of its result. Between
 * calls the object keeps facts per track object (distance, emergency, name key) and name keys per
 * sender. The facts rely on a track object not changing: a changed track has to come as a new
 * object. Items point into the list passed in and index the current facts, so use them before
 * either changes.
 */
#include "ui/traffic/traffic_list.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "common/qt/settings.h"
#include "model/track_kind.h"
#include "texts/display_formats.h"
#include "texts/sonde_texts.h"
#include "texts/track_names.h"

namespace traffic_list_detail {

using Filter = QelTrafficList::Filter;

// nullopt means no restriction by kind, and matches then skips the kind test. No filter stands for
// gps, so gps tracks can pass only under all.
std::optional<QelTrackKind> kindOf(Filter filter) {
  switch (filter) {
    case Filter::all:
      return std::nullopt;
    case Filter::aircraft:
      return QelTrackKind::aircraft;
    case Filter::stations:
      return QelTrackKind::station;
    case Filter::vessels:
      return QelTrackKind::vessel;
    case Filter::drones:
      return QelTrackKind::drone;
    case Filter::sondes:
      return QelTrackKind::balloon;
    case Filter::transit:
      return QelTrackKind::transit;
    case Filter::gliders:
      return QelTrackKind::glider;
  }
  return std::nullopt;
}

bool hasType(const std::vector<QelNetworkConfig>& configs, QelNetworkConfigType type) {
  return std::any_of(configs.begin(), configs.end(),
                     [type](const QelNetworkConfig& c) { return c.type == type; });
}

// Falls back both when the key is absent and when its text names no value of E, so an unknown
// stored word acts like no setting.
template <class E>
E stored(const QelSettings& settings, const char* key, E fallback) {
  const auto text = settings.utf8String(QString::fromLatin1(key));
  if (!text) return fallback;
  return qelFromString<E>(*text).value_or(fallback);
}

// A number for an ascending stable sort; NaN (never from a sound track) goes last.
double sortable(double value) {
  return std::isnan(value) ? std::numeric_limits<double>::infinity() : value;
}

}  // namespace traffic_list_detail

namespace tld = traffic_list_detail;

QelTrafficList::Filter QelTrafficList::storedFilter(const QelSettings& settings) {
  return tld::stored(settings, kFilterKey, Filter::all);
}

QelTrafficList::Order QelTrafficList::storedOrder(const QelSettings& settings) {
  return tld::stored(settings, kOrderKey, Order::nearest);
}

void QelTrafficList::store(QelSettings& settings, Filter filter) {
  settings.setUtf8String(QString::fromLatin1(kFilterKey), qelToString(filter));
}

void QelTrafficList::store(QelSettings& settings, Order order) {
  settings.setUtf8String(QString::fromLatin1(kOrderKey), qelToString(order));
}

// Null refs are dropped here too, which split and liveCount need, since both dereference each ref
// unchecked.
QelTrackList QelTrafficList::snapshot(const QelTrackList& selecting) {
  QelTrackList tracks;
  tracks.reserve(selecting.size());
  for (const QelTrackRef& track : selecting)
    if (track && track->kind() != QelTrackKind::gps) tracks.push_back(track);
  return tracks;
}

// Search ----------------------------------------------------------------------------------------

QelTrafficList::Search::Search(const QString& typed)
    : query_(typed.trimmed()), utf8_(query_.toStdString()) {}

bool QelTrafficList::Search::contains(const std::string& text) const {
  return QString::fromStdString(text).contains(query_, Qt::CaseInsensitive);
}

bool QelTrafficList::Search::contains(const std::optional<std::string>& text) const {
  return text && contains(*text);
}

bool QelTrafficList::Search::startsWith(const std::optional<std::string>& text) const {
  return text && std::string_view(*text).starts_with(utf8_);
}

bool QelTrafficList::Search::matches(const QelTrack& track) const {
  if (isEmpty()) return true;
  if (contains(qelDisplayName(track)) || contains(qelPlainSender(track)) ||
      contains(qelRegistration(track)))
    return true;
  if (const auto aircraft = track.aircraft.optional()) {
    // A squawk has to be typed in full: 7700 is found by 7700, not by 77.
    if (aircraft->squawk && *aircraft->squawk == utf8_) return true;
    if (aircraft->datalink && contains(aircraft->datalink->flight)) return true;
  }
  if (const auto& station = track.station) {
    if (contains(station->comment) || contains(station->originator)) return true;
    // Frequencies match from their first character: a text 144.390 is found by 144 but not by 390.
    if (station->frequencyMHz &&
        std::string_view(frequencyText(*station->frequencyMHz)).starts_with(utf8_))
      return true;
  }
  if (const auto& drone = track.drone)
    if (contains(drone->operatorId) || contains(drone->selfDescription)) return true;
  if (const auto& sonde = track.sonde) {
    if (sonde->frequency && std::string_view(frequencyText(*sonde->frequency)).starts_with(utf8_))
      return true;
    if (contains(sondeModelName(sonde->type, sonde->subtype))) return true;
  }
  if (const auto& transit = track.transit)
    if (contains(transit->headsign) || contains(transit->routeLongName) || contains(transit->label))
      return true;
  if (const auto& glider = track.glider)
    if (contains(glider->address) || contains(glider->aircraftModel) ||
        contains(glider->competitionNumber) || contains(glider->receiver))
      return true;
  return false;
}

bool QelTrafficList::matches(const QelTrack& track, Filter filter, const Search& search) {
  if (const auto kind = tld::kindOf(filter); kind && track.kind() != *kind) return false;
  return search.matches(track);
}

// Parts, count, filters, sources -----------------------------------------------------------------

QelTrafficList::Parts QelTrafficList::split(const QelTrackList& sorted) {
  Parts parts;
  QelTrackList others;
  for (const QelTrackRef& track : sorted) {
    // Expired is tested before emergency, so an expired emergency is inactive. Sorted as A, B
    // (emergency), C (expired), D (emergency), the live part becomes B, D, A and the inactive part
    // C; within each group the given order stays.
    if (track->expired)
      parts.inactive.push_back(track);
    else if (qelIsEmergency(*track))
      parts.live.push_back(track);
    else
      others.push_back(track);
  }
  parts.live.insert(parts.live.end(), others.begin(), others.end());
  return parts;
}

// Uses the emergency flag that fillFacts set on the item, so the items have to come from
// sortedItems.
QelTrafficList::ItemParts QelTrafficList::split(const Items& sorted) {
  ItemParts parts;
  Items others;
  for (const Item& item : sorted) {
    if ((*item.track)->expired)
      parts.inactive.push_back(item);
    else if (item.isEmergency)
      parts.live.push_back(item);
    else
      others.push_back(item);
  }
  parts.live.insert(parts.live.end(), others.begin(), others.end());
  return parts;
}

int64_t QelTrafficList::liveCount(const QelTrackList& tracks) {
  return std::count_if(tracks.begin(), tracks.end(),
                       [](const QelTrackRef& track) { return !track->expired; });
}

QString QelTrafficList::liveCountText(int64_t count) {
  if (count == 1) return QCoreApplication::translate("QelTrafficView", "1 live");
  return QCoreApplication::translate("QelTrafficView", "%1 live").arg(count);
}

bool QelTrafficList::hasTransitSource(const std::vector<QelNetworkConfig>& configs) {
  return tld::hasType(configs, QelNetworkConfigType::gtfsRealtime);
}

bool QelTrafficList::hasGliderSource(const std::vector<QelNetworkConfig>& configs) {
  return tld::hasType(configs, QelNetworkConfigType::ognAprs);
}

std::vector<QelTrafficList::Filter> QelTrafficList::offeredFilters(
    const std::vector<QelNetworkConfig>& configs, Filter current) {
  std::vector<Filter> offered;
  for (const Filter filter : kFilters) {
    // The current filter stays on offer when its source is gone, so that the selection is still in
    // the list. With no GTFS source and transit selected, transit is listed; once all is selected,
    // the next call leaves it out.
    if (filter == Filter::transit && !hasTransitSource(configs) && current != Filter::transit)
      continue;
    if (filter == Filter::gliders && !hasGliderSource(configs) && current != Filter::gliders)
      continue;
    offered.push_back(filter);
  }
  return offered;
}

QelTrafficList::SourceNames QelTrafficList::internetSourceNames(
    const std::vector<QelNetworkConfig>& configs) {
  SourceNames names;
  for (const QelNetworkConfig& config : configs) {
    switch (config.type) {
      case QelNetworkConfigType::aprsIs:
      case QelNetworkConfigType::aisInternet:
      case QelNetworkConfigType::adsbJson:
      case QelNetworkConfigType::gtfsRealtime:
      case QelNetworkConfigType::ognAprs:
        // For a repeated id the first name wins, as try_emplace leaves an existing entry alone.
        names.try_emplace(config.id, config.name);
        break;
      default:
        break;
    }
  }
  return names;
}

std::optional<std::string> QelTrafficList::sourceName(const QelTrack& track,
                                                      const SourceNames& names) {
  if (!track.isInternet() || !track.configId) return std::nullopt;
  const auto found = names.find(*track.configId);
  if (found == names.end()) return std::nullopt;
  return found->second;
}

// Order -----------------------------------------------------------------------------------------

// Qt's collator compares bare code points in the C locale (LANG=C): ignoring case and reading
// numbers would be lost, so that locale orders names as English does.
QelTrafficList::QelTrafficList()
    : collator_(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale()) {
  // Numeric mode puts N9 before N10, where plain character order would not. Both options have to
  // be set before the first key is made: cached keys are compared with later ones, and keys made
  // under different options do not compare meaningfully.
  collator_.setNumericMode(true);
  collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

QelTrackList QelTrafficList::sortedTracks(const QelTrackList& tracks, Filter filter, Order order,
                                          const Search& search,
                                          const std::optional<QelLocation>& location) {
  QelTrackList sorted;
  for (const Item& item : sortedItems(tracks, filter, order, search, location))
    sorted.push_back(*item.track);
  return sorted;
}

QelTrafficList::Items QelTrafficList::sortedItems(const QelTrackList& tracks, Filter filter,
                                                  Order order, const Search& search,
                                                  const std::optional<QelLocation>& location) {
  Items kept;
  kept.reserve(tracks.size());
  // The loop variable has to be a reference, because each item stores its address; a copy would
  // dangle after the iteration.
  for (const QelTrackRef& track : tracks)
    if (track && matches(*track, filter, search)) kept.push_back(Item{&track, std::nullopt, false});
  // Runs before the early return below, so that facts_ matches the list even for one track or
  // none.
  fillFacts(kept, location);
  if (order == Order::nearest && !location) order = Order::recent;
  if (kept.size() < 2) return kept;

  // Each order sorts by a key worked out once per track.
  const auto byKey = [&kept](auto key, auto before) {
    // Pairs of key and index are sorted instead of the items. Only the keys are compared, so the
    // stable sort leaves ties in their input order.
    std::vector<std::pair<decltype(key(kept.front())), size_t>> keyed;
    keyed.reserve(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) keyed.emplace_back(key(kept[i]), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&before](const auto& a, const auto& b) { return before(a.first, b.first); });
    Items sorted;
    sorted.reserve(kept.size());
    for (const auto& each : keyed) sorted.push_back(kept[each.second]);
    return sorted;
  };
  switch (order) {
    case Order::nearest:
      // Without a distance a track counts as infinitely far.
      return byKey(
          [](const Item& item) {
            return item.miles ? tld::sortable(*item.miles)
                              : std::numeric_limits<double>::infinity();
          },
          std::less<double>());
    case Order::recent:
      // Negating the time puts the newest first: 100 and 250 become -100 and -250, and -250 sorts
      // ahead. A NaN goes last.
      return byKey([](const Item& item) { return tld::sortable(-(*item.track)->updated); },
                   std::less<double>());
    case Order::altitude:
      // Highest first; no altitude counts as -1.
      return byKey([](const Item& item) { return (*item.track)->altitude.value_or(-1); },
                   std::greater<int64_t>());
    case Order::name:
      orderByName(kept);
      return kept;
  }
  return kept;
}

// Carries the facts of track objects seen in the last pass over to this one and works out the
// rest. Facts of tracks not in items are dropped, so a track hidden by a filter is measured again
// when it returns.
void QelTrafficList::fillFacts(Items& items, const std::optional<QelLocation>& location) {
  const bool sameLocation = location == factsLocation_;
  // The last pass's facts by object, for look-ups in a small array instead of the facts themselves.
  std::vector<std::pair<const QelTrack*, size_t>> byTrack;
  byTrack.reserve(facts_.size());
  for (size_t i = 0; i < facts_.size(); ++i) byTrack.emplace_back(facts_[i].track, i);
  // std::less gives unrelated pointers a total order, which a bare < does not promise; the look-up
  // below has to use the same order.
  std::sort(byTrack.begin(), byTrack.end(),
            [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
  std::vector<Facts> facts;
  facts.reserve(items.size());
  QelTrackList held;
  held.reserve(items.size());
  for (Item& item : items) {
    const QelTrack* track = item.track->get();
    const auto known = std::lower_bound(
        byTrack.begin(), byTrack.end(), track,
        [](const auto& entry, const QelTrack* t) { return std::less<>()(entry.first, t); });
    if (known != byTrack.end() && known->first == track) {
      Facts& old = facts_[known->second];
      // Only the distance depends on the location; the emergency flag and the name key stay valid
      // for the same object.
      if (!sameLocation) old.miles = qelDistance(*track, location);
      facts.push_back(std::move(old));
    } else {
      facts.push_back(
          Facts{track, qelDistance(*track, location), qelIsEmergency(*track), std::nullopt});
    }
    item.miles = facts.back().miles;
    item.isEmergency = facts.back().isEmergency;
    item.facts = facts.size() - 1;
    held.push_back(*item.track);
  }
  facts_ = std::move(facts);
  // facts_ has only raw pointers as identities. Holding the refs keeps a freed track's address
  // from being reused by a new one, which would then inherit the wrong facts.
  factsHeld_ = std::move(held);
  factsLocation_ = location;
}

// Needs the facts_ that fillFacts built for these very items. The sort works on pointers to keys
// inside facts_, so facts_ must not be resized until it is done.
void QelTrafficList::orderByName(Items& items) {
  // Collation keys are dear to make: a track object keeps its key, and a sender keeps its key while
  // its name stays the same. Senders whose key was not looked up for a while are forgotten once
  // they outnumber the listed ones (at worst a name is collated again).
  ++namePass_;
  std::vector<std::pair<const QCollatorSortKey*, size_t>> keyed;
  keyed.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    Facts& facts = facts_[items[i].facts];
    const QelTrack& track = **items[i].track;
    if (!facts.nameKey) {
      std::string name = qelDisplayName(track);
      auto known = nameKeys_.find(track.sender);
      if (known == nameKeys_.end()) {
        // The key is made before name is moved into the entry.
        QCollatorSortKey key = collator_.sortKey(QString::fromStdString(name));
        known = nameKeys_.emplace(track.sender, NameKey{std::move(name), std::move(key), namePass_})
                    .first;
      } else if (known->second.name != name) {
        known->second.key = collator_.sortKey(QString::fromStdString(name));
        known->second.name = std::move(name);
      }
      known->second.pass = namePass_;
      // A copy, so the erase below cannot take the key away from the facts or from keyed.
      facts.nameKey = known->second.key;
    }
    keyed.emplace_back(&*facts.nameKey, i);
  }
  // With 10 items the limit is 84 entries, and the 85th triggers the purge. It keeps only the
  // senders looked up in this pass; a listed track whose facts already had a key can lose its
  // sender's entry but still sorts by its own copy.
  if (nameKeys_.size() > 2 * items.size() + 64)
    std::erase_if(nameKeys_, [this](const auto& entry) { return entry.second.pass != namePass_; });
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first->compare(*b.first) < 0; });
  Items sorted;
  sorted.reserve(items.size());
  for (const auto& each : keyed) sorted.push_back(items[each.second]);
  items = std::move(sorted);
}
