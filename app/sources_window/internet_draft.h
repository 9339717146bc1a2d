#pragma once
// The editable state of one internet source while its editor is open: every field as the user
// typed it (numbers stay text until they are read), the defaults of each internet feed, the
// sentences that keep it from being saved, and the configuration it turns back into. A plain value
// with no effects of its own; the editor's controls write its fields directly.
//
// Typed text is read with three rules: trimming removes spaces and tabs at both ends (never line
// breaks); a whole number is an optional sign and decimal digits in the signed 64-bit range; a
// decimal number reads completely with "." or the user's own decimal separator as the point
// (common/typed_number.h), so the centre read is the same whatever the locale it was typed in.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/uuid.h"
#include "model/feed.h"
#include "model/internet_options.h"
#include "model/source_config.h"

struct QelInternetDraft {
  QelInternetFeed feed = QelInternetFeed::aprsIs;
  std::string name;
  std::string host;  // read only for APRS-IS, AIS Stream and OGN
  std::string port;  // as typed; read only for the same three
  QelInternetOptions options;
  bool followsMe = true;  // the range is centred on the user, else on latitude and longitude
  std::string latitude;
  std::string longitude;
  bool recordsHistory = true;

  friend bool operator==(const QelInternetDraft&, const QelInternetDraft&) = default;

  // The configuration type a feed is stored as, and its title ("APRS-IS", "AIS Stream", ...).
  static QelNetworkConfigType configType(QelInternetFeed feed);
  static std::string_view title(QelInternetFeed feed);
  // APRS-IS, ADS-B (Internet) and OGN measure their range from a centre.
  static bool hasCentre(QelInternetFeed feed);

  // A new source: APRS-IS with its defaults, centred on the user, recorded.
  static QelInternetDraft initial();
  // The draft of a stored source.
  static QelInternetDraft of(const QelNetworkConfig& config);

  // Switches to another feed: its default options, name, server and port, centred on the user
  // again; the typed latitude, longitude and the record switch stay.
  void applyFeed(QelInternetFeed newFeed);

  bool usesCentre() const { return hasCentre(feed); }
  // The fixed centre the two texts give, when both read and lie within ±90 and ±180.
  std::optional<std::pair<double, double>> fixedCentre() const;
  // What is wrong with a typed latitude or longitude of the fixed centre (no number, out of
  // range), said with an example in the user's own form; nothing while the text is blank (the
  // centre's problem says what is missing), right, or not read.
  std::optional<std::string> latitudeProblem() const;
  std::optional<std::string> longitudeProblem() const;
  // The centre's problem of validationProblems, when it is one of them.
  static std::string_view centreProblem();

  // What keeps the draft from being saved, in a fixed order; empty when it can be saved.
  std::vector<std::string> validationProblems() const;
  // What is wrong with the typed port of a feed that reads one (not a number, outside 1 to 65535,
  // OGN's unfiltered port); nothing when it is right or not read.
  std::optional<std::string> portProblem() const;

  // The configuration to store (never fails; its fallbacks serve drafts that would not validate).
  QelNetworkConfig config(const QelUuid& id, bool enabled, std::optional<bool> visible) const;

  // The shortest text that reads back as the same number, with at least one digit after the
  // point: 10 is "10.0", 59.9 is "59.9".
  static std::string coordinateText(double value);
  // The fixed centre fields' placeholders, in the C form.
  static constexpr std::string_view kLatitudeExample = "33.749";
  static constexpr std::string_view kLongitudeExample = "-84.388";

  // A whole number as the drafts read one; nothing for anything else.
  static std::optional<int64_t> wholeNumber(std::string_view text);
};
