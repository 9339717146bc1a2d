#pragma once
// Shared helpers of the service-client tests: waiting for a completion on the test thread's event
// loop, and capturing the client's log lines.

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/json_value.h"
#include "nembrel/nembrel_error.h"
#include "tests/support/loopback_tcp_server.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const NembrelError& error, std::ostream* out) {
  *out << error.safeDescription().toStdString() << " \"" << error.reason().toStdString() << '"';
}

namespace nembrel_fixtures {

inline QelJsonValue json(const char* text) { return *QelJsonValue::parse(text); }

// Runs the event loop until `value` is set (at most `timeoutMs`; kQelNoTimeout for work whose
// length follows the machine's load).
template <class T>
bool waitFor(const std::optional<T>& value, int timeoutMs = 10000) {
  return qelRunEventsUntil([&] { return value.has_value(); }, timeoutMs);
}

struct LogLine {
  QtMsgType type;
  std::string category;
  QString message;
};

// Every line of the "nembrel." categories, all levels on while capturing.
class LogCapture {
 public:
  LogCapture() {
    lines().clear();
    QLoggingCategory::setFilterRules(QStringLiteral("*.nembrel.*=true"));
    previous_ = qInstallMessageHandler(&LogCapture::handle);
  }
  ~LogCapture() {
    qInstallMessageHandler(previous_);
    QLoggingCategory::setFilterRules(QString());
  }
  static std::vector<LogLine>& lines() {
    static std::vector<LogLine> captured;
    return captured;
  }
  static std::vector<QString> messages() {
    std::vector<QString> out;
    for (const auto& line : lines()) out.push_back(line.message);
    return out;
  }

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const std::string category = context.category ? context.category : "";
    if (category.find(".nembrel.") != std::string::npos) lines().push_back({type, category, message});
  }
  QtMessageHandler previous_;
};

}  // namespace nembrel_fixtures
