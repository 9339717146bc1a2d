#pragma once
// Admin codes in the system keyring (the Secret Service, through QtKeychain): one item per
// account under the application's service name. Nothing is ever written to disk in plain text:
// when the keyring refuses a code, the code is kept in process memory (the fallback) until the
// process ends, so a box this computer has just claimed stays managed for the rest of the run, and
// the save answers false so the user can be told that the code will not outlive the run. Reads
// ask the keyring first and then the fallback. Answers arrive on the main thread once the keyring
// has replied. Main thread only.

#include <QtCore/QString>

#include <memory>

#include "receiver/receiver_admin_key_store.h"

class QelReceiverAdminKeys final : public QelReceiverAdminKeyStore {
 public:
  static constexpr const char* kService = "org.vomri.tolvane.receiver-admin-code";

  // Every keyring store of the process shares one fallback unless it is given its own.
  explicit QelReceiverAdminKeys(QString service = QString::fromLatin1(kService),
                                   std::shared_ptr<QelReceiverAdminMemoryKeys> fallback = processFallback());

  void code(const std::string& account, Found done) override;
  void saveCode(const std::string& code, const std::string& account, const std::optional<std::string>& name,
                Kept done) override;
  void deleteCode(const std::string& account) override;

  static std::shared_ptr<QelReceiverAdminMemoryKeys> processFallback();

 private:
  QString service_;
  std::shared_ptr<QelReceiverAdminMemoryKeys> fallback_;
};
