#pragma once
// The account model's check-in through the real service client: sends this device's description,
// reads the service's status from the answer and keeps it as the snapshot the next launch starts
// from ("Tolvane.serviceSnapshot"). A check-in that fails in any way ends without a status.
//
// An answer that arrives after the account changed (a sign-in or sign-out began while the check-in
// ran) is dropped: it speaks of a session that is no longer the one in use.
//
// Main thread only.

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

#include "nembrel/check_in_records.h"
#include "nembrel/nembrel_client.h"
#include "nembrel/nembrel_service.h"

class QelSettings;

class QelNembrelClientService final : public QelNembrelService {
 public:
  struct Storage {
    QString snapshotKey;
    QString suppressAccountRestoreKey;
    static Storage forProduct(const QString& product) {
      return {product + QStringLiteral(".serviceSnapshot"), product + QStringLiteral(".suppressAccountRestore")};
    }
  };

  QelNembrelClientService(NembrelClient client, std::function<DeviceDescription()> device, QelSettings& settings,
                          Storage storage);
  ~QelNembrelClientService() override;

  void checkIn(Completion done) override;

  // The stored snapshot as this client may use it: nothing for another app or channel, a
  // re-evaluated status flagged provisional for another version.
  std::optional<ServiceSnapshot::Restored> restoredStatus() const;
  // Every answer of a check-in that is running now will be dropped.
  void accountChanged() { ++accountGeneration_; }

  const NembrelClient& client() const { return client_; }

 private:
  NembrelClient client_;
  std::function<DeviceDescription()> device_;
  std::optional<DeviceDescription> deviceCache_;
  QelSettings& settings_;
  Storage storage_;
  std::shared_ptr<NembrelCancellation> running_;
  int accountGeneration_ = 0;
};
