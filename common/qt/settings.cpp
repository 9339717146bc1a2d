#include "common/qt/settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSettings>

#include <cerrno>
#include <string>
#include <vector>

namespace settings_detail {

Q_LOGGING_CATEGORY(settingsLog, "Tolvane.settings", QtWarningMsg)

// Whether the stored value already says what `wanted` says. QSettings files keep text, so a bool
// or number written earlier may come back as a string; it counts as equal when it converts back
// to the same value.
bool sameValue(const QVariant& stored, const QVariant& wanted) {
  if (!stored.isValid()) return false;
  if (stored == wanted) return true;
  if (stored.metaType() == wanted.metaType()) return false;
  QVariant converted = stored;
  return converted.convert(wanted.metaType()) && converted == wanted;
}

std::optional<QVariant> converted(QVariant v, QMetaType type) {
  if (!v.isValid() || !v.convert(type)) return std::nullopt;
  return v;
}

// The settings hold poll addresses that carry the user's position, so the file is the user's
// alone: created 0600 before QSettings first writes it (its atomic save keeps the mode of the file
// it replaces), tightened to 0600 when an earlier run left it wider, and folders made on its way
// are 0700 (the umask may make them tighter still). Folders that exist are the user's choice.
void keepPrivate(const QString& fileName) {
  const std::string file = QFile::encodeName(fileName).toStdString();
  if (file.empty()) return;
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0) {
    if ((info.st_mode & 0077) != 0 && S_ISREG(info.st_mode) && ::chmod(file.c_str(), 0600) != 0)
      qCWarning(settingsLog) << "could not make the settings file private" << fileName;
    return;
  }
  // The missing folders, innermost first.
  std::vector<std::string> missing;
  for (size_t slash = file.rfind('/'); slash != std::string::npos && slash > 0;
       slash = file.rfind('/', slash - 1)) {
    std::string folder = file.substr(0, slash);
    if (::stat(folder.c_str(), &info) == 0) break;
    missing.push_back(std::move(folder));
  }
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder)
    if (::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) break;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    ::close(fd);
  } else if (errno != EEXIST) {
    qCWarning(settingsLog) << "could not create the settings file" << fileName;
  }
}

// An exclusive flock on a file beside the settings file, held while the object lives. The kernel
// drops it when its holder exits, even after a crash, so no stale lock is ever left to judge.
class UpdateLock {
 public:
  explicit UpdateLock(const QString& settingsFile) {
    const QByteArray path = QFile::encodeName(settingsFile + QStringLiteral(".update-lock"));
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) {
      int locked;
      do locked = ::flock(fd_, LOCK_EX);
      while (locked != 0 && errno == EINTR);
      if (locked == 0) return;
      ::close(fd_);
      fd_ = -1;
    }
    qCWarning(settingsLog) << "could not lock the settings file for an update" << settingsFile;
  }
  ~UpdateLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  UpdateLock(const UpdateLock&) = delete;
  UpdateLock& operator=(const UpdateLock&) = delete;

 private:
  int fd_ = -1;
};

void flush(QSettings& settings) {
  settings.sync();
  if (settings.status() != QSettings::NoError)
    qCWarning(settingsLog) << "could not write the settings file" << settings.fileName();
}

}  // namespace settings_detail

QelSettings::QelSettings(QObject* parent) : QObject(parent), reader(open()) {
  settings_detail::keepPrivate(reader->fileName());
}

QelSettings::QelSettings(const QString& path, QObject* parent)
    : QObject(parent), filePath(path), reader(open()) {
  settings_detail::keepPrivate(reader->fileName());
}

QelSettings::~QelSettings() = default;

QelSettings& QelSettings::shared() {
  // Deliberately never destroyed: readers on other threads may still use it while the process ends.
  static QelSettings* const instance = new QelSettings();
  return *instance;
}

std::unique_ptr<QSettings> QelSettings::open() const {
  if (filePath) return std::make_unique<QSettings>(*filePath, QSettings::IniFormat);
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                     QStringLiteral("Vomri"), QStringLiteral("Tolvane"));
}

bool QelSettings::store(QSettings& settings, const QString& key, const QVariant& value) {
  if (!value.isValid()) {
    if (!settings.contains(key)) return false;
    settings.remove(key);
    return true;
  }
  if (settings_detail::sameValue(settings.value(key), value)) return false;
  settings.setValue(key, value);
  return true;
}

void QelSettings::registerDefaults(const Defaults& defaults) {
  std::vector<QString> written;
  {
    std::lock_guard lock(mutex);
    const auto settings = open();
    settings_detail::keepPrivate(settings->fileName());
    for (const auto& [key, value] : defaults) {
      if (!value.isValid() || settings->contains(key)) continue;
      settings->setValue(key, value);
      written.push_back(key);
    }
    if (!written.empty()) settings_detail::flush(*settings);
  }
  for (const auto& key : written) Q_EMIT valueChanged(key);
}

bool QelSettings::contains(const QString& key) const {
  std::lock_guard lock(mutex);
  return reader->contains(key);
}

QVariant QelSettings::value(const QString& key) const {
  std::lock_guard lock(mutex);
  return reader->value(key);
}

bool QelSettings::boolValue(const QString& key, bool fallback) const {
  const auto v = settings_detail::converted(value(key), QMetaType::fromType<bool>());
  return v ? v->toBool() : fallback;
}

int64_t QelSettings::intValue(const QString& key, int64_t fallback) const {
  const auto v = settings_detail::converted(value(key), QMetaType::fromType<qlonglong>());
  return v ? int64_t(v->toLongLong()) : fallback;
}

double QelSettings::doubleValue(const QString& key, double fallback) const {
  const auto v = settings_detail::converted(value(key), QMetaType::fromType<double>());
  return v ? v->toDouble() : fallback;
}

std::optional<QString> QelSettings::string(const QString& key) const {
  const auto v = settings_detail::converted(value(key), QMetaType::fromType<QString>());
  if (!v) return std::nullopt;
  return v->toString();
}

std::optional<std::string> QelSettings::utf8String(const QString& key) const {
  const auto text = string(key);
  if (!text) return std::nullopt;
  return text->toStdString();
}

std::optional<QByteArray> QelSettings::bytes(const QString& key) const {
  const auto v = settings_detail::converted(value(key), QMetaType::fromType<QByteArray>());
  if (!v) return std::nullopt;
  return v->toByteArray();
}

void QelSettings::setValue(const QString& key, const QVariant& value) {
  bool changed = false;
  {
    std::lock_guard lock(mutex);
    const auto settings = open();
    settings_detail::keepPrivate(settings->fileName());
    changed = store(*settings, key, value);
    if (changed) settings_detail::flush(*settings);
  }
  if (changed) Q_EMIT valueChanged(key);
}

void QelSettings::setUtf8String(const QString& key, std::string_view value) {
  setValue(key, QVariant(QString::fromUtf8(value.data(), qsizetype(value.size()))));
}

void QelSettings::remove(const QString& key) { setValue(key, QVariant()); }

void QelSettings::update(const QString& key, const Rewrite& rewrite) {
  bool changed = false;
  {
    std::lock_guard lock(mutex);
    const QVariant seen = reader->value(key);
    const auto settings = open();
    settings_detail::keepPrivate(settings->fileName());
    // QSettings locks the file only while it saves; this lock spans reading the value and
    // writing it back.
    const settings_detail::UpdateLock updating(settings->fileName());
    // Takes in what other processes wrote since this one last read the file.
    settings->sync();
    const QVariant current = settings->value(key);
    if (const std::optional<QVariant> wanted = rewrite(seen, current)) {
      if (store(*settings, key, *wanted)) settings_detail::flush(*settings);
    }
    const QVariant now = settings->value(key);
    changed = seen.isValid() != now.isValid() || (now.isValid() && !settings_detail::sameValue(seen, now));
  }
  if (changed) Q_EMIT valueChanged(key);
}
