#pragma once
// Admin codes in the system keyring (the Secret Service, through QtKeychain): one item per
// account under the application's service name. There is no plaintext fallback: when no keyring
// answers, a read finds nothing and a save reports that nothing was kept. Answers arrive on the
// main thread once the keyring has replied. Main thread only.

#include <QtCore/QString>

#include "receiver/receiver_admin_keys.h"

class QelReceiverAdminKeyring final : public QelReceiverAdminKeyStore {
 public:
  static constexpr const char* kService = "org.vomri.tolvane.receiver-admin-code";

  explicit QelReceiverAdminKeyring(QString service = QString::fromLatin1(kService));

  void code(const std::string& account, Found done) override;
  void saveCode(const std::string& code, const std::string& account, const std::optional<std::string>& name,
                Kept done) override;
  void deleteCode(const std::string& account) override;

 private:
  QString service_;
};
