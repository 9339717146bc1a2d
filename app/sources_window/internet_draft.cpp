/*
 * Turns a stored source into editable text and back, and says what stands in the way of storing
 * it. of() and initial() fill a draft, applyFeed() swaps in another feed's defaults, and config()
 * normalises a copy, so the typed text itself stays as it was. validationProblems() relies on
 * portProblem() and fixedCentre() for the port and the centre, and config() takes its centre from
 * fixedCentre() too. The editor takes some sentences off its list by comparing their text, so a
 * sentence has to come out the same from each method that gives it.
 */
#include "app/sources_window/internet_draft.h"

#include <charconv>
#include <cmath>

#include "common/text.h"
#include "common/typed_number.h"
#include "common/url.h"
#include "model/aprs/aprs_is_filter.h"
#include "world/source_bookkeeping.h"

namespace internet_draft_detail {

std::string trimmed(std::string_view text) { return std::string(qelTrimSpacesAndTabs(text)); }

constexpr std::string_view kUrlHttps = "The URL must start with https://.";
constexpr std::string_view kVehicleUrlHttps = "The vehicle positions URL must start with https://.";

constexpr std::string_view kCentreProblem =
    "Enter the centre as a latitude from -90 to 90 and a longitude from -180 to 180.";

// A coordinate typed within ±bound; NaN fails the comparison, an infinity the bound.
std::optional<double> coordinate(std::string_view text, double bound) {
  const auto value = qelReadTypedDecimal(text);
  if (!value || !(std::abs(*value) <= bound)) return std::nullopt;
  return value;
}

// Speaks up only for text that is read and not blank: a latitude of 91 gives a sentence with the
// limits -90 and 90. The bound has to be a whole number, as int() would cut a fraction off the
// limit shown.
std::optional<std::string> coordinateProblem(const QelInternetDraft& draft, std::string_view text, double bound,
                                             std::string_view what, std::string_view example) {
  if (!draft.usesCentre() || draft.followsMe || qelTrimSpacesAndTabs(text).empty()) return std::nullopt;
  if (coordinate(text, bound)) return std::nullopt;
  const std::string limit = std::to_string(int(bound));
  return "Enter the " + std::string(what) + " as a number from -" + limit + " to " + limit + ", such as " +
         qelTypedDecimalExample(example) + ".";
}

// The search goes on behind the inserted value, so a value that contains the placeholder is not
// replaced again. The placeholder must not be empty, or the loop would not end.
void replaceAll(std::string& text, std::string_view placeholder, std::string_view value) {
  size_t at = 0;
  while ((at = text.find(placeholder, at)) != std::string::npos) {
    text.replace(at, placeholder.size(), value);
    at += value.size();
  }
}

// The host of a URL text, lower case; empty when it is no URL or has none.
std::string hostOf(std::string text) {
  // Braces have no place in a plain URL, so a template's path of /{lat}/{lon} is parsed as
  // /lat/lon; only the host is wanted.
  std::erase(text, '{');
  std::erase(text, '}');
  const auto url = QelUrl::parse(text);
  return url ? url->host : std::string();
}

// The feeds whose host and port are typed. config() names the same three in its switch, so a new
// one has to go into both.
bool usesServer(QelInternetFeed feed) {
  return feed == QelInternetFeed::aprsIs || feed == QelInternetFeed::aisStream || feed == QelInternetFeed::ogn;
}

}  // namespace internet_draft_detail

QelNetworkConfigType QelInternetDraft::configType(QelInternetFeed feed) {
  switch (feed) {
    case QelInternetFeed::aprsIs: return QelNetworkConfigType::aprsIs;
    case QelInternetFeed::aisStream: return QelNetworkConfigType::aisInternet;
    case QelInternetFeed::adsbJson: return QelNetworkConfigType::adsbJson;
    case QelInternetFeed::gtfsRealtime: return QelNetworkConfigType::gtfsRealtime;
    case QelInternetFeed::ogn: return QelNetworkConfigType::ognAprs;
  }
  // Reached only by a value outside the enumeration.
  return QelNetworkConfigType::aprsIs;
}

std::string_view QelInternetDraft::title(QelInternetFeed feed) {
  return qelNetworkConfigTypeShortTitle(configType(feed));
}

bool QelInternetDraft::hasCentre(QelInternetFeed feed) {
  return feed == QelInternetFeed::aprsIs || feed == QelInternetFeed::adsbJson || feed == QelInternetFeed::ogn;
}

QelInternetDraft QelInternetDraft::initial() {
  QelInternetDraft draft;
  draft.applyFeed(QelInternetFeed::aprsIs);
  return draft;
}

void QelInternetDraft::applyFeed(QelInternetFeed newFeed) {
  QelInternetSourceStart start = qelInternetSourceStart(newFeed);
  feed = newFeed;
  options = std::move(start.options);
  // A feed without a range keeps its defaults as they are: no centre of its own.
  if (!hasCentre(newFeed)) options.centre = QelInternetOptions::defaults(newFeed).centre;
  // Replaces the name, host and port even if the user typed them.
  host = std::move(start.host);
  port = std::to_string(start.port);
  name = std::move(start.name);
  followsMe = true;
}

QelInternetDraft QelInternetDraft::of(const QelNetworkConfig& config) {
  QelInternetDraft draft;
  switch (config.type) {
    case QelNetworkConfigType::aisInternet: draft.feed = QelInternetFeed::aisStream; break;
    case QelNetworkConfigType::adsbJson: draft.feed = QelInternetFeed::adsbJson; break;
    case QelNetworkConfigType::gtfsRealtime: draft.feed = QelInternetFeed::gtfsRealtime; break;
    case QelNetworkConfigType::ognAprs: draft.feed = QelInternetFeed::ogn; break;
    // APRS-IS itself lands here, along with any type that has no feed of its own.
    default: draft.feed = QelInternetFeed::aprsIs; break;
  }
  draft.name = config.name;
  draft.host = config.host;
  draft.port = std::to_string(config.port);
  draft.options = config.internetOptions();
  draft.recordsHistory = config.isRecorded();
  // A centre that is missing or not fixed leaves followsMe true and both texts blank.
  if (draft.options.centre && draft.options.centre->isFixed()) {
    draft.followsMe = false;
    draft.latitude = coordinateText(draft.options.centre->latitude());
    draft.longitude = coordinateText(draft.options.centre->longitude());
  }
  return draft;
}

// One bad coordinate voids the pair: latitude 95 with longitude 10 gives nothing.
std::optional<std::pair<double, double>> QelInternetDraft::fixedCentre() const {
  const auto lat = internet_draft_detail::coordinate(latitude, 90);
  const auto lon = internet_draft_detail::coordinate(longitude, 180);
  if (!lat || !lon) return std::nullopt;
  return std::pair(*lat, *lon);
}

std::optional<std::string> QelInternetDraft::latitudeProblem() const {
  return internet_draft_detail::coordinateProblem(*this, latitude, 90, "latitude", kLatitudeExample);
}

std::optional<std::string> QelInternetDraft::longitudeProblem() const {
  return internet_draft_detail::coordinateProblem(*this, longitude, 180, "longitude", kLongitudeExample);
}

std::string_view QelInternetDraft::centreProblem() { return internet_draft_detail::kCentreProblem; }

// Server, port and centre come first, then what the feed alone needs. Fields that the feed doesn't
// read are not checked, so a blank host is no problem for a transit feed.
std::vector<std::string> QelInternetDraft::validationProblems() const {
  using namespace internet_draft_detail;
  std::vector<std::string> problems;
  if (usesServer(feed) && qelTrimSpacesAndTabs(host).empty())
    problems.emplace_back("Enter the server's name or address.");
  if (auto problem = portProblem()) problems.push_back(std::move(*problem));
  if (usesCentre() && !followsMe && !fixedCentre())
    problems.emplace_back(kCentreProblem);
  if (feed == QelInternetFeed::aprsIs) {
    if (!qelIsValidAprsCallsign(options.callsign.value_or(std::string())))
      problems.emplace_back(kQelAprsCallsignHint);
    for (const auto& rejected : QelAprsIsFilter::validate(options.extraFilter.value_or(std::string())).rejected)
      problems.push_back("\u201C" + rejected.command + "\u201D " + rejected.problem + ".");
  }
  if (feed == QelInternetFeed::adsbJson && options.service == QelInternetOptions::kCustomService) {
    const std::string url = trimmed(options.url.value_or(std::string()));
    // The placeholders are filled in before the check, so /{lat}/{lon}/{radius} is judged as
    // /0/0/1. The search for missing placeholders further down has to use the typed URL, since the
    // sample has lost them.
    std::string sample = url;
    replaceAll(sample, "{lat}", "0");
    replaceAll(sample, "{lon}", "0");
    replaceAll(sample, "{radius}", "1");
    if (!qelIsValidHttpsUrl(sample)) {
      problems.emplace_back(internet_draft_detail::kUrlHttps);
      // Leaves it at one sentence about the URL; its placeholders are looked at once it is a valid
      // https URL.
      return problems;
    }
    if (url.find("{lat}") == std::string::npos || url.find("{lon}") == std::string::npos)
      problems.emplace_back(
          "The URL needs {lat} and {lon} where the centre goes, and {radius} for the range in nautical miles.");
  }
  if (feed == QelInternetFeed::gtfsRealtime) {
    if (!qelIsValidHttpsUrl(options.url.value_or(std::string())))
      problems.emplace_back(internet_draft_detail::kVehicleUrlHttps);
    const std::string staticUrl = trimmed(options.staticUrl.value_or(std::string()));
    if (!staticUrl.empty() && !qelIsValidHttpsUrl(staticUrl))
      problems.emplace_back("The static feed's URL must start with https://.");
  }
  return problems;
}

std::optional<std::string> QelInternetDraft::portProblem() const {
  if (!internet_draft_detail::usesServer(feed)) return std::nullopt;
  // Text that is no whole number ends here, so the comparisons below have a value. 70000 can be
  // read and fails the range instead.
  const std::optional<int64_t> number = wholeNumber(port);
  if (!number) return "Enter the port as a number.";
  if (*number < 1 || *number > 65535) return "The port must be from 1 to 65535.";
  if (feed == QelInternetFeed::ogn && number == QelSourceBookkeeping::kOgnFullFeedPort)
    return "Port " + std::to_string(QelSourceBookkeeping::kOgnFullFeedPort) +
           " is OGN's unfiltered full feed, which isn't for apps. Use the filtered port, " +
           std::to_string(QelSourceBookkeeping::kOgnFilteredPort) + ".";
  return std::nullopt;
}

QelNetworkConfig QelInternetDraft::config(const QelUuid& id, bool enabled, std::optional<bool> visible) const {
  using namespace internet_draft_detail;
  QelNetworkConfig config;
  config.id = id;
  config.enabled = enabled;
  config.visible = visible;
  config.type = configType(feed);

  // The clean-up is done on a copy and has to come before the switch below, which takes the
  // aircraft feed's host from the stored URL.
  QelInternetOptions stored = options;
  if (stored.url) stored.url = trimmed(*stored.url);
  if (stored.staticUrl) {
    stored.staticUrl = trimmed(*stored.staticUrl);
    // A blank text is stored as unset, not as an empty string; the extra filter below is treated
    // alike.
    if (stored.staticUrl->empty()) stored.staticUrl.reset();
  }
  if (stored.callsign) stored.callsign = qelAsciiUpper(qelTrimSpacesAndTabs(*stored.callsign));
  if (stored.extraFilter) {
    stored.extraFilter = trimmed(*stored.extraFilter);
    if (stored.extraFilter->empty()) stored.extraFilter.reset();
  }
  // A fixed centre that can't be read leaves the centre as the options had it.
  if (usesCentre()) {
    if (followsMe) stored.centre = QelInternetOptions::Centre::myLocation();
    else if (const auto centre = fixedCentre())
      stored.centre = QelInternetOptions::Centre::fixed(centre->first, centre->second);
  }
  config.internet = stored;

  switch (feed) {
    case QelInternetFeed::aprsIs:
    case QelInternetFeed::aisStream:
    case QelInternetFeed::ogn:
      config.host = trimmed(host);
      config.port = wholeNumber(port).value_or(feed == QelInternetFeed::aisStream
                                                   ? qelAisStreamPresetPort(QelAisStreamPreset::norway)
                                                   : kQelAprsIsPort);
      break;
    case QelInternetFeed::adsbJson:
      // The two https feeds have no typed server: the port is https's own and the host is read out
      // of the URL.
      config.port = 443;
      config.host = hostOf(stored.urlTemplate());
      break;
    case QelInternetFeed::gtfsRealtime:
      config.port = 443;
      config.host = hostOf(trimmed(options.url.value_or(std::string())));
      break;
  }
  config.name = trimmed(name);
  // A blank name falls back to the host and, if that is blank as well, to the feed's title.
  if (config.name.empty()) config.name = config.host;
  if (config.name.empty()) config.name = std::string(title(feed));
  // Recording is stored as unset; only its refusal is written down.
  config.recordsHistory = recordsHistory ? std::nullopt : std::optional(false);
  return config;
}

std::string QelInternetDraft::coordinateText(double value) {
  // Fixed notation has no exponent, so the text can be long: the largest double has 309 digits
  // before the point. to_chars() ignores the locale and writes "." as the point.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (result.ec != std::errc()) return {};
  std::string text(buffer, result.ptr);
  // 10 is written as "10" and becomes "10.0" here; "inf" and "nan" are left alone.
  if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::optional<int64_t> QelInternetDraft::wholeNumber(std::string_view text) {
  const std::string_view trimmed = qelTrimSpacesAndTabs(text);
  // A lone sign has no digits to read, so it is turned away here and not left to qelParseInt64().
  if (trimmed.empty() || trimmed == "+" || trimmed == "-") return std::nullopt;
  return qelParseInt64(trimmed);
}
