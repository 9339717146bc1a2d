#pragma once
// The service client's log: one category per module, named after the subsystem and
// "nembrel.<word>" ("com.vomri.tolvane.nembrel.transport"). Messages are built only from log-safe
// parts (safe descriptions, error summaries, status codes, byte counts, whole seconds, identifiers
// cut to 8 characters) and are written as they are.
//
// Levels map onto Qt's: debug and info as such, notice as info, warning as warning, error as critical.
// Debug and info lines are off unless a logging rule turns them on. Any thread.

#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

#include <chrono>
#include <optional>

class NembrelLogger {
 public:
  static QString defaultSubsystem();

  explicit NembrelLogger(const QString& word, const QString& subsystem = defaultSubsystem());

  // "nembrel." + the word.
  const QString& category() const { return category_; }
  // The Qt category this logger writes to (subsystem + "." + category).
  const QLoggingCategory& qtCategory() const { return *qt_; }

  void debug(const QString& message) const;
  void info(const QString& message) const;
  void notice(const QString& message) const;
  void warning(const QString& message) const;
  // The message, a blank and the error's summary (nothing after the blank without one).
  void error(const QString& message, const std::optional<QString>& errorSummary = std::nullopt) const;

 private:
  QString category_;
  const QLoggingCategory* qt_;
};

// The whole seconds of a duration followed by "s" (2.9 s → "2s").
QString durationText(std::chrono::nanoseconds duration);
