/*
 * Writes log lines through Qt categories made on demand. A logger looks up its category once, when
 * constructed, in a table shared by the whole process; each level method then checks that category
 * and writes under its name. Loggers of the same full name share one category, so a logging rule
 * affects them together.
 */
#include "nembrel/nembrel_logger.h"

#include <QtCore/QCoreApplication>

#include <map>
#include <memory>
#include <mutex>

namespace {

// Qt categories keep the pointer to their name: each is made once and lives with the process.
const QLoggingCategory* categoryNamed(const QByteArray& name) {
  static std::mutex mutex;
  static std::map<QByteArray, std::pair<std::unique_ptr<QByteArray>, std::unique_ptr<QLoggingCategory>>> categories;
  // Guards lookup and creation together, so two threads asking for the same name cannot both
  // create it.
  std::lock_guard lock(mutex);
  auto& entry = categories[name];
  if (!entry.second) {
    entry.first = std::make_unique<QByteArray>(name);
    entry.second = std::make_unique<QLoggingCategory>(entry.first->constData(), QtWarningMsg);
  }
  return entry.second.get();
}

}  // namespace

QString NembrelLogger::defaultSubsystem() {
  const QString domain = QCoreApplication::organizationDomain();
  const QString name = QCoreApplication::applicationName();
  // Both values are read when a logger is constructed, so the application has to set them earlier;
  // a logger keeps the name it started with.
  if (!domain.isEmpty() && !name.isEmpty()) return domain + QLatin1Char('.') + name.toLower();
  return QStringLiteral("com.vomri.Nembrel");
}

// category_ is declared before qt_ and so is initialised first; the full name depends on that
// order.
NembrelLogger::NembrelLogger(const QString& word, const QString& subsystem)
    : category_(QStringLiteral("nembrel.") + word), qt_(categoryNamed((subsystem + QLatin1Char('.') + category_).toUtf8())) {}

void NembrelLogger::debug(const QString& message) const {
  // Without noquote, QDebug would put the text in quotes and escape it.
  if (qt_->isDebugEnabled()) QMessageLogger(nullptr, 0, nullptr, qt_->categoryName()).debug().noquote() << message;
}

void NembrelLogger::info(const QString& message) const {
  if (qt_->isInfoEnabled()) QMessageLogger(nullptr, 0, nullptr, qt_->categoryName()).info().noquote() << message;
}

void NembrelLogger::notice(const QString& message) const { info(message); }

void NembrelLogger::warning(const QString& message) const {
  if (qt_->isWarningEnabled()) QMessageLogger(nullptr, 0, nullptr, qt_->categoryName()).warning().noquote() << message;
}

void NembrelLogger::error(const QString& message, const std::optional<QString>& errorSummary) const {
  if (qt_->isCriticalEnabled())
    QMessageLogger(nullptr, 0, nullptr, qt_->categoryName()).critical().noquote()
        << message + QLatin1Char(' ') + errorSummary.value_or(QString());
}

QString durationText(std::chrono::nanoseconds duration) {
  return QString::number(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + QLatin1Char('s');
}
