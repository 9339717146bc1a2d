/*
 * Words the origin of data for display: which source or receiver delivered a track, how its packet
 * travelled, whom to credit, and how a connection is doing. The functions keep no state and can be
 * called in any order. Names that may be blank go through nonBlankText, so a blank one leads to a
 * general wording or to no text at all. qelStatusParts relies on dataRateText for its rate.
 */
#include "texts/internet_texts.h"

#include <cmath>
#include <initializer_list>

#include "common/text.h"
#include "texts/display_formats.h"
#include "texts/track_names.h"

namespace internet_texts_detail {

constexpr std::string_view kSeparator = " · ";

// The comparison is exact and respects case, which matters for codes such as "qAR" and "qAr".
bool isOneOf(std::string_view text, std::initializer_list<std::string_view> values) {
  for (std::string_view value : values)
    if (text == value) return true;
  return false;
}

}  // namespace internet_texts_detail

namespace itd = internet_texts_detail;

// Trimming serves only the test: the text comes back with its outer spaces. The result is a view,
// so it lives no longer than the caller's text.
std::optional<std::string_view> nonBlankText(std::string_view text) {
  if (qelTrimSpacesAndTabs(text).empty()) return std::nullopt;
  return text;
}

std::optional<std::string> qelInternetSourceText(const QelTrack& track,
                                                 std::optional<std::string_view> sourceName,
                                                 std::optional<std::string_view> relay) {
  if (!track.isInternet()) return std::nullopt;
  std::string name = "Internet source";
  // Trimmed beforehand because nonBlankText does not do so in its result. A name of nothing but
  // spaces keeps the "Internet source" default.
  if (sourceName)
    if (auto trimmed = nonBlankText(qelTrimSpacesAndTabs(*sourceName)))
      name = std::string(*trimmed);
  if (relay)
    if (auto via = nonBlankText(*relay)) name += " via " + std::string(*via);
  return "Internet · " + name;
}

std::string qelAlsoHeardText(const QelTrack& counterpart,
                             std::optional<std::string_view> sourceName, QelDate now) {
  std::string age = ageText(QelDate::fromReferenceSeconds(counterpart.updated), now);
  if (counterpart.expired) age += " ago";
  // The glider kind is tested before isInternet, so such a counterpart is named by its sender
  // whatever isInternet would say.
  if (counterpart.kind() == QelTrackKind::glider)
    return "Also on OGN as " + qelPlainSender(counterpart) + std::string(itd::kSeparator) + age;
  if (!counterpart.isInternet()) return "Also heard by your receiver · " + age;
  std::string out = "Also on the internet";
  if (sourceName)
    if (auto name = nonBlankText(*sourceName)) out += " (" + std::string(*name) + ")";
  out += itd::kSeparator;
  out += age;
  return out;
}

// Puts the path's q construct into words, with the gateway if its name is not blank. Each known
// group has a second wording for a missing gateway, so no sentence ends in an empty name.
std::optional<std::string> qelQConstructText(const QelAprsPath& path) {
  if (!path.qConstruct) return std::nullopt;
  const std::string& q = *path.qConstruct;
  std::optional<std::string_view> gateway;
  if (path.gateway) gateway = nonBlankText(*path.gateway);
  // Empty only when there is no gateway, in which case the branches below do not use it.
  const std::string g = gateway ? std::string(*gateway) : std::string();
  if (itd::isOneOf(q, {"qAR", "qAr", "qAo", "qAO"}))
    return gateway ? "Heard on RF by " + g : "Heard on RF by an iGate";
  if (itd::isOneOf(q, {"qAC", "qAX", "qAU"}))
    return gateway ? "Logged in over the internet via " + g : "Logged in over the internet";
  if (q == "qAS") return gateway ? "Relayed by server " + g : "Relayed by a server";
  if (q == "qAI")
    return gateway ? "Traced through the servers from " + g : "Traced through the servers";
  // An unknown construct is shown as it came, so it is not lost.
  return gateway ? q + " via " + g : q;
}

std::optional<std::string> qelOgnReceiverText(const QelGlider& glider) {
  if (!glider.receiver || !nonBlankText(*glider.receiver)) return std::nullopt;
  const std::string& receiver = *glider.receiver;
  // For a receiver's own record the same field is read as what it is logged in to, not as who
  // heard it.
  if (glider.isReceiver == true) return "OGN receiver, logged in to " + receiver;
  if (glider.relay && nonBlankText(*glider.relay))
    return "Heard by OGN receiver " + receiver + ", relayed by " + *glider.relay;
  return "Heard by OGN receiver " + receiver;
}

std::optional<std::string> dataAttributionText(const std::optional<QelInternetOptions>& options,
                                               QelInternetFeed feed) {
  // Without options the service is absent and equals no name: the AIS feed then gets no credit,
  // while the aircraft feed gets that of the built-in service.
  const std::optional<std::string> service = options ? options->service : std::nullopt;
  switch (feed) {
    case QelInternetFeed::aprsIs:
    case QelInternetFeed::gtfsRealtime:
      return std::nullopt;
    case QelInternetFeed::aisStream:
      if (service == "norway") return "Data: Norwegian Coastal Administration (Kystverket), NLOD";
      return std::nullopt;
    case QelInternetFeed::adsbJson:
      // The source behind a custom service is not known here, so no credit is claimed for it.
      if (service == QelInternetOptions::kCustomService) return std::nullopt;
      return "Data: " + std::string(QelInternetOptions::kBuiltInAircraftName) + ", ODbL";
    case QelInternetFeed::ogn:
      return "Data: Open Glider Network (ODbL) · devices: OGN DDB (ODC-BY)";
  }
  // Reached only for a value outside the listed feeds. With no default label, compilers can warn
  // when a new feed is not handled.
  return std::nullopt;
}

std::optional<std::string> qelStatusParts(const QelInternetSourceInfo& info, bool polled,
                                          QelDate now) {
  std::string out;
  const auto add = [&out](std::string_view part) {
    if (part.empty()) return;
    if (!out.empty()) out += itd::kSeparator;
    out += part;
  };
  if (info.note) add(*info.note);
  // Polled sources are described by their summary and request count, streaming ones by their data
  // rate; the note leads in both cases.
  if (polled) {
    if (info.summary) add(*info.summary);
    if (info.requestsToday)
      add(*info.requestsToday == 1 ? std::string("1 request today")
                                   : std::to_string(*info.requestsToday) + " requests today");
  } else if (info.bytesPerSecond && info.rateMeasured && now - *info.rateMeasured < 15) {
    // Reached only while the measurement is less than 15 behind `now`, so a stalled stream does
    // not go on showing its last rate.
    add(dataRateText(*info.bytesPerSecond));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::string dataRateText(double bytesPerSecond) {
  // NaN and negative rates count as zero, which keeps them away from the integer rounding below.
  const double rate = std::isnan(bytesPerSecond) || bytesPerSecond < 0 ? 0 : bytesPerSecond;
  if (rate < 1000) return std::to_string(qelRoundedInteger(rate)) + " B/s";
  if (rate < 1'000'000) {
    const double kilo = rate / 1000;
    // Steps are of 1000, not 1024. Below 10 one decimal is kept: 1500 is shown as 1.5 KB/s and
    // 42300 as 42 KB/s.
    const int decimals = kilo < 10 ? 1 : 0;
    return qelLocaleNumberText(kilo, decimals, decimals) + " KB/s";
  }
  return qelLocaleNumberText(rate / 1'000'000, 1, 1) + " MB/s";
}
