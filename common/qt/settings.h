#pragma once
// The user's settings: the application's own QSettings file (organisation "Vomri", application
// "Tolvane"), under keys named as the system names them ("networkConfigs", "keepHistoryDays", ...).
// Never store a secret here; secrets belong in the system keyring.
//
// Every operation may be called from any thread, under this wrapper's lock, so a read-modify-write
// such as registerDefaults() is atomic for everyone going through one wrapper. Reads go through
// one long-lived QSettings that never writes (a writing QSettings posts events to itself and
// flushes on its own thread, outside any lock of ours); each write opens a short-lived QSettings
// that flushes to the file before the lock is released. Both share Qt's in-process copy of the
// file, so a read sees every write made before it. Another process's writes are seen once this
// process writes: QSettings merges key by key, so a write changes only its own key in the file.

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QSettings;

class QelSettings : public QObject {
  Q_OBJECT

 public:
  // Keys with the values to write when they are absent, in the order they are written.
  using Defaults = std::vector<std::pair<QString, QVariant>>;

  // The application's settings in the user's configuration folder ($XDG_CONFIG_HOME/Vomri/Tolvane.conf).
  explicit QelSettings(QObject* parent = nullptr);
  // Settings kept in the INI file at filePath (tests, tools).
  explicit QelSettings(const QString& filePath, QObject* parent = nullptr);
  ~QelSettings() override;

  // The process's one instance over the application's settings, made on first use, never destroyed.
  static QelSettings& shared();

  // Writes each value whose key holds nothing at all; a key holding any value (false, 0, text of
  // another type) is left alone.
  void registerDefaults(const Defaults& defaults);

  bool contains(const QString& key) const;
  // The stored value, or an invalid QVariant when the key is absent.
  QVariant value(const QString& key) const;

  // Typed reads. A key that is absent, or whose value does not convert, gives the fallback.
  bool boolValue(const QString& key, bool fallback = false) const;
  int64_t intValue(const QString& key, int64_t fallback = 0) const;
  double doubleValue(const QString& key, double fallback = 0) const;
  // Absent keys give nothing.
  std::optional<QString> string(const QString& key) const;
  std::optional<std::string> utf8String(const QString& key) const;
  std::optional<QByteArray> bytes(const QString& key) const;

  // Writes the value; an invalid QVariant removes the key. valueChanged is emitted only when the
  // stored value really changes (a value read back from the file as text counts as equal to the
  // same value written as a bool or number).
  void setValue(const QString& key, const QVariant& value);
  void setBool(const QString& key, bool value) { setValue(key, QVariant(value)); }
  void setInt(const QString& key, int64_t value) { setValue(key, QVariant(qint64(value))); }
  void setDouble(const QString& key, double value) { setValue(key, QVariant(value)); }
  void setString(const QString& key, const QString& value) { setValue(key, QVariant(value)); }
  void setUtf8String(const QString& key, std::string_view value);
  void setBytes(const QString& key, const QByteArray& value) { setValue(key, QVariant(value)); }
  void remove(const QString& key);

  // Rewrites a value that other processes may change too (the source list): `rewrite` gets the
  // value as this process last read it and the value in the file now, and gives the value to
  // store, or nothing to leave it. Other processes' updates wait on a lock beside the settings
  // file ("Tolvane.conf.update-lock") meanwhile, so neither drops what the other wrote.
  // valueChanged is emitted when the value differs from what this process had read.
  using Rewrite = std::function<std::optional<QVariant>(const QVariant& seen, const QVariant& current)>;
  void update(const QString& key, const Rewrite& rewrite);

 Q_SIGNALS:
  // A key's value was written with a different value, added or removed through this wrapper.
  // Emitted on the thread that made the change, after the change is stored.
  void valueChanged(const QString& key);

 private:
  std::unique_ptr<QSettings> open() const;
  // Writes under the lock; returns whether the stored value changed.
  bool store(QSettings& settings, const QString& key, const QVariant& value);

  std::optional<QString> filePath;
  mutable std::mutex mutex;
  std::unique_ptr<QSettings> reader;  // guarded by mutex; only ever read from
};
