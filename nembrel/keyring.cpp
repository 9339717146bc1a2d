#include "nembrel/keyring.h"

#include <QtCore/QEventLoop>
#include <qt6keychain/keychain.h>

#include "nembrel/nembrel_logger.h"

namespace {

const NembrelLogger& keychainLogger() {
  static const NembrelLogger logger(QStringLiteral("keychain"));
  return logger;
}

// Runs one QtKeychain job to its end on this thread.
KeyringStore::Result runJob(QKeychain::Job& job) {
  job.setAutoDelete(false);
  job.setInsecureFallback(false);
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  loop.exec();
  switch (job.error()) {
    case QKeychain::NoError: return {KeyringStore::Status::ok, 0, {}};
    case QKeychain::EntryNotFound: return {KeyringStore::Status::notFound, int(QKeychain::EntryNotFound), {}};
    default: return {KeyringStore::Status::failed, int(job.error()), {}};
  }
}

class SystemKeyringStore final : public KeyringStore {
 public:
  Result read(const QString& service, const QString& account) override {
    QKeychain::ReadPasswordJob job(service);
    job.setKey(account);
    Result result = runJob(job);
    if (result.status == Status::ok) result.data = job.binaryData();
    return result;
  }
  Result write(const QString& service, const QString& account, const QByteArray& data) override {
    QKeychain::WritePasswordJob job(service);
    job.setKey(account);
    job.setBinaryData(data);
    return runJob(job);
  }
  Result remove(const QString& service, const QString& account) override {
    QKeychain::DeletePasswordJob job(service);
    job.setKey(account);
    return runJob(job);
  }
};

}  // namespace

QString KeychainFailure::errorDescription() const {
  QString message;
  switch (status) {
    case QKeychain::CouldNotDeleteEntry: message = QStringLiteral("could not delete the entry"); break;
    case QKeychain::AccessDeniedByUser: message = QStringLiteral("access denied by the user"); break;
    case QKeychain::AccessDenied: message = QStringLiteral("access denied"); break;
    case QKeychain::NoBackendAvailable: message = QStringLiteral("no keyring available"); break;
    case QKeychain::NotImplemented: message = QStringLiteral("not implemented"); break;
    default: message = QStringLiteral("unknown error");
  }
  return QStringLiteral("Keychain: %1 (%2)").arg(message).arg(status);
}

std::shared_ptr<KeyringStore> KeyringStore::system() {
  static const auto store = std::make_shared<SystemKeyringStore>();
  return store;
}

KeyringStore::Result InMemoryKeyringStore::read(const QString& service, const QString& account) {
  std::lock_guard lock(mutex_);
  if (failReads) return {Status::failed, failReads, {}};
  const auto it = items.find({service, account});
  if (it == items.end()) return {Status::notFound, 1, {}};
  return {Status::ok, 0, it->second};
}

KeyringStore::Result InMemoryKeyringStore::write(const QString& service, const QString& account, const QByteArray& data) {
  std::lock_guard lock(mutex_);
  if (failWrites) return {Status::failed, failWrites, {}};
  items[{service, account}] = data;
  return {};
}

KeyringStore::Result InMemoryKeyringStore::remove(const QString& service, const QString& account) {
  std::lock_guard lock(mutex_);
  if (failRemoves) return {Status::failed, failRemoves, {}};
  if (!items.erase({service, account})) return {Status::notFound, 1, {}};
  return {};
}

std::optional<QByteArray> KeychainItem::read() const {
  const auto result = store_->read(service_, account_);
  switch (result.status) {
    case KeyringStore::Status::notFound:
      keychainLogger().debug(QStringLiteral("No %1 in the keyring").arg(account_));
      return std::nullopt;
    case KeyringStore::Status::failed: {
      const KeychainFailure failure{result.code};
      keychainLogger().error(QStringLiteral("Reading %1 from the keyring failed").arg(account_), failure.safeDescription());
      throw failure;
    }
    case KeyringStore::Status::ok: break;
  }
  keychainLogger().debug(QStringLiteral("Read %1 from the keyring").arg(account_));
  return result.data;
}

void KeychainItem::save(const std::optional<QByteArray>& data) const {
  if (!data) {
    const auto result = store_->remove(service_, account_);
    if (result.status == KeyringStore::Status::failed) {
      const KeychainFailure failure{result.code};
      keychainLogger().error(QStringLiteral("Deleting %1 from the keyring failed").arg(account_), failure.safeDescription());
      throw failure;
    }
    if (result.status == KeyringStore::Status::ok)
      keychainLogger().debug(QStringLiteral("Removed %1 from the keyring").arg(account_));
    return;
  }
  const auto result = store_->write(service_, account_, *data);
  if (result.status != KeyringStore::Status::ok) {
    const KeychainFailure failure{result.code};
    keychainLogger().error(QStringLiteral("Writing %1 to the keyring failed").arg(account_), failure.safeDescription());
    throw failure;
  }
  keychainLogger().debug(QStringLiteral("Saved %1 in the keyring").arg(account_));
}
