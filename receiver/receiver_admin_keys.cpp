/*
 * Pairs keyring jobs with an in-memory store held by shared pointer. A read asks the keyring, and
 * its handler either answers or hands the same callback on to memory. A save clears both places,
 * writes to the keyring, and copies the code to memory only if that write fails. The handlers
 * capture the fallback and the values they need, not this object, so a pending job can finish
 * after the object is gone.
 */
#include "receiver/receiver_admin_keys.h"

#include <QtCore/QLoggingCategory>

#include <qt6keychain/keychain.h>

namespace {

// With warnings as the threshold, the qCInfo lines below stay silent unless a logging rule enables
// this category.
Q_LOGGING_CATEGORY(keyringLog, "Tolvane.receiver.keyring", QtWarningMsg)

template <class Job>
Job* makeJob(const QString& service, const std::string& account) {
  auto* job = new Job(service);  // deletes itself once finished
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(QString::fromStdString(account));
  return job;
}

}  // namespace

QelReceiverAdminKeys::QelReceiverAdminKeys(QString service, std::shared_ptr<QelReceiverAdminMemoryKeys> fallback)
    : service_(std::move(service)), fallback_(std::move(fallback)) {}

std::shared_ptr<QelReceiverAdminMemoryKeys> QelReceiverAdminKeys::processFallback() {
  // Made on the first call and shared afterwards, which lets one store object find a code that
  // another could not put in the keyring.
  static const auto fallback = std::make_shared<QelReceiverAdminMemoryKeys>();
  return fallback;
}

void QelReceiverAdminKeys::code(const std::string& account, Found done) {
  auto* job = makeJob<QKeychain::ReadPasswordJob>(service_, account);
  QObject::connect(job, &QKeychain::Job::finished,
                   [fallback = fallback_, account, done = std::move(done)](QKeychain::Job* finished) {
                     if (finished->error() == QKeychain::NoError) {
                       const QString text = static_cast<QKeychain::ReadPasswordJob*>(finished)->textData();
                       if (!text.isEmpty()) {
                         if (done) done(text.toStdString());
                         // Leaving here keeps the callback from being called a second time by the
                         // fallback.
                         return;
                       }
                     } else if (finished->error() != QKeychain::EntryNotFound) {
                       qCInfo(keyringLog) << "reading an admin code failed:" << finished->errorString();
                     }
                     // A missing item, an empty one and a failed read all end here; the memory
                     // store then calls `done`, with nothing if it has no code either.
                     fallback->code(account, done);
                   });
  job->start();
}

void QelReceiverAdminKeys::saveCode(const std::string& code, const std::string& account,
                                       const std::optional<std::string>& name, Kept done) {
  // The earlier code goes first, from both places, so an account never has a code in each.
  deleteCode(account);
  // The keyring labels the item itself.
  auto* job = makeJob<QKeychain::WritePasswordJob>(service_, account);
  job->setTextData(QString::fromStdString(code));
  QObject::connect(job, &QKeychain::Job::finished,
                   [fallback = fallback_, code, account, name, done = std::move(done)](QKeychain::Job* finished) {
                     const bool kept = finished->error() == QKeychain::NoError;
                     if (!kept) {
                       qCInfo(keyringLog) << "keeping an admin code failed:" << finished->errorString();
                       // No callback goes along, because `done` reports the keyring's result
                       // below: a code held only in memory still answers false.
                       fallback->saveCode(code, account, name, nullptr);
                     }
                     if (done) done(kept);
                   });
  job->start();
}

void QelReceiverAdminKeys::deleteCode(const std::string& account) {
  makeJob<QKeychain::DeletePasswordJob>(service_, account)->start();
  fallback_->deleteCode(account);
}
