/*
 * Turns the text of a crash report into an event, and an event into JSON, cutting paths to file
 * names on the way in. fromReportText() reads lines of a key and a value until the line
 * "backtrace", after which the remaining lines are frames. json() writes user and request when
 * they are set, so qelCrashEventFilter() has to run before it to keep them out.
 */
#include "app/crash_report.h"

#include <utility>

#include "common/text.h"

namespace crash_report_detail {

// Whether `c` ends a word of a report line: module paths sit between the line's start, blanks,
// brackets and quotes ("/home/pilot/bin/tolvane(+0x1234) [0x5555]").
bool endsWord(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '(':
    case ')':
    case '[':
    case ']':
    case '<':
    case '>':
    case '"':
    case '\'':
    case ',':
    case ';':
    case '=':
      return true;
    default:
      return false;
  }
}

// The text with every word that holds a path cut to what follows its last '/': a report names
// modules by their file names, never by the folders (the user's home) they were loaded from.
std::string withoutFolders(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    if (endsWord(text[at])) {
      out.push_back(text[at++]);
      continue;
    }
    size_t end = at;
    while (end < text.size() && !endsWord(text[end])) ++end;
    const std::string_view word = text.substr(at, end - at);
    const size_t slash = word.rfind('/');
    // "/home/pilot/bin/tolvane(+0x1234)" gives the words "/home/pilot/bin/tolvane" and "+0x1234";
    // the first becomes "tolvane", the second has no slash and stays whole, and the brackets were
    // copied above.
    out.append(slash == std::string_view::npos ? word : word.substr(slash + 1));
    at = end;
  }
  return out;
}

std::string_view valueAfter(std::string_view line, std::string_view key) {
  // The key must be followed by a blank and not merely start the line: with the key "signal",
  // "signals 11" gives nothing. An empty result stands for both a missing key and an empty value.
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
    // The last line is read even without a newline after it.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (inBacktrace) {
      // Frames past kMaxFrames are dropped. Each line is first cut to four times the limit to
      // bound the work, then loses its folders, and only then gets its final length, so a long
      // folder name does not use up the room of the module's name.
      if (event.backtrace.size() < kMaxFrames && !line.empty())
        event.backtrace.push_back(
            d::withoutFolders(line.substr(0, 4 * kMaxLineBytes)).substr(0, kMaxLineBytes));
      continue;
    }
    if (line == "backtrace") {
      inBacktrace = true;
    } else if (const auto value = d::valueAfter(line, "signal"); !value.empty()) {
      const size_t space = value.find(' ');
      const auto number = qelParseInt64(value.substr(0, space));
      // Linux signal numbers run from 1 to 64. A line outside that range is skipped whole, and the
      // event then depends on another signal line being valid.
      if (!number || *number <= 0 || *number > 64) continue;
      event.signal = int(*number);
      // "signal 11 SIGSEGV" gives the number 11 and the message "SIGSEGV"; "signal 11" alone gets
      // the message "signal".
      event.message = space == std::string_view::npos
                          ? "signal"
                          : d::withoutFolders(value.substr(space + 1, 32));
      hasSignal = true;
    } else if (const auto version = d::valueAfter(line, "version"); !version.empty()) {
      event.release = d::withoutFolders(version.substr(0, 96));
    } else if (const auto time = d::valueAfter(line, "time"); !time.empty()) {
      event.timestampMillis = qelParseInt64(time);
    }
  }
  // Only the signal is required; a report without a version, time or backtrace still makes an
  // event.
  if (!hasSignal) return std::nullopt;
  return event;
}

QelJsonValue QelCrashEvent::json() const {
  std::vector<QelJsonValue::Member> members;
  members.push_back({"message", QelJsonValue::string(message)});
  members.push_back({"signal", QelJsonValue::integer(signal)});
  members.push_back({"release", QelJsonValue::string(release)});
  // Absent optional values are left out of the object, not written as null.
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
  // The event is taken by value, so clearing these leaves the caller's own copy as it was.
  event.user.reset();
  event.request.reset();
  return event;
}
