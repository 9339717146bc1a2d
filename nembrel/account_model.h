#pragma once
// The account with the maker's service: the one model the application keeps for its whole run.
// It restores the last service snapshot at launch, checks in at launch and on its own schedule,
// keeps the service status, the stored account (none, signed in, or session expired: kept with an
// empty token) and the reachability flag current, and offers Sign in with Apple (native: unavailable
// on Linux; web: the system browser), sign-out, account deletion and the diagnostics upload.
//
// Every change of the account goes through updateStoredAccount, which advances sessionGeneration
// whenever the account's identifier or token changes; a flow that waited for the service drops its
// answer when the account changed meanwhile. The suppress-restore flag in the settings is set while
// a change is not yet confirmed by the store: found at launch, the store is cleared instead of read.
//
// Main thread only: construction, every accessor and operation, and every completion. Change
// signals are emitted only when a value really changes. Construction contacts nobody; start()
// begins watching the network and the check-in loop. The loop's sleep is measured on the injected
// clock (one that counts through suspend in the application) and looked at every kLoopInterval.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>

#include "common/clock.h"
#include "nembrel/account_records.h"
#include "nembrel/account_store.h"
#include "nembrel/apple_sign_in.h"
#include "nembrel/check_in_records.h"
#include "nembrel/diagnostics_upload.h"
#include "nembrel/nembrel_client.h"
#include "nembrel/nembrel_logger.h"
#include "nembrel/service_status.h"

class NetworkConnectivity;
class QelSettings;
class QTimer;

class AccountModel : public QObject {
  Q_OBJECT

 public:
  using Duration = std::chrono::nanoseconds;

  enum class Activity { idle, signingIn, deleting };
  enum class LoopState { notStarted, running, finished };

  struct Notice {
    QString title;
    QString text;
    bool operator==(const Notice&) const = default;
  };

  // The two settings keys: "<product>.serviceSnapshot" and "<product>.suppressAccountRestore".
  struct Storage {
    QString snapshotKey;
    QString suppressAccountRestoreKey;
    static Storage forProduct(const QString& productName);
    bool operator==(const Storage&) const = default;
  };

  // The keyring service of the convenience construction's account store: "<prefix>.account".
  struct KeychainServices {
    QString account;
    static KeychainServices withPrefix(const QString& prefix);
  };

  // Completions: each called exactly once, on the main thread (possibly before the call returns).
  using BoolDone = std::function<void(bool)>;
  // The link that came back (as written, unparsed), nothing when the browser session ended without
  // one, or an error.
  using BrowserResult = std::variant<std::optional<QString>, SignInError>;
  using OpenBrowser = std::function<void(const QUrl& url, const QString& callbackScheme, QWidget* anchor,
                                         std::function<void(BrowserResult)> done)>;
  using AuthorizeApple = std::function<void(const AppleIDRequest& request, QWidget* anchor,
                                            std::function<void(AppleAuthorizationResult)> done)>;
  // Nothing when the query failed.
  using CredentialState = std::function<void(const QString& appleUserID,
                                             std::function<void(std::optional<AppleCredentialState>)> done)>;
  using DiagnosticsDone = std::function<void(NembrelDiagnostics::Result)>;

  // How often the sleeping loop looks whether its next check-in is due, so that one that fell due
  // while the computer was suspended happens soon after the resume.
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
  const std::optional<ServiceStatus>& status() const { return status_; }
  bool statusIsProvisional() const { return statusIsProvisional_; }
  const std::optional<StoredAccount>& account() const { return account_; }
  Activity activity() const { return activity_; }
  bool isCheckingIn() const { return isCheckingIn_; }
  bool isOnline() const { return isOnline_; }
  const std::optional<Notice>& notice() const { return notice_; }
  // The notice section clears it when the user dismisses it.
  void dismissNotice() { setNotice(std::nullopt); }

  // An account with a non-empty token.
  bool isSignedIn() const { return account_ && !account_->token.isEmpty(); }
  // An account kept with an empty token.
  bool isSessionExpired() const { return account_ && account_->token.isEmpty(); }
  bool isBusy() const { return activity_ != Activity::idle; }
  // A status is known and says this is not a pre-release.
  bool isReleasedVersion() const { return status_ && status_->isPrerelease == false; }
  bool isDirectDistribution() const { return client_.identity.channel.isDirect(); }
  // Whether the service takes diagnostic uploads: true while no status is known.
  bool diagnosticsAvailable() const { return !status_ || status_->diagnosticsEnabled; }
  // "Device ID: ...", "Account: ...", "Release: ...".
  QStringList statusLines() const;

  const DeviceDescription& device() const { return device_; }
  const NembrelClient& client() const { return client_; }
  const QString& appName() const { return appName_; }
  const Storage& storage() const { return storage_; }

  // --- bookkeeping of the flows (read by tests and the glue)
  std::uint64_t sessionGeneration() const { return sessionGeneration_; }
  const std::optional<QString>& expiredSessionToken() const { return expiredSessionToken_; }
  const std::optional<QString>& checkInToken() const { return checkInToken_; }
  const std::optional<QelClock::TimePoint>& lastCheckInEnded() const { return lastCheckInEnded_; }
  LoopState loopState() const;
  // When the sleeping loop checks in next; nothing while it is not sleeping.
  std::optional<QelClock::TimePoint> nextCheckInDue() const;
  int failuresInARow() const;
  std::size_t signOutRequestCount() const { return signOutRequests_.size(); }
  const std::optional<QString>& pendingNonce() const { return pendingNonce_; }
  const std::optional<QString>& pendingState() const { return pendingState_; }

  // --- the shared mutators
  // Makes `account` the model's and saves it in the store; false when the store refused (the
  // model keeps the new account, shows the storage-failure notice and leaves the flag set).
  bool updateStoredAccount(const std::optional<StoredAccount>& account);
  // Writes the service snapshot for this build (nothing when it cannot be encoded).
  void storeServiceSnapshot(const ServiceStatus& status);

  // --- check-in and service status
  void start();
  void stop();
  // Checks in unless offline, `cancelled`, or the last check-in ended less than `minimumSpacing`
  // ago; joins a running check-in. `done` gets true when a check-in completed and was applied.
  void checkInIfDue(Duration minimumSpacing, BoolDone done = {}, bool cancelled = false);
  void requestCheckIn();
  // The stored account's session ended: kept with an empty token, when it still holds `token`.
  void expireSession(const QString& token);
  // Forgets the account when Apple reports its credential revoked.
  void verifyAppleCredential(std::function<void()> done = {});
  // A reachability report as the monitor gives it (public so tests can drive it).
  void connectivityChanged(bool online);
  // One look of the sleeping loop: its next turn runs when it is due (the loop's timer calls it).
  void loopPass();

  // --- native Sign in with Apple
  // Fills the request and starts an attempt; leaves it untouched while busy or offline.
  void signInWithApple(AppleIDRequest& request);
  void completeAppleSignIn(const AppleAuthorizationResult& result, std::function<void()> done = {});
  // The whole native flow through authorizeApple (on Linux it ends with the unavailable notice).
  void runNativeAppleSignIn(QWidget* anchor, std::function<void()> done = {});
  // Stores the account the service signed in (both flows end here).
  void adoptSignedInAccount(const AccountSummary& summary, const QString& token, const QString& appleUserID);

  // --- web Sign in with Apple
  void signInWithAppleOnWeb(QWidget* anchor, std::function<void()> done = {});

  // --- sign-out and deletion
  // Forgets the account at once and tells the service in the background when it can.
  void signOut();
  void deleteAccount(std::function<void()> done = {});
  bool isCurrentSession(const QString& token) const;

  // --- diagnostics
  // `archive` is a local ZIP file the caller wrote; `email` may be empty.
  void sendDiagnostics(const QString& archive, const QString& description, const QString& email,
                       const std::optional<QString>& category, DiagnosticsDone done);

 Q_SIGNALS:
  void statusChanged();  // status or statusIsProvisional
  void isReleasedVersionChanged();
  void accountChanged();
  void activityChanged();
  void isCheckingInChanged();
  void isOnlineChanged();
  void noticeChanged();

 private:
  struct CheckIn;
  struct Loop;

  void setStatus(const std::optional<ServiceStatus>& status, bool provisional);
  void setAccount(const std::optional<StoredAccount>& account);
  void setActivity(Activity activity);
  void setCheckingIn(bool checkingIn);
  void setOnline(bool online);
  void setNotice(const std::optional<Notice>& notice);
  void restoreServiceSnapshot();
  void logLaunch() const;

  void startCheckInLoop();
  void loopTurn(std::uint64_t loopID);
  void performCheckIn(const std::optional<QString>& token, std::uint64_t generation,
                      const std::shared_ptr<CheckIn>& checkIn, BoolDone done);
  void finishCheckIn(const std::shared_ptr<CheckIn>& checkIn, bool result);
  void applyAccountSummary(const AccountSummary& summary, const QString& token);

  void endNativeSignIn();
  void takeUpNativeResult(const AppleAuthorizationResult& result, std::function<void()> done);
  void handleNativeError(const SignInError& error);
  void webFailure(const SignInError& error, const std::optional<QString>& tokenAtStart, std::function<void()> done);
  bool tokenChangedSince(const std::optional<QString>& tokenAtStart) const;

  void startSignOutRequest(const QString& token);

  NembrelClient client_;
  std::shared_ptr<AccountStore> store_;
  QelSettings& defaults_;
  Storage storage_;
  QString appName_;
  std::shared_ptr<NetworkConnectivity> connectivity_;
  CredentialState appleCredentialState_;
  OpenBrowser openBrowser_;
  AuthorizeApple authorizeApple_;
  std::shared_ptr<QelClock> clock_;
  DeviceDescription device_;

  std::optional<ServiceStatus> status_;
  bool statusIsProvisional_ = false;
  std::optional<StoredAccount> account_;
  Activity activity_ = Activity::idle;
  bool isCheckingIn_ = false;
  bool isOnline_ = true;
  std::optional<Notice> notice_;

  std::unique_ptr<Loop> loop_;
  QTimer* loopTimer_ = nullptr;
  std::uint64_t nextLoopID_ = 0;
  std::shared_ptr<CheckIn> checkIn_;
  std::optional<QString> checkInToken_;
  std::optional<QelClock::TimePoint> lastCheckInEnded_;
  std::optional<QString> pendingNonce_;
  std::optional<QString> pendingState_;
  std::optional<std::uint64_t> nativeSignInGeneration_;
  std::uint64_t sessionGeneration_ = 0;
  std::map<std::uint64_t, std::shared_ptr<NembrelCancellation>> signOutRequests_;
  std::uint64_t nextSignOutKey_ = 0;
  std::optional<QString> expiredSessionToken_;
};

QString toString(AccountModel::Activity activity);

// The first 8 characters of an account identifier (all of a shorter one): what log lines show.
QString shortAccountID(const QString& accountID);
