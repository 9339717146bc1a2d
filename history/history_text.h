#pragma once
// The searchable text of a recorded sighting: the name to show, a one-line detail, the identifiers
// and words the history search finds it by, and the flag bits that the track itself tells. Made
// from a track of any kind by a pure function; the recorder merges it into its sightings and the
// privacy sweep makes it again for the sightings it rewrites.
//
// The names come from the detail texts (display names, registrations, ship types ...), through
// QelHistoryNaming so tests can install others.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_sighting_flags.h"
#include "model/track.h"

struct QelHistoryNaming {
  // The name shown for a track.
  std::function<std::string(const QelTrack&)> displayName;
  // Whether the track reports an emergency (squawk or state, Mic-E emergency, drone status).
  std::function<bool(const QelTrack&)> isEmergency;
  // The aircraft registration shown for a track: reported, from the address, or learned.
  std::function<std::optional<std::string>(const QelTrack&)> registration;
  // A station's short kind text ("Object", "Item", "Weather station" ...).
  std::function<std::optional<std::string>(const QelStation&)> stationKindName;
  std::function<std::string(int64_t)> shipTypeName;
  std::function<std::string(int64_t)> aidToNavigationTypeName;
  // A sonde serial in look-up form, from the sender and the sonde type.
  std::function<std::optional<std::string>(std::string_view sender,
                                            const std::optional<std::string>& type)>
      sondeLookupSerial;
  std::function<std::optional<std::string>(const std::optional<std::string>& type,
                                           const std::optional<std::string>& subtype)>
      sondeModelName;
  std::function<std::string(double megahertz)> frequencyText;
  // A glider's one-line summary from the sender identifier and its record.
  std::function<std::optional<std::string>(std::string_view sender, const QelGlider&)>
      gliderSummary;

  // The detail texts.
  static QelHistoryNaming fallback();
  // What QelHistoryText uses; `install` replaces it (entries left empty keep their fallback).
  static const QelHistoryNaming& current();
  static void install(QelHistoryNaming naming);
};

struct QelHistoryText {
  // A feed can change a vehicle's texts on every report, and a sighting gathers every id and word
  // it is given: each is cut to kMaxEntryBytes bytes (never inside a UTF-8 sequence; callsigns,
  // names and registrations are far shorter), and a sighting keeps at most kMaxSightingEntries ids
  // and as many words, the first ones it met.
  static constexpr size_t kMaxEntryBytes = 128;
  static constexpr size_t kMaxSightingEntries = 64;

  std::optional<std::string> name;
  std::optional<std::string> detail;
  // The detail tells what the vehicle is doing now (a transit vehicle's trip), so one that tells
  // nothing clears what an earlier report told instead of leaving it standing.
  bool detailIsCurrent = false;
  std::vector<std::string> ids;
  std::vector<std::string> text;
  int64_t flags = 0;  // QelHistorySightingFlags

  QelHistoryText() = default;
  explicit QelHistoryText(const QelTrack& track,
                          const QelHistoryNaming& naming = QelHistoryNaming::current());

  // Appends the trimmed text, cut to kMaxEntryBytes, when it is not empty and not already held
  // (exact comparison).
  void addId(const std::optional<std::string>& id);
  void addWord(const std::optional<std::string>& word);

  friend bool operator==(const QelHistoryText&, const QelHistoryText&) = default;
};

// The text without leading and trailing Unicode space separators and tabs (line breaks stay), or
// nothing when that leaves it empty.
std::optional<std::string> qelTrimmedNonEmpty(std::string_view text);

// The present entries trimmed, empty ones dropped, joined with " · "; nothing when none is left.
std::optional<std::string> qelJoinedDetail(const std::vector<std::optional<std::string>>& parts);
