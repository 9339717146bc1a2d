/*
 * Turns one response body into a summary of the document and the reports decoded from its aircraft
 * list. The body is read into a JSON tree, the summary is filled from the top-level members, and
 * then the list is decoded element by element. The summary comes first because each decode takes
 * the document's time from it. An unusable body gives nothing at all, while an unusable element is
 * skipped and costs only its own report.
 */
#include "feeds/adsb/decoders/adsb_json_document.h"

#include <algorithm>
#include <span>

#include "common/json_strict.h"
#include "common/json_value.h"

namespace adsb_json_document_detail {

// Times above this are milliseconds (1e11 s lies thousands of years ahead).
constexpr double kMillisecondsAbove = 1e11;

std::optional<QelDate> documentTime(const QelJsonValue* value) {
  auto seconds = QelAdsbReport::jsonDouble(value);
  if (!seconds) return std::nullopt;
  // For example, 1700000000000 becomes 1700000000 s, while 1700000000 stays as it is.
  if (*seconds > kMillisecondsAbove) *seconds /= 1000.0;
  return QelAdsbReport::feedDate(*seconds);
}

}  // namespace adsb_json_document_detail

const std::unordered_set<std::string_view>& QelAdsbJsonDocument::documentKeys() {
  static const std::unordered_set<std::string_view> keys{
      "ac", "aircraft", "now", "total", "msg", "ctime", "ptime", "messages"};
  return keys;
}

std::string QelAdsbJsonDocument::invalidText(size_t bytes) {
  return "Not a readsb aircraft document (" + std::to_string(bytes) + " bytes)";
}

std::optional<std::pair<QelAdsbJsonDocument, std::vector<QelAdsbReport>>> QelAdsbJsonDocument::parse(
    std::string_view bytes, QelDate arrival, int64_t maxAircraft) {
  using adsb_json_document_detail::documentTime;
  const auto json = qelParseStrictJson(bytes);
  if (!json || !json->isObject()) return std::nullopt;
  const QelJsonValue* list = json->find("ac");
  // Only an absent "ac" falls back to "aircraft"; an "ac" that is present but not an array makes
  // the whole document unusable.
  if (list == nullptr) list = json->find("aircraft");
  if (list == nullptr || !list->isArray()) return std::nullopt;

  QelAdsbJsonDocument document;
  document.aircraft = static_cast<int64_t>(list->elements().size());
  document.time = documentTime(json->find("now"));
  document.cacheTime = documentTime(json->find("ctime"));
  document.total = QelAdsbReport::jsonInt(json->find("total"));
  document.message = QelAdsbReport::jsonString(json->find("msg"));
  document.processingMilliseconds = QelAdsbReport::jsonDouble(json->find("ptime"));
  const auto& known = documentKeys();
  for (const auto& member : json->members())
    if (!known.contains(member.key)) document.otherKeys.push_back(member.key);
  std::sort(document.otherKeys.begin(), document.otherKeys.end());
  // unique drops only adjacent repeats, so it relies on the sort above.
  document.otherKeys.erase(std::unique(document.otherKeys.begin(), document.otherKeys.end()),
                           document.otherKeys.end());

  const auto& elements = list->elements();
  // A negative limit counts as 0, since the cast to size_t would turn it into a huge one. With 12
  // elements and a limit of 10, 10 are taken and 2 left out.
  const size_t taken = std::min(elements.size(), size_t(std::max<int64_t>(maxAircraft, 0)));
  document.leftOut = static_cast<int64_t>(elements.size() - taken);
  std::vector<QelAdsbReport> reports;
  reports.reserve(taken);
  for (const auto& element : std::span(elements).first(taken)) {
    if (!element.isObject()) continue;
    auto report = QelAdsbReport::decodeReadsb(element, arrival, QelAircraft::Format::readsbApi,
                                              document.time);
    if (!report) continue;
    const QelAircraft& a = report->aircraft;
    // A located report without a position age falls back to the message age.
    const std::optional<double> age =
        report->location && a.positionAge ? a.positionAge : a.messageAge;
    // An age that would put the report before any storable date counts as none.
    const double seconds = age && *age > 0 ? *age : 0.0;
    const QelDate created = arrival - seconds;
    // This replaces whatever time the decoder set: arrival at 1000 s with an age of 4 s gives 996
    // s.
    report->created = QelAdsbReport::feedDate(created.unixSeconds()) ? created : arrival;
    reports.push_back(std::move(*report));
  }
  return std::make_pair(std::move(document), std::move(reports));
}
