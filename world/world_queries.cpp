/*
 * Answers from tables the caller passes in, keeping nothing between calls but a constant empty
 * set. The yes-or-no source questions stop at the first match in the configured list.
 * trackForKey() and relatedTracks() look tracks up by key and then check their kind, while
 * aircraftSender() must walk the whole table, because a callsign is not a key. Table slots may
 * hold null, so a track is tested before it is used.
 */
#include "world/world_queries.h"

#include <cctype>

#include "common/text.h"

namespace world_queries_detail {

bool isDatalinkType(QelNetworkConfigType type) {
  using T = QelNetworkConfigType;
  return type == T::acarsTcp || type == T::acarsBle || type == T::vdl2Tcp || type == T::vdl2Ble;
}

// White space trimmed at both ends, upper-cased (ASCII).
std::string normalizedFlight(std::string_view text) {
  // For example, "  dlh4ab " becomes "DLH4AB", and text of blanks alone becomes empty. The casts
  // matter: std::isspace is undefined for negative char values.
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return qelAsciiUpper(text.substr(begin, end - begin));
}

// A sender that reads as a hexadecimal number of at most 32 bits.
bool isHex32(std::string_view sender) {
  if (sender.empty()) return false;
  size_t digits = 0;
  for (char c : sender) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    // Leading zeros do not count toward the width.
    if (digits > 0 || c != '0') ++digits;
  }
  // "00A1B2C3D4" passes, as its two leading zeros leave eight digits; "1A2B3C4D5" has nine and
  // fails.
  return digits <= 8;
}

}  // namespace world_queries_detail

namespace QelWorldQueries {

namespace detail = world_queries_detail;

bool hasSources(const std::vector<QelNetworkConfig>& configs) {
  for (const QelNetworkConfig& config : configs)
    if (config.type != QelNetworkConfigType::remoteIdLocal || config.enabled) return true;
  return false;
}

bool hasDatalinkSources(const std::vector<QelNetworkConfig>& configs) {
  for (const QelNetworkConfig& config : configs)
    if (detail::isDatalinkType(config.type)) return true;
  return false;
}

bool hasInternetSources(const std::vector<QelNetworkConfig>& configs) {
  for (const QelNetworkConfig& config : configs)
    if (config.isInternet()) return true;
  return false;
}

int64_t unreadableDatalinkLines(const std::unordered_map<QelUuid, int64_t>& unreadable) {
  int64_t sum = 0;
  for (const auto& [id, count] : unreadable) sum += count;
  return sum;
}

QelTrackRef trackForKey(const QelTrackTable& tracks, const std::string& key) {
  const auto found = tracks.find(qelAsciiUpper(key));
  if (found == tracks.end() || !found->second) return nullptr;
  if (found->second->kind() != QelTrackKind::aircraft) return nullptr;
  return found->second;
}

std::optional<QelNetworkConfig> configFor(const QelTrack& track,
                                          const std::vector<QelNetworkConfig>& configs) {
  if (!track.configId) return std::nullopt;
  for (const QelNetworkConfig& config : configs)
    if (config.id == *track.configId) return config;
  return std::nullopt;
}

std::vector<QelTrackRef> relatedTracks(const QelTrack& track, const QelTrackTable& tracks,
                                       const QelOgnSendersByAddress& ognSendersByAddress) {
  // Static, so that `others` points at a valid set even when the track has no ICAO address or no
  // OGN sender was heard for it.
  static const std::set<std::string> none;
  const std::set<std::string>* others = &none;
  if (const auto address = track.icaoAddress()) {
    const auto found = ognSendersByAddress.find(*address);
    if (found != ognSendersByAddress.end()) others = &found->second;
  }
  std::vector<QelTrackRef> related;
  for (const QelTrackIdentityKey& key : track.identityKeys(*others)) {
    const auto found = tracks.find(key.sender);
    if (found != tracks.end() && found->second && found->second->kind() == key.kind)
      related.push_back(found->second);
  }
  return related;
}

bool isShown(const QelTrack& track, const QelTrackSenderMap& published) {
  return published.contains(track.sender);
}

std::optional<std::string> aircraftSender(const std::string& flight, QelDate at,
                                          const QelTrackTable& tracks) {
  const std::string wanted = detail::normalizedFlight(flight);
  if (wanted.empty()) return std::nullopt;
  const QelTrack* live = nullptr;
  const QelTrack* recent = nullptr;
  // The limit is inclusive and in seconds: with `at` at 10000, an expired track updated at 6400
  // still counts. Live tracks are not held to it.
  const double oldest = at.sinceReference - 3600;
  for (const auto& [key, ref] : tracks) {
    if (!ref) continue;
    const QelTrack& track = *ref;
    // The hexadecimal test also drops internet tracks, whose senders end in "@net".
    if (track.kind() != QelTrackKind::aircraft || !detail::isHex32(track.sender)) continue;
    if (!track.callsign || detail::normalizedFlight(*track.callsign) != wanted) continue;
    if (!track.expired) {
      if (!live || track.updated > live->updated) live = &track;
    } else if (track.updated >= oldest) {
      if (!recent || track.updated > recent->updated) recent = &track;
    }
  }
  // Any live match wins, even over an expired track with a later update.
  if (live) return live->sender;
  if (recent) return recent->sender;
  return std::nullopt;
}

}  // namespace QelWorldQueries
