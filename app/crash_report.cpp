#include "app/crash_report.h"

#include <utility>

#include "common/text.h"

namespace crash_report_detail {

std::string_view valueAfter(std::string_view line, std::string_view key) {
  if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ') return {};
  return line.substr(key.size() + 1);
}

}  // namespace crash_report_detail

std::optional<QelCrashEvent> QelCrashEvent::fromReportText(std::string_view text) {
  namespace d = crash_report_detail;
  QelCrashEvent event;
  bool hasSignal = false;
  bool inBacktrace = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (inBacktrace) {
      if (event.backtrace.size() < kMaxFrames && !line.empty())
        event.backtrace.emplace_back(line.substr(0, kMaxLineBytes));
      continue;
    }
    if (line == "backtrace") {
      inBacktrace = true;
    } else if (const auto value = d::valueAfter(line, "signal"); !value.empty()) {
      const size_t space = value.find(' ');
      const auto number = qelParseInt64(value.substr(0, space));
      if (!number || *number <= 0 || *number > 64) continue;
      event.signal = int(*number);
      event.message = space == std::string_view::npos ? "signal" : std::string(value.substr(space + 1, 32));
      hasSignal = true;
    } else if (const auto version = d::valueAfter(line, "version"); !version.empty()) {
      event.release = std::string(version.substr(0, 96));
    } else if (const auto time = d::valueAfter(line, "time"); !time.empty()) {
      event.timestampMillis = qelParseInt64(time);
    }
  }
  if (!hasSignal) return std::nullopt;
  return event;
}

QelJsonValue QelCrashEvent::json() const {
  std::vector<QelJsonValue::Member> members;
  members.push_back({"message", QelJsonValue::string(message)});
  members.push_back({"signal", QelJsonValue::integer(signal)});
  members.push_back({"release", QelJsonValue::string(release)});
  if (timestampMillis) members.push_back({"timestamp", QelJsonValue::integer(*timestampMillis)});
  std::vector<QelJsonValue> frames;
  frames.reserve(backtrace.size());
  for (const auto& frame : backtrace) frames.push_back(QelJsonValue::string(frame));
  members.push_back({"backtrace", QelJsonValue::array(std::move(frames))});
  if (user) members.push_back({"user", *user});
  if (request) members.push_back({"request", *request});
  return QelJsonValue::object(std::move(members));
}

std::optional<QelCrashEvent> qelCrashEventFilter(QelCrashEvent event) {
  event.user.reset();
  event.request.reset();
  return event;
}
