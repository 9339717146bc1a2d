/*
 * Carries keyring calls between QtKeychain jobs and the store's plain Result values. The system
 * store either runs a job inside a nested event loop and returns its result, or starts a heap job
 * that reports through a callback and then deletes itself. The in-memory store implements just the
 * waiting calls and gets its "later" ones from the base class, which makes the plain call at once
 * and posts the answer to the main thread. KeychainItem sits on top of either store and turns a
 * Result into data, nothing or a thrown KeychainFailure, with a log line for nearly every outcome.
 */
#include "nembrel/keyring.h"

#include <QtCore/QEventLoop>
#include <qt6keychain/keychain.h>

#include "common/qt/main_queue.h"
#include "nembrel/nembrel_logger.h"

namespace {

const NembrelLogger& keychainLogger() {
  static const NembrelLogger logger(QStringLiteral("keychain"));
  return logger;
}

// A missing entry gets its own status so that callers can tell it from a refusal. Every other
// error becomes "failed" and keeps its QKeychain number, which KeychainFailure later turns into
// words.
KeyringStore::Result resultOf(const QKeychain::Job& job) {
  switch (job.error()) {
    case QKeychain::NoError: return {KeyringStore::Status::ok, 0, {}};
    case QKeychain::EntryNotFound: return {KeyringStore::Status::notFound, int(QKeychain::EntryNotFound), {}};
    default: return {KeyringStore::Status::failed, int(job.error()), {}};
  }
}

// Runs one QtKeychain job to its end on this thread.
KeyringStore::Result runJob(QKeychain::Job& job) {
  // The job is a local variable of the caller, so it must not delete itself when it finishes.
  job.setAutoDelete(false);
  job.setInsecureFallback(false);
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  // This blocks the caller but not the thread's events: timers and slots of the same thread can
  // run before the call returns, so state the caller relies on may have changed by then.
  loop.exec();
  return resultOf(job);
}

// Starts one QtKeychain job that answers `done` when it finishes and then deletes itself. A job
// that never finishes is never deleted: the keyring may still call into it.
template <class Job>
Job* startJob(Job* job, const QString& account, KeyringStore::Done done,
              std::function<void(const Job&, KeyringStore::Result&)> take = {}) {
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(account);
  // The job is also the connection's context, so the captured callbacks live as long as the job
  // does.
  QObject::connect(job, &QKeychain::Job::finished, job,
                   [done = std::move(done), take = std::move(take)](QKeychain::Job* finished) {
                     KeyringStore::Result result = resultOf(*finished);
                     // `take` copies what it needs out of the job before `done` runs, because the
                     // job goes away after this handler. The downcast holds because the connection
                     // is made on this very Job.
                     if (take && result.status == KeyringStore::Status::ok) take(*static_cast<Job*>(finished), result);
                     if (done) done(std::move(result));
                   });
  // Starting comes last: the key, the flags and, for a write, the data have to be in place by now.
  job->start();
  return job;
}

class SystemKeyringStore final : public KeyringStore {
 public:
  Result read(const QString& service, const QString& account) override {
    QKeychain::ReadPasswordJob job(service);
    job.setKey(account);
    Result result = runJob(job);
    // The data is taken while the job still exists, and only on success, so a failed or missing
    // read carries an empty array.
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

  void readLater(const QString& service, const QString& account, Done done) override {
    // The template argument is spelled out because it cannot be deduced from a lambda passed as a
    // std::function.
    startJob<QKeychain::ReadPasswordJob>(new QKeychain::ReadPasswordJob(service), account, std::move(done),
                                         [](const QKeychain::ReadPasswordJob& job, Result& result) {
                                           result.data = job.binaryData();
                                         });
  }
  void writeLater(const QString& service, const QString& account, const QByteArray& data, Done done) override {
    auto* job = new QKeychain::WritePasswordJob(service);
    // The data is set here since startJob() starts the job before it returns.
    job->setBinaryData(data);
    startJob(job, account, std::move(done));
  }
  void removeLater(const QString& service, const QString& account, Done done) override {
    startJob(new QKeychain::DeletePasswordJob(service), account, std::move(done));
  }
};

void answerOnMain(KeyringStore::Result result, KeyringStore::Done done) {
  // By now the keyring call is over, and just its answer is deferred. Without a callback the
  // result is dropped.
  if (done) qelPostToMain([result = std::move(result), done = std::move(done)] { done(result); });
}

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
  // The number stays in the text, so an unlisted code can still be told apart: 99 gives "Keychain:
  // unknown error (99)".
  return QStringLiteral("Keychain: %1 (%2)").arg(message).arg(status);
}

void KeyringStore::readLater(const QString& service, const QString& account, Done done) {
  answerOnMain(read(service, account), std::move(done));
}

void KeyringStore::writeLater(const QString& service, const QString& account, const QByteArray& data, Done done) {
  answerOnMain(write(service, account, data), std::move(done));
}

void KeyringStore::removeLater(const QString& service, const QString& account, Done done) {
  answerOnMain(remove(service, account), std::move(done));
}

std::shared_ptr<KeyringStore> KeyringStore::system() {
  // Made on the first call and shared by all callers until the process ends.
  static const auto store = std::make_shared<SystemKeyringStore>();
  return store;
}

KeyringStore::Result InMemoryKeyringStore::read(const QString& service, const QString& account) {
  std::lock_guard lock(mutex_);
  // The forced failure is checked before the lookup, so it wins even when the item does not exist.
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
  // erase() returns how many items it removed, so zero means there was nothing under this service
  // and account.
  if (!items.erase({service, account})) return {Status::notFound, 1, {}};
  return {};
}

// An item holding zero bytes comes back as an empty array, which is not the same as no item.
std::optional<QByteArray> KeychainItem::read() const {
  const auto result = store_->read(service_, account_);
  switch (result.status) {
    case KeyringStore::Status::notFound:
      keychainLogger().debug(QStringLiteral("No %1 in the keyring").arg(account_));
      return std::nullopt;
    case KeyringStore::Status::failed: {
      const KeychainFailure failure{result.code};
      // The log gets the account name and the error code, never the stored data.
      keychainLogger().error(QStringLiteral("Reading %1 from the keyring failed").arg(account_), failure.safeDescription());
      throw failure;
    }
    case KeyringStore::Status::ok: break;
  }
  keychainLogger().debug(QStringLiteral("Read %1 from the keyring").arg(account_));
  return result.data;
}

void KeychainItem::save(const std::optional<QByteArray>& data) const {
  // Removing an item that is not there counts as done, without a log line, so saving nothing twice
  // in a row does not throw.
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
  // Unlike the removal above, a write accepts no status but ok.
  if (result.status != KeyringStore::Status::ok) {
    const KeychainFailure failure{result.code};
    keychainLogger().error(QStringLiteral("Writing %1 to the keyring failed").arg(account_), failure.safeDescription());
    throw failure;
  }
  keychainLogger().debug(QStringLiteral("Saved %1 in the keyring").arg(account_));
}
