/*
 * Turns the typed content of an event into what is stored: a summary, a searchable text and
 * payload bytes. The factory functions wrap each value in a shared pointer to const, and render()
 * switches on the case and asks the current rendering for the wording. That rendering is a set of
 * functions shared by the whole process in one locked slot: install() replaces it, and until then
 * currentShared() fills it from fallback(). Drone operator, balloon and emergency payloads are
 * written by qelHistoryPayloadJson directly, so an installed rendering changes only their
 * summaries.
 */
#include "history/history_event_content.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>

#include "common/text.h"
#include "model/records/datalink_message.h"
#include "model/records/fisb_product.h"
#include "texts/aircraft_sections.h"
#include "texts/aprs_texts.h"
#include "texts/datalink_texts.h"
#include "texts/display_formats.h"

namespace history_event_content_detail {

bool finite(double value) { return std::isfinite(value); }
// An absent value passes, as only a value that is present can be NaN or infinite, which JSON
// cannot express.
bool finite(const std::optional<double>& value) { return !value || std::isfinite(*value); }
bool finite(const QelDate& date) { return std::isfinite(date.sinceReference); }
bool finite(const std::optional<QelDate>& date) { return !date || finite(*date); }

std::vector<uint8_t> bytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Every summary starts with a non-empty head, so the plain join keeps the stored texts as they were.
std::string joined(const std::vector<std::string>& parts) { return qelJoined(parts, " \xC2\xB7 "); }

// Whole metres with the user's grouping, as in "31,235 m".
std::string metres(double value) { return qelLocaleIntegerText(qelRoundedInteger(value)) + " m"; }

std::string weatherSummary(const QelStationWeather& weather) {
  std::vector<std::string> parts{"Weather"};
  if (weather.temperature) parts.push_back(fahrenheitText(*weather.temperature));
  // qelWindText reads a whole station, so a temporary one carries the weather to it.
  QelStation station;
  station.weather = weather;
  if (auto wind = qelWindText(station)) parts.push_back(*wind);
  if (weather.pressure) parts.push_back(hectopascalText(*weather.pressure));
  if (weather.humidity) parts.push_back(std::to_string(*weather.humidity) + " %");
  // A reported zero is left out, so dry weather adds no rain part.
  if (weather.rainLastHour && *weather.rainLastHour > 0)
    parts.push_back("rain " + inchesText(*weather.rainLastHour));
  return joined(parts);
}

std::string emergencySummary(const QelHistoryEmergency& event) {
  // A temporary aircraft holding just the squawk and the emergency state lets the stored event
  // share its wording with live aircraft. When that yields no text the head is plain "Emergency",
  // which keeps the summary from starting empty.
  QelAircraft aircraft;
  aircraft.squawk = event.squawk;
  if (event.emergency) aircraft.emergency = qelFromString<QelAircraft::Emergency>(*event.emergency);
  std::vector<std::string> parts{qelEmergencyText(aircraft).value_or("Emergency")};
  if (event.callsign) parts.push_back(*event.callsign);
  return joined(parts);
}

std::string plainSummary(const QelHistoryEventContent& content) {
  switch (content.contentCase()) {
    case QelHistoryEventContent::Case::aprsWeather:
      return weatherSummary(*std::get<std::shared_ptr<const QelStationWeather>>(content.value()));
    case QelHistoryEventContent::Case::datalink: {
      // A datalink or FIS-B pointer comes from the caller and may be null, hence the test. The
      // other cases are dereferenced directly because their factories create the object
      // themselves.
      const auto& message = std::get<1>(content.value());
      if (!message) return "Datalink message";
      // Empty parts are dropped here, since unlike the other summaries this one has no fixed head.
      return qelJoinedNonEmpty({qelDatalinkKindTag(*message), qelDatalinkSummaryText(*message)}, " \xC2\xB7 ");
    }
    case QelHistoryEventContent::Case::fisb:
      return "FIS-B product";
    case QelHistoryEventContent::Case::droneOperator: {
      const auto& op = *std::get<std::shared_ptr<const QelHistoryDroneOperator>>(content.value());
      std::vector<std::string> parts;
      // Any other location type, or none, reads as plain "Operator".
      parts.push_back(op.locationType == 0   ? "Take-off point"
                      : op.locationType == 2 ? "Operator (fixed)"
                                             : "Operator");
      if (op.operatorId) parts.push_back(*op.operatorId);
      if (op.uasId) parts.push_back(*op.uasId);
      return joined(parts);
    }
    case QelHistoryEventContent::Case::balloon: {
      const auto& b = *std::get<std::shared_ptr<const QelHistoryBalloon>>(content.value());
      // A missing landing time is what marks a burst. With a burst altitude of 31234.6, serial
      // "A1" and comma grouping, the summary is "Burst at 31,235 m · A1".
      if (!b.landedTime) {
        std::string head = "Burst";
        // Tested for being finite because metres() rounds to an integer.
        if (b.burstAltitude && std::isfinite(*b.burstAltitude)) head += " at " + metres(*b.burstAltitude);
        std::vector<std::string> parts{head};
        if (b.serial) parts.push_back(*b.serial);
        return joined(parts);
      }
      // Only a landingHeard that is true says "Landed"; anything else means the descent was lost
      // from hearing.
      std::string head = b.landingHeard == true ? "Landed" : "Went quiet descending";
      if (b.landingAltitude && std::isfinite(*b.landingAltitude))
        head += " at " + metres(*b.landingAltitude);
      return joined({head, utcDateTimeText(*b.landedTime)});
    }
    case QelHistoryEventContent::Case::emergency:
      return emergencySummary(*std::get<std::shared_ptr<const QelHistoryEmergency>>(content.value()));
  }
  return {};
}

// The lock guards the pointer only. The rendering behind it is const once stored, so it is read
// without the lock.
struct Slot {
  std::mutex lock;
  std::shared_ptr<const QelHistoryEventRendering> rendering;
};

Slot& slot() {
  // A local static is created on first use, so the slot works even when called while other globals
  // are still being initialised.
  static Slot instance;
  return instance;
}

std::shared_ptr<const QelHistoryEventRendering> currentShared() {
  Slot& s = slot();
  std::lock_guard guard(s.lock);
  // fallback() does not touch the slot, so calling it with the lock held cannot deadlock. The
  // returned pointer is copied before the guard lets go.
  if (!s.rendering)
    s.rendering = std::make_shared<const QelHistoryEventRendering>(QelHistoryEventRendering::fallback());
  return s.rendering;
}

// The searchable text of a datalink message: its text and its CPDLC elements.
std::optional<std::string> datalinkText(const QelHistoryEventContent& content) {
  // render() asks for the text of FIS-B content too, which by this rule has none unless another
  // rendering is installed.
  if (content.contentCase() != QelHistoryEventContent::Case::datalink) return std::nullopt;
  const auto& message = std::get<1>(content.value());
  if (!message) return std::nullopt;
  std::vector<std::string> parts;
  if (message->text) parts.emplace_back(qelTrimWhitespaceAndNewlines(*message->text));
  if (message->cpdlc)
    if (auto elements = message->cpdlc->elementsText()) parts.push_back(std::move(*elements));
  std::string text = qelJoinedNonEmpty(parts, " ");
  // Blank text and no CPDLC elements give nothing rather than an empty string.
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace history_event_content_detail

std::optional<std::string> qelHistoryPayloadJson(const QelHistoryDroneOperator& v) {
  using history_event_content_detail::finite;
  // One value that is not finite drops the whole payload rather than the single field; render()
  // then still delivers the summary.
  if (!finite(v.latitude) || !finite(v.longitude) || !finite(v.altitude) || !finite(v.time))
    return std::nullopt;
  return qelRecordToJsonText(v);
}

std::optional<std::string> qelHistoryPayloadJson(const QelHistoryBalloon& v) {
  using history_event_content_detail::finite;
  if (!finite(v.burstAltitude) || !finite(v.burstTime) || !finite(v.maxAltitude) ||
      !finite(v.landedTime) || !finite(v.landingAltitude) || !finite(v.latitude) ||
      !finite(v.longitude))
    return std::nullopt;
  return qelRecordToJsonText(v);
}

std::optional<std::string> qelHistoryPayloadJson(const QelHistoryEmergency& v) {
  using history_event_content_detail::finite;
  if (!finite(v.latitude) || !finite(v.longitude)) return std::nullopt;
  return qelRecordToJsonText(v);
}

QelHistoryEventContent QelHistoryEventContent::aprsWeather(QelStationWeather weather) {
  return QelHistoryEventContent(std::make_shared<const QelStationWeather>(std::move(weather)));
}
QelHistoryEventContent QelHistoryEventContent::datalink(
    std::shared_ptr<const QelDatalinkMessage> message) {
  // The index must agree with the std::get<1> calls that read the message back. The pointer is
  // shared with the caller, not copied into a new message, and may be null.
  return QelHistoryEventContent(Value(std::in_place_index<1>, std::move(message)));
}
QelHistoryEventContent QelHistoryEventContent::fisb(std::shared_ptr<const QelFisbProduct> product) {
  return QelHistoryEventContent(Value(std::in_place_index<2>, std::move(product)));
}
QelHistoryEventContent QelHistoryEventContent::droneOperator(QelHistoryDroneOperator value) {
  return QelHistoryEventContent(std::make_shared<const QelHistoryDroneOperator>(std::move(value)));
}
QelHistoryEventContent QelHistoryEventContent::balloon(QelHistoryBalloon value) {
  return QelHistoryEventContent(std::make_shared<const QelHistoryBalloon>(std::move(value)));
}
QelHistoryEventContent QelHistoryEventContent::emergency(QelHistoryEmergency value) {
  return QelHistoryEventContent(std::make_shared<const QelHistoryEmergency>(std::move(value)));
}

QelHistoryEventContent::Rendered QelHistoryEventContent::render() const {
  using history_event_content_detail::bytesOf;
  // One reference serves the whole call, so summary, text and payload come from the same rendering
  // even if another thread installs a new one meanwhile.
  const QelHistoryEventRendering& rendering = QelHistoryEventRendering::current();
  Rendered out;
  out.summary = rendering.summary(*this);
  switch (contentCase()) {
    case Case::aprsWeather:
      // No payload is made for weather: qelHistoryAprsEvents has already put the raw packet line
      // into the event.
      out.payloadIsJSON = false;
      break;
    case Case::datalink: {
      out.text = rendering.text(*this);
      // Set even when the message is null and the payload therefore stays unset.
      out.payloadIsJSON = true;
      const auto& message = std::get<1>(value_);
      if (message) out.payload = bytesOf(rendering.datalinkLine(*message));
      break;
    }
    case Case::fisb: {
      out.text = rendering.text(*this);
      out.payloadIsJSON = true;
      const auto& product = std::get<2>(value_);
      if (product) {
        // The rendering may decline a product by returning nothing, which leaves the payload
        // unset.
        if (auto json = rendering.fisbJson(*product)) out.payload = bytesOf(*json);
      }
      break;
    }
    case Case::droneOperator:
      out.payloadIsJSON = true;
      // Indexes 3, 4 and 5 are the drone operator, balloon and emergency alternatives; reordering
      // the variant means changing them here as well.
      if (auto json = qelHistoryPayloadJson(*std::get<3>(value_))) out.payload = bytesOf(*json);
      break;
    case Case::balloon:
      out.payloadIsJSON = true;
      if (auto json = qelHistoryPayloadJson(*std::get<4>(value_))) out.payload = bytesOf(*json);
      break;
    case Case::emergency:
      out.payloadIsJSON = true;
      if (auto json = qelHistoryPayloadJson(*std::get<5>(value_))) out.payload = bytesOf(*json);
      break;
  }
  return out;
}

QelHistoryEventRendering QelHistoryEventRendering::fallback() {
  QelHistoryEventRendering r;
  r.summary = history_event_content_detail::plainSummary;
  r.text = history_event_content_detail::datalinkText;
  // The message's line is passed on unchanged.
  r.datalinkLine = [](const QelDatalinkMessage& message) { return message.line; };
  r.fisbJson = [](const QelFisbProduct& product) { return std::optional<std::string>(qelFisbProductJsonText(product)); };
  return r;
}

const QelHistoryEventRendering& QelHistoryEventRendering::current() {
  // Each thread keeps its own share of the rendering it last fetched, so an install() elsewhere
  // cannot destroy it while in use. The returned reference holds until the same thread calls
  // current() again, so it should not be stored.
  static thread_local std::shared_ptr<const QelHistoryEventRendering> held;
  held = history_event_content_detail::currentShared();
  return *held;
}

void QelHistoryEventRendering::install(QelHistoryEventRendering rendering) {
  // A caller may set only the functions it wants to replace. The gaps are filled from the
  // fallback, not from the rendering installed before, because render() calls the functions
  // without testing them.
  const QelHistoryEventRendering base = fallback();
  if (!rendering.summary) rendering.summary = base.summary;
  if (!rendering.text) rendering.text = base.text;
  if (!rendering.datalinkLine) rendering.datalinkLine = base.datalinkLine;
  if (!rendering.fisbJson) rendering.fisbJson = base.fisbJson;
  auto& s = history_event_content_detail::slot();
  std::lock_guard guard(s.lock);
  // The replaced rendering lives on until the last thread holding it fetches the current one or
  // ends.
  s.rendering = std::make_shared<const QelHistoryEventRendering>(std::move(rendering));
}
