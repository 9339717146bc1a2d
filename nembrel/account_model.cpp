#include "nembrel/account_model.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>

#include "common/qt/settings.h"
#include "nembrel/browser_session.h"
#include "nembrel/device_identity.h"
#include "nembrel/network_connectivity.h"
#include "nembrel/network_transport.h"

namespace account_model_detail {

QString yesNo(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString prerelease(const std::optional<ServiceStatus>& status) {
  if (!status || !status->isPrerelease) return QStringLiteral("unknown");
  return yesNo(*status->isPrerelease);
}

// The one-line, log-safe summary of what a store threw (called inside a catch block).
QString storeFailureSummary() {
  try {
    throw;
  } catch (const KeychainFailure& failure) {
    return failure.safeDescription();
  } catch (const std::exception& error) {
    return errorSummary(error);
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace account_model_detail

AccountModel::Storage AccountModel::Storage::forProduct(const QString& productName) {
  return {productName + QStringLiteral(".serviceSnapshot"), productName + QStringLiteral(".suppressAccountRestore")};
}

AccountModel::KeychainServices AccountModel::KeychainServices::withPrefix(const QString& prefix) {
  return {prefix + QStringLiteral(".account")};
}

const NembrelLogger& AccountModel::logger() {
  static const NembrelLogger instance(QStringLiteral("account"));
  return instance;
}

AccountModel::Notice AccountModel::storageFailureNotice() {
  return {QStringLiteral("Account Storage Failed"),
          QStringLiteral("The account change could not be saved on this device. Sign in again after the next launch.")};
}

QString AccountModel::defaultAppName() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    const QString display = QGuiApplication::applicationDisplayName();
    if (!display.isEmpty()) return display;
  }
  const QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("this app") : name;
}

AccountModel::AccountModel(NembrelClient client, std::shared_ptr<AccountStore> store, QelSettings& defaults,
                           Storage storage, Options options, QObject* parent)
    : QObject(parent),
      client_(std::move(client)),
      store_(std::move(store)),
      defaults_(defaults),
      storage_(std::move(storage)),
      appName_(options.appName ? *options.appName : defaultAppName()),
      connectivity_(std::move(options.connectivity)),
      appleCredentialState_(std::move(options.appleCredentialState)),
      openBrowser_(std::move(options.openBrowser)),
      authorizeApple_(std::move(options.authorizeApple)),
      clock_(options.clock ? std::move(options.clock) : QelSystemClock::shared()),
      isOnline_(connectivity_ == nullptr) {
  if (!appleCredentialState_) {
    if (client_.identity.channel.isDirect()) {
      // A directly distributed build signs in on the web, where Apple keeps no credential state.
      appleCredentialState_ = [](const QString&, std::function<void(std::optional<AppleCredentialState>)> done) {
        done(AppleCredentialState::authorized);
      };
    } else {
      // No platform asks Apple here: the query fails, and a failed query changes nothing.
      appleCredentialState_ = [](const QString&, std::function<void(std::optional<AppleCredentialState>)> done) {
        done(std::nullopt);
      };
    }
  }
  if (!openBrowser_)
    openBrowser_ = [](const QUrl& url, const QString& scheme, QWidget* anchor, std::function<void(BrowserResult)> done) {
      BrowserSession::open(anchor, url, scheme, std::move(done));
    };
  if (!authorizeApple_)
    authorizeApple_ = [](const AppleIDRequest& request, QWidget* anchor,
                         std::function<void(AppleAuthorizationResult)> done) {
      NativeAppleSignIn(anchor).perform(request, std::move(done));
    };
  device_ = options.device ? *options.device : DeviceIdentity::currentDescription(client_.identity.bundleID);

  if (defaults_.boolValue(storage_.suppressAccountRestoreKey)) {
    // The last run changed the account without the store confirming it: restore nothing.
    updateStoredAccount(std::nullopt);
  } else {
    try {
      setAccount(store_->load());
    } catch (...) {
      logger().error(QStringLiteral("The stored account could not be loaded"),
                     account_model_detail::storeFailureSummary());
      setNotice(storageFailureNotice());
    }
  }
  restoreServiceSnapshot();
  logLaunch();
}

std::unique_ptr<AccountModel> AccountModel::withConfiguration(const NembrelConfiguration& configuration,
                                                              const ClientIdentity& identity,
                                                              const KeychainServices& keychainServices,
                                                              QelSettings& defaults, Storage storage,
                                                              std::optional<QString> appName) {
  auto connectivity = NetworkConnectivity::create();
  NembrelClient client;
  client.configuration = configuration;
  client.identity = identity;
  client.transport = std::make_shared<NetworkTransport>();
  client.isOnline = [connectivity] { return connectivity->isOnline(); };
  auto store = std::make_shared<KeychainAccountStore>(keychainServices.account, QStringLiteral("Account"));
  Options options;
  options.connectivity = std::move(connectivity);
  options.appName = std::move(appName);
  return std::make_unique<AccountModel>(std::move(client), std::move(store), defaults, std::move(storage),
                                        std::move(options));
}

AccountModel::~AccountModel() {
  // Answers still on their way find the model gone (every completion holds it weakly); a running
  // sign-out request goes on by itself.
  if (checkIn_) checkIn_->cancelled = true;
  if (connectivity_) connectivity_->stop();
}

void AccountModel::logLaunch() const {
  using namespace account_model_detail;
  logger().info(QStringLiteral("Account state at launch: device ") + device_.shortIdentifier() +
                QStringLiteral(", signed in = ") + yesNo(isSignedIn()) + QStringLiteral(", session expired = ") +
                yesNo(isSessionExpired()) + QStringLiteral(", prerelease = ") + prerelease(status_) +
                (statusIsProvisional_ ? QStringLiteral(" (provisional)") : QString()));
}

QStringList AccountModel::statusLines() const {
  using namespace account_model_detail;
  QString accountLine = QStringLiteral("Account: ");
  accountLine += isSignedIn() ? QStringLiteral("signed in")
                 : isSessionExpired() ? QStringLiteral("session expired")
                                      : QStringLiteral("not signed in");
  if (account_) accountLine += QStringLiteral(", ") + shortAccountID(account_->accountID);
  QString release = QStringLiteral("Release: ");
  if (!status_) {
    release += QStringLiteral("service never reached");
  } else {
    release += QStringLiteral("prerelease = ") + prerelease(status_) + QStringLiteral(", production version ") +
               status_->productionVersion.value_or(QStringLiteral("none"));
    if (statusIsProvisional_) release += QStringLiteral(" (provisional)");
  }
  return {QStringLiteral("Device ID: ") + device_.id, accountLine, release};
}

bool AccountModel::updateStoredAccount(const std::optional<StoredAccount>& account) {
  defaults_.setBool(storage_.suppressAccountRestoreKey, true);
  const auto idOf = [](const std::optional<StoredAccount>& a) { return a ? std::optional(a->accountID) : std::nullopt; };
  const auto tokenOf = [](const std::optional<StoredAccount>& a) { return a ? std::optional(a->token) : std::nullopt; };
  if (idOf(account_) != idOf(account) || tokenOf(account_) != tokenOf(account)) ++sessionGeneration_;
  setAccount(account);
  try {
    store_->save(account);
  } catch (...) {
    logger().error(QStringLiteral("The stored account could not be updated; restoration is disabled"),
                   account_model_detail::storeFailureSummary());
    setNotice(storageFailureNotice());
    return false;
  }
  defaults_.remove(storage_.suppressAccountRestoreKey);
  if (notice_ == storageFailureNotice()) setNotice(std::nullopt);
  return true;
}

void AccountModel::restoreServiceSnapshot() {
  const auto text = defaults_.utf8String(storage_.snapshotKey);
  if (!text) return;
  const auto json = QelJsonValue::parse(*text);
  const auto snapshot = json ? ServiceSnapshot::fromJson(*json) : std::nullopt;
  if (!snapshot) return;
  const auto restored = snapshot->restoredStatus(client_.identity);
  if (!restored) return;
  setStatus(restored->status, restored->provisional);
}

void AccountModel::storeServiceSnapshot(const ServiceStatus& status) {
  const ServiceSnapshot snapshot{status, client_.identity.bundleID, client_.identity.version, client_.identity.channel,
                                 clock_->now()};
  defaults_.setUtf8String(storage_.snapshotKey, snapshot.toJson().jsonText());
}

void AccountModel::setStatus(const std::optional<ServiceStatus>& status, bool provisional) {
  if (status == status_ && provisional == statusIsProvisional_) return;
  const bool wasReleased = isReleasedVersion();
  status_ = status;
  statusIsProvisional_ = provisional;
  Q_EMIT statusChanged();
  if (wasReleased != isReleasedVersion()) Q_EMIT isReleasedVersionChanged();
}

void AccountModel::setAccount(const std::optional<StoredAccount>& account) {
  if (account == account_) return;
  account_ = account;
  Q_EMIT accountChanged();
}

void AccountModel::setActivity(Activity activity) {
  if (activity == activity_) return;
  activity_ = activity;
  Q_EMIT activityChanged();
}

void AccountModel::setCheckingIn(bool checkingIn) {
  if (checkingIn == isCheckingIn_) return;
  isCheckingIn_ = checkingIn;
  Q_EMIT isCheckingInChanged();
}

void AccountModel::setOnline(bool online) {
  if (online == isOnline_) return;
  isOnline_ = online;
  Q_EMIT isOnlineChanged();
}

void AccountModel::setNotice(const std::optional<Notice>& notice) {
  if (notice == notice_) return;
  notice_ = notice;
  Q_EMIT noticeChanged();
}

QString toString(AccountModel::Activity activity) {
  switch (activity) {
    case AccountModel::Activity::idle: return QStringLiteral("idle");
    case AccountModel::Activity::signingIn: return QStringLiteral("signingIn");
    case AccountModel::Activity::deleting: return QStringLiteral("deleting");
  }
  return {};
}

QString shortAccountID(const QString& accountID) { return DeviceDescription{accountID, {}, {}, {}}.shortIdentifier(); }
