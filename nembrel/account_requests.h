#pragma once
// The account model's requests to the maker's service besides signing in and checking in: the ways
// out (sign-out, account deletion) and the diagnostics upload. A sign-out forgets the account at
// once and tells the service in the background; a deletion waits for the service's answer.
//
// A part of AccountModel; main thread only.

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "nembrel/diagnostics_upload.h"
#include "nembrel/nembrel_client.h"

class AccountModel;

class AccountRequests {
 public:
  explicit AccountRequests(AccountModel& model) : model_(model) {}
  AccountRequests(const AccountRequests&) = delete;
  AccountRequests& operator=(const AccountRequests&) = delete;

  // The sign-out requests still under way.
  std::size_t signOutRequestCount() const { return signOutRequests_.size(); }

  void signOut();
  // Cancels the sign-out requests still under way.
  void cancelSignOuts();
  void deleteAccount(std::function<void()> done);
  bool isCurrentSession(const QString& token) const;
  void sendDiagnostics(const QString& archive, const QString& description, const QString& email,
                       const std::optional<QString>& category, std::function<void(NembrelDiagnostics::Result)> done);

 private:
  void startSignOutRequest(const QString& token);

  AccountModel& model_;
  std::map<std::uint64_t, std::shared_ptr<NembrelCancellation>> signOutRequests_;
  std::uint64_t nextSignOutKey_ = 0;
};
