/*
 * Reads, writes and deletes admin codes as QtKeychain jobs, a fresh one for each call. A method
 * builds its job with makeJob, connects the finished signal if there is an answer to pass on, and
 * starts the job last, so the handler is in place before any result can arrive.
 */
#include "receiver/receiver_admin_keyring.h"

#include <QtCore/QLoggingCategory>

#include <qt6keychain/keychain.h>

namespace {

Q_LOGGING_CATEGORY(keyringLog, "tolvane.receiver.keyring")

template <class Job>
Job* makeJob(const QString& service, const std::string& account) {
  auto* job = new Job(service);  // deletes itself once finished
  job->setAutoDelete(true);
  // Turns off QtKeychain's plain-text storage, so a missing keyring shows up as a job error
  // instead.
  job->setInsecureFallback(false);
  job->setKey(QString::fromStdString(account));
  return job;
}

}  // namespace

QelReceiverAdminKeyring::QelReceiverAdminKeyring(QString service) : service_(std::move(service)) {}

void QelReceiverAdminKeyring::code(const std::string& account, Found done) {
  auto* job = makeJob<QKeychain::ReadPasswordJob>(service_, account);
  // The handler captures the callback and not this object, so the answer still arrives if the
  // store is destroyed first.
  QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job* finished) {
    std::optional<std::string> found;
    if (finished->error() == QKeychain::NoError) {
      // The cast holds because the signal passes the very job created above.
      const QString text = static_cast<QKeychain::ReadPasswordJob*>(finished)->textData();
      if (!text.isEmpty()) found = text.toStdString();
    } else if (finished->error() != QKeychain::EntryNotFound) {
      // A missing entry is the ordinary answer for a box without a code, so only other errors are
      // logged.
      qCInfo(keyringLog) << "reading an admin code failed:" << finished->errorString();
    }
    if (done) done(std::move(found));
  });
  job->start();
}

void QelReceiverAdminKeyring::saveCode(const std::string& code, const std::string& account,
                                       const std::optional<std::string>&, Kept done) {
  // Writing replaces an earlier item of the account. The keyring labels the item itself.
  auto* job = makeJob<QKeychain::WritePasswordJob>(service_, account);
  job->setTextData(QString::fromStdString(code));
  QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job* finished) {
    const bool kept = finished->error() == QKeychain::NoError;
    if (!kept) qCInfo(keyringLog) << "keeping an admin code failed:" << finished->errorString();
    if (done) done(kept);
  });
  job->start();
}

void QelReceiverAdminKeyring::deleteCode(const std::string& account) {
  makeJob<QKeychain::DeletePasswordJob>(service_, account)->start();
}
