#pragma once
// Small secrets in the system keyring: the store interface (QtKeychain over the Secret Service in
// the app, an in-memory fake in tests) and KeychainItem, one item's read, save and delete protocol
// with its log lines. A missing item is never an error; there is no insecure fallback (no keyring:
// the calls fail).
//
// The store's plain calls are synchronous on the caller's thread: the system's runs its job to its
// end, for as long as the keyring takes (an unlock dialog nobody answers: for ever). Its "later"
// calls return at once and answer through the main thread's event loop, or never.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// A failed keyring call; `status` is the store's error code (QKeychain::Error for the system store).
struct KeychainFailure {
  int status = 0;
  QString safeDescription() const { return QStringLiteral("Keychain OSStatus=%1").arg(status); }
  QString errorDescription() const;
  bool operator==(const KeychainFailure&) const = default;
};

class KeyringStore {
 public:
  enum class Status { ok, notFound, failed };
  struct Result {
    Status status = Status::ok;
    int code = 0;        // the store's error code when failed
    QByteArray data{};   // read only
  };

  using Done = std::function<void(Result)>;

  virtual ~KeyringStore() = default;
  virtual Result read(const QString& service, const QString& account) = 0;
  virtual Result write(const QString& service, const QString& account, const QByteArray& data) = 0;
  virtual Result remove(const QString& service, const QString& account) = 0;

  // The same calls without waiting: `done` runs on the main thread once the keyring has answered,
  // perhaps never. By default the plain call, answered on the main thread's next turn.
  virtual void readLater(const QString& service, const QString& account, Done done);
  virtual void writeLater(const QString& service, const QString& account, const QByteArray& data, Done done);
  virtual void removeLater(const QString& service, const QString& account, Done done);

  // The system keyring through QtKeychain (Secret Service); never a plain-file fallback.
  static std::shared_ptr<KeyringStore> system();
};

// Keeps items in memory, and can be told to fail: for tests.
class InMemoryKeyringStore final : public KeyringStore {
 public:
  Result read(const QString& service, const QString& account) override;
  Result write(const QString& service, const QString& account, const QByteArray& data) override;
  Result remove(const QString& service, const QString& account) override;

  std::map<std::pair<QString, QString>, QByteArray> items;
  // A non-zero code makes every call of that kind fail with it.
  int failReads = 0;
  int failWrites = 0;
  int failRemoves = 0;

 private:
  std::mutex mutex_;
};

class KeychainItem {
 public:
  KeychainItem(QString service, QString account, QString label, std::shared_ptr<KeyringStore> store)
      : service_(std::move(service)), account_(std::move(account)), label_(std::move(label)), store_(std::move(store)) {}

  const QString& service() const { return service_; }
  const QString& account() const { return account_; }
  const QString& label() const { return label_; }

  // Nothing when there is no item; throws KeychainFailure when the keyring cannot be read.
  std::optional<QByteArray> read() const;
  // Stores the data, or removes the item when given nothing; throws KeychainFailure.
  void save(const std::optional<QByteArray>& data) const;

 private:
  QString service_;
  QString account_;
  QString label_;
  std::shared_ptr<KeyringStore> store_;
};
