#include "sources/poll_state.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/json_value.h"
#include "common/text.h"

namespace poll_state_detail {

// Days since 1970 of a date, when the date lies within the years a calendar can name.
std::optional<int64_t> unixDay(QelDate date) {
  const double seconds = date.unixSeconds();
  // About ±27,000 years: inside std::chrono::year's range and exact as a double.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 8.5e11) return std::nullopt;
  return int64_t(std::floor(seconds / 86400.0));
}

// Reads an optional member, checking its kind; false when the member has the wrong kind.
bool readString(const QelJsonValue& object, std::string_view key, std::optional<std::string>& out) {
  const QelJsonValue* v = object.find(key);
  if (!v || v->isNull()) return true;
  if (!v->isString()) return false;
  out = std::string(v->text());
  return true;
}

// A whole number: decimal digits are read exactly over the full 64-bit range (a large count a
// server sent must read back, or the stored state would be lost); other forms such as "12.0" go
// through the double reading.
std::optional<int64_t> integer(const QelJsonValue& v) {
  if (!v.isNumber()) return std::nullopt;
  if (const auto exact = qelParseInt64(v.text())) return exact;
  return v.intValue();
}

bool readInt(const QelJsonValue& object, std::string_view key, std::optional<int64_t>& out) {
  const QelJsonValue* v = object.find(key);
  if (!v || v->isNull()) return true;
  out = integer(*v);
  return out.has_value();
}

bool readDate(const QelJsonValue& object, std::string_view key, std::optional<QelDate>& out) {
  const QelJsonValue* v = object.find(key);
  if (!v || v->isNull()) return true;
  if (!v->isNumber()) return false;
  const auto seconds = v->doubleValue();
  if (!seconds) return false;
  out = QelDate::fromReferenceSeconds(*seconds);
  return true;
}

}  // namespace poll_state_detail

std::string QelPollState::dayKey(QelDate date) {
  namespace chr = std::chrono;
  int year = 0;
  unsigned month = 0, day = 0;
  if (const auto days = poll_state_detail::unixDay(date)) {
    const chr::year_month_day ymd{chr::sys_days(chr::days(*days))};
    year = int(ymd.year());
    month = unsigned(ymd.month());
    day = unsigned(ymd.day());
  }
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", year, month, day);
  return text;
}

QelDate QelPollState::nextUtcMidnight(QelDate date) {
  const auto days = poll_state_detail::unixDay(date);
  if (!days) return date + 86400;
  return QelDate::fromUnixSeconds(double(*days + 1) * 86400.0);
}

std::optional<std::string> QelPollState::toJson() const {
  std::vector<QelJsonValue::Member> members;
  const auto text = [&](const char* key, const std::optional<std::string>& value) {
    if (value) members.push_back({key, QelJsonValue::string(*value)});
  };
  text("url", url);
  text("etag", etag);
  text("lastModified", lastModified);
  text("day", day);
  members.push_back({"requests", QelJsonValue::integer(requests)});
  if (remaining) members.push_back({"remaining", QelJsonValue::integer(*remaining)});
  for (const auto& [key, value] : {std::pair{"resetAt", resetAt}, std::pair{"holdUntil", holdUntil}}) {
    if (!value) continue;
    if (!std::isfinite(value->sinceReference)) return std::nullopt;
    members.push_back({key, QelJsonValue::number(value->sinceReference)});
  }
  return QelJsonValue::object(std::move(members)).jsonText();
}

std::optional<QelPollState> QelPollState::fromJson(std::string_view json) {
  using namespace poll_state_detail;
  const auto root = QelJsonValue::parse(json);
  if (!root || !root->isObject()) return std::nullopt;
  const QelJsonValue* requests = root->find("requests");
  if (!requests) return std::nullopt;
  const auto count = integer(*requests);
  if (!count) return std::nullopt;
  QelPollState state;
  state.requests = *count;
  if (!readString(*root, "url", state.url) || !readString(*root, "etag", state.etag) ||
      !readString(*root, "lastModified", state.lastModified) || !readString(*root, "day", state.day) ||
      !readInt(*root, "remaining", state.remaining) || !readDate(*root, "resetAt", state.resetAt) ||
      !readDate(*root, "holdUntil", state.holdUntil))
    return std::nullopt;
  return state;
}
