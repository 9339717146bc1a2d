#pragma once
// The account with the maker's service: the one model the application keeps for its whole run.
// It restores the last service snapshot at launch, checks in at launch and on its own schedule,
// keeps the service status, the stored account (none, signed in, or session expired: kept with an
// empty token) and the reachability flag current, and offers Sign in with Apple (native: unavailable
// on Linux; web: the system browser), sign-out, account deletion and the diagnostics upload.
//
// Its parts own their state: what the views read (AccountState), where the account and the
// service snapshot are kept (AccountKeeping), the check-ins (AccountCheckIns), the sign-in flows
// (AccountSignInFlows) and the other requests to the service (AccountRequests). The model keeps the
// interface and the change signals, and the service client, device and clock that every part uses.
//
// Main thread only: construction, every accessor and operation, and every completion. Change
// signals are emitted only when a value really changes. Construction contacts nobody; start()
// begins watching the network and the check-in loop.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "common/clock.h"
#include "nembrel/account_check_in.h"
#include "nembrel/account_keeping.h"
#include "nembrel/account_model_values.h"
#include "nembrel/account_records.h"
#include "nembrel/account_requests.h"
#include "nembrel/account_sign_in.h"
#include "nembrel/account_state.h"
#include "nembrel/account_store.h"
#include "nembrel/apple_sign_in.h"
#include "nembrel/check_in_records.h"
#include "nembrel/diagnostics_upload.h"
#include "nembrel/nembrel_client.h"
#include "nembrel/nembrel_logger.h"
#include "nembrel/service_status.h"

class NetworkConnectivity;
class QelSettings;

class AccountModel : public QObject {
  Q_OBJECT

 public:
  using Duration = std::chrono::nanoseconds;
  using Activity = AccountActivity;
  using LoopState = AccountLoopState;
  using Notice = AccountNotice;
  using Storage = AccountStorageKeys;
  using BoolDone = AccountBoolDone;
  using BrowserResult = AccountBrowserResult;
  using OpenBrowser = AccountOpenBrowser;
  using AuthorizeApple = AccountAuthorizeApple;
  using CredentialState = AccountCredentialState;
  using DiagnosticsDone = std::function<void(NembrelDiagnostics::Result)>;

  // The keyring service of the convenience construction's account store: "<prefix>.account".
  struct KeychainServices {
    QString account;
    static KeychainServices withPrefix(const QString& prefix);
  };

  // How often the sleeping check-in loop looks whether its next check-in is due, so that one that
  // fell due while the computer was suspended happens soon after the resume.
  static constexpr std::chrono::minutes kLoopInterval{1};

  // What the construction may be given; every absent member takes its default.
  struct Options {
    std::optional<DeviceDescription> device;             // default: DeviceIdentity::currentDescription
    std::shared_ptr<NetworkConnectivity> connectivity;   // none: always online
    std::optional<QString> appName;                      // default: defaultAppName()
    CredentialState appleCredentialState;                // default: by the client's channel
    OpenBrowser openBrowser;                             // default: a BrowserSession per call
    AuthorizeApple authorizeApple;                       // default: a NativeAppleSignIn per call
    std::shared_ptr<QelClock> clock;                     // default: the system clock
  };

  AccountModel(NembrelClient client, std::shared_ptr<AccountStore> store, QelSettings& defaults, Storage storage,
               Options options = {}, QObject* parent = nullptr);
  // The convenience construction: its own connectivity, a client over QtNetwork that asks it, and a
  // keyring account store (service keychainServices.account, account "session", label "Account").
  static std::unique_ptr<AccountModel> withConfiguration(const NembrelConfiguration& configuration,
                                                         const ClientIdentity& identity,
                                                         const KeychainServices& keychainServices,
                                                         QelSettings& defaults, Storage storage,
                                                         std::optional<QString> appName = std::nullopt);
  ~AccountModel() override;

  static const NembrelLogger& logger();
  // "Account Storage Failed": the account change could not be saved on this device.
  static Notice storageFailureNotice();
  // The application's display name, else its name, else "this app".
  static QString defaultAppName();

  // --- state views read
  const std::optional<ServiceStatus>& status() const { return state_.status(); }
  bool statusIsProvisional() const { return state_.statusIsProvisional(); }
  const std::optional<StoredAccount>& account() const { return state_.account(); }
  Activity activity() const { return state_.activity(); }
  bool isCheckingIn() const { return state_.isCheckingIn(); }
  bool isOnline() const { return state_.isOnline(); }
  const std::optional<Notice>& notice() const { return state_.notice(); }
  // The notice section clears it when the user dismisses it.
  void dismissNotice() { state_.setNotice(std::nullopt); }

  // An account with a non-empty token.
  bool isSignedIn() const { return state_.isSignedIn(); }
  // An account kept with an empty token.
  bool isSessionExpired() const { return state_.isSessionExpired(); }
  bool isBusy() const { return state_.isBusy(); }
  // A status is known and says this is not a pre-release.
  bool isReleasedVersion() const { return state_.isReleasedVersion(); }
  bool isDirectDistribution() const { return client_.identity.channel.isDirect(); }
  // Whether the service takes diagnostic uploads: true while no status is known.
  bool diagnosticsAvailable() const { return !status() || status()->diagnosticsEnabled; }
  // "Device ID: ...", "Account: ...", "Release: ...".
  QStringList statusLines() const;

  const DeviceDescription& device() const { return device_; }
  // The device as the service is to see it from now on (the installation identity, once the
  // keyring has answered).
  void setDevice(DeviceDescription device) { device_ = std::move(device); }
  const NembrelClient& client() const { return client_; }
  const QString& appName() const { return appName_; }
  const Storage& storage() const { return keeping_.storage(); }

  // --- the parts, for the bookkeeping of the flows (read by tests)
  const AccountState& state() const { return state_; }
  const AccountKeeping& keeping() const { return keeping_; }
  const AccountCheckIns& checkIns() const { return checkIns_; }
  const AccountSignInFlows& signIns() const { return signIns_; }
  const AccountRequests& requests() const { return requests_; }

  // --- the shared mutators
  // Makes `account` the model's and saves it in the store; false when the store refused (the
  // model keeps the new account, shows the storage-failure notice and leaves the flag set).
  bool updateStoredAccount(const std::optional<StoredAccount>& account) {
    return keeping_.updateStoredAccount(account);
  }
  // Writes the service snapshot for this build (nothing when it cannot be encoded).
  void storeServiceSnapshot(const ServiceStatus& status) { keeping_.storeServiceSnapshot(status); }

  // --- check-in and service status
  void start() { checkIns_.start(); }
  void stop();
  // Checks in unless offline, `cancelled`, or the last check-in ended less than `minimumSpacing`
  // ago; joins a running check-in. `done` gets true when a check-in completed and was applied.
  void checkInIfDue(Duration minimumSpacing, BoolDone done = {}, bool cancelled = false) {
    checkIns_.checkInIfDue(minimumSpacing, std::move(done), cancelled);
  }
  void requestCheckIn() { checkInIfDue(Duration::zero()); }
  // The stored account's session ended: kept with an empty token, when it still holds `token`.
  void expireSession(const QString& token) { keeping_.expireSession(token); }
  // Forgets the account when Apple reports its credential revoked.
  void verifyAppleCredential(std::function<void()> done = {}) { checkIns_.verifyAppleCredential(std::move(done)); }
  // A reachability report as the monitor gives it (public so tests can drive it).
  void connectivityChanged(bool online) { checkIns_.connectivityChanged(online); }
  // One look of the sleeping loop: its next turn runs when it is due (the loop's timer calls it).
  void loopPass() { checkIns_.loopPass(); }

  // --- native Sign in with Apple
  // Fills the request and starts an attempt; leaves it untouched while busy or offline.
  void signInWithApple(AppleIDRequest& request) { signIns_.signInWithApple(request); }
  void completeAppleSignIn(const AppleAuthorizationResult& result, std::function<void()> done = {}) {
    signIns_.completeAppleSignIn(result, std::move(done));
  }
  // The whole native flow through authorizeApple (on Linux it ends with the unavailable notice).
  void runNativeAppleSignIn(QWidget* anchor, std::function<void()> done = {}) {
    signIns_.runNativeAppleSignIn(anchor, std::move(done));
  }
  // Stores the account the service signed in (both flows end here).
  void adoptSignedInAccount(const AccountSummary& summary, const QString& token, const QString& appleUserID) {
    signIns_.adoptSignedInAccount(summary, token, appleUserID);
  }

  // --- web Sign in with Apple
  void signInWithAppleOnWeb(QWidget* anchor, std::function<void()> done = {}) {
    signIns_.signInWithAppleOnWeb(anchor, std::move(done));
  }

  // --- sign-out and deletion
  // Forgets the account at once and tells the service in the background when it can.
  void signOut() { requests_.signOut(); }
  void deleteAccount(std::function<void()> done = {}) { requests_.deleteAccount(std::move(done)); }
  bool isCurrentSession(const QString& token) const { return requests_.isCurrentSession(token); }

  // --- diagnostics
  // `archive` is a local ZIP file the caller wrote; `email` may be empty.
  void sendDiagnostics(const QString& archive, const QString& description, const QString& email,
                       const std::optional<QString>& category, DiagnosticsDone done) {
    requests_.sendDiagnostics(archive, description, email, category, std::move(done));
  }

 Q_SIGNALS:
  void statusChanged();  // status or statusIsProvisional
  void isReleasedVersionChanged();
  void accountChanged();
  void activityChanged();
  void isCheckingInChanged();
  void isOnlineChanged();
  void noticeChanged();

 private:
  // The parts reach one another, and the client, device and clock, through the model.
  friend class AccountState;
  friend class AccountKeeping;
  friend class AccountCheckIns;
  friend class AccountSignInFlows;
  friend class AccountRequests;

  void logLaunch() const;

  NembrelClient client_;
  std::shared_ptr<QelClock> clock_;
  QString appName_;
  DeviceDescription device_;
  AccountState state_;
  AccountKeeping keeping_;
  AccountCheckIns checkIns_;
  AccountSignInFlows signIns_;
  AccountRequests requests_;
};

QString toString(AccountModel::Activity activity);

// The first 8 characters of an account identifier (all of a shorter one): what log lines show.
QString shortAccountID(const QString& accountID);
