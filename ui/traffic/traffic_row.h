#pragma once
// One row of the traffic list: what the list knows of a track at one moment (the track itself,
// its distance from the user, the list's clock, whether it is the selected track and, for an
// internet track, the name of its configured source) and every text the row shows, derived from
// those each time it is drawn: the kind badge, the emergency tag, the owner, the detail line
// (altitude, speed, heading, vessel state, squawk and relay), the distance and the age.
//
// A plain value that holds the published track by reference (never a copy); the delegate
// (traffic_row_delegate.h) draws it. Texts from outside (names, callsigns, comments) are returned
// as they are: the delegate draws them as plain text. Main thread only.

#include <QtCore/QString>
#include <optional>
#include <string>
#include <vector>

#include "common/date.h"
#include "model/track_snapshot.h"
#include "ui/controls/kind_badge.h"

struct QelTrafficRow {
  // A run of the detail line in its own style: the line's own (secondary), a bold emergency-red
  // squawk, or the tertiary source name.
  struct Piece {
    enum class Style { plain, emergency, source };
    std::string text;
    Style style = Style::plain;
    friend bool operator==(const Piece&, const Piece&) = default;
  };
  using Pieces = std::vector<Piece>;

  static constexpr double kBadgeSize = 34;
  // Inactive rows are drawn at this opacity.
  static constexpr double kInactiveOpacity = 0.7;

  QelTrackRef track;  // never null
  std::optional<double> miles;
  QelDate now;
  bool isSelected = false;
  std::optional<std::string> sourceName;

  // Whether the track has expired (an Inactive row).
  bool isInactive() const { return track->expired; }

  // An emergency's short word ("7700", "Emergency", "Lifeguard, medical", ...), if any.
  std::optional<std::string> emergencyTag() const;
  // The tag as the title line shows it: only for a live emergency.
  std::optional<std::string> shownEmergencyTag() const;
  // "ADS-C", a relay service ("TIS-B", "ADS-R", "TIS-B/ADS-R") or "UAT"; nothing for 1090 MHz.
  std::optional<std::string> relayBadge() const;
  // The owner beside the name; never for an APRS object or item.
  std::optional<std::string> shownOwner() const;
  // The track's aircraft has sent datalink messages.
  bool hasMessages() const;
  Pieces detailText() const;
  // The detail text, then " · " and the source name when there is one.
  Pieces detailLine() const;
  // The distance ("3.2 mi"), or a single space without one, so the column keeps its height.
  QString distanceText() const;
  // "Live", or the age since the last update with " ago" ("1m ago").
  QString ageText() const;
  QelKindBadge::Options badge() const;
  // What assistive technology reads for the whole row.
  QString accessibleText() const;

  // The pieces as one text.
  static std::string plainText(const Pieces& pieces);
  // Whether two rows look the same (the same track object, distance, selection, source and,
  // for an inactive track, age text), so the list can tell which rows to redraw.
  bool looksLike(const QelTrafficRow& other) const;
};
