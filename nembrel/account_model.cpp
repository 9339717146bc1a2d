/*
 * Assembles the account model: fills in defaults for absent options, builds the parts, restores
 * what the last run kept and logs the result. withConfiguration starts one step earlier and makes
 * the connectivity, the client and the store before calling the same constructor. The parts are
 * handed a reference to the model and reach each other through it, so whatever they read must
 * already be built. The remaining functions mostly turn state into short texts.
 */
#include "nembrel/account_model.h"

#include <QtGui/QGuiApplication>

#include "common/qt/settings.h"
#include "nembrel/browser_session.h"
#include "nembrel/device_identity.h"
#include "nembrel/network_connectivity.h"
#include "nembrel/network_transport.h"

namespace account_model_detail {

QString yesNo(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Gives "unknown" both when there is no status and when a status leaves the pre-release question
// open, so "false" means the status really said so.
QString prerelease(const std::optional<ServiceStatus>& status) {
  if (!status || !status->isPrerelease) return QStringLiteral("unknown");
  return yesNo(*status->isPrerelease);
}

// The Apple credential query of a build that was given none.
AccountModel::CredentialState defaultCredentialState(const NembrelClient& client) {
  // Both default queries call `done` before they return, so a caller must be ready for the answer
  // within its own call.
  if (client.identity.channel.isDirect()) {
    // A directly distributed build signs in on the web, where Apple keeps no credential state.
    return [](const QString&, std::function<void(std::optional<AppleCredentialState>)> done) {
      done(AppleCredentialState::authorized);
    };
  }
  // No platform asks Apple here: the query fails, and a failed query changes nothing.
  return [](const QString&, std::function<void(std::optional<AppleCredentialState>)> done) { done(std::nullopt); };
}

}  // namespace account_model_detail

// For the product "Demo" the keys are "Demo.serviceSnapshot" and "Demo.suppressAccountRestore".
// Under another name, a snapshot or flag already stored would no longer be found.
AccountStorageKeys AccountStorageKeys::forProduct(const QString& productName) {
  return {productName + QStringLiteral(".serviceSnapshot"), productName + QStringLiteral(".suppressAccountRestore")};
}

AccountModel::KeychainServices AccountModel::KeychainServices::withPrefix(const QString& prefix) {
  return {prefix + QStringLiteral(".account")};
}

const NembrelLogger& AccountModel::logger() {
  static const NembrelLogger instance(QStringLiteral("account"));
  return instance;
}

// The text is fixed because updateStoredAccount compares the current notice with this one, to
// clear it after a successful save without removing a different notice.
AccountModel::Notice AccountModel::storageFailureNotice() {
  return {QStringLiteral("Account Storage Failed"),
          QStringLiteral("The account change could not be saved on this device. Sign in again after the next launch.")};
}

QString AccountModel::defaultAppName() {
  // The cast gives null when there is no application object or only a non-GUI one; the plain
  // application name is then used.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    const QString display = QGuiApplication::applicationDisplayName();
    if (!display.isEmpty()) return display;
  }
  const QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("this app") : name;
}

// Members are built in the order the header declares them. client_ comes before checkIns_ because
// the default credential query reads its channel. state_ looks at options.connectivity before
// checkIns_ moves it away; after the move the pointer would be null, as if no connectivity had
// been given.
AccountModel::AccountModel(NembrelClient client, std::shared_ptr<AccountStore> store, QelSettings& defaults,
                           Storage storage, Options options, QObject* parent)
    : QObject(parent),
      client_(std::move(client)),
      clock_(options.clock ? std::move(options.clock) : QelSystemClock::shared()),
      appName_(options.appName ? *options.appName : defaultAppName()),
      state_(*this, options.connectivity == nullptr),
      keeping_(*this, std::move(store), defaults, std::move(storage)),
      checkIns_(*this, std::move(options.connectivity),
                options.appleCredentialState ? std::move(options.appleCredentialState)
                                             : account_model_detail::defaultCredentialState(client_)),
      signIns_(*this,
               options.openBrowser ? std::move(options.openBrowser)
                                   : OpenBrowser([](const QUrl& url, const QString& scheme, QWidget* anchor,
                                                    std::function<void(BrowserResult)> done) {
                                       BrowserSession::open(anchor, url, scheme, std::move(done));
                                     }),
               options.authorizeApple ? std::move(options.authorizeApple)
                                      : AuthorizeApple([](const AppleIDRequest& request, QWidget* anchor,
                                                          std::function<void(AppleAuthorizationResult)> done) {
                                          NativeAppleSignIn(anchor).perform(request, std::move(done));
                                        })),
      requests_(*this) {
  device_ = options.device ? *options.device : DeviceIdentity::currentDescription(client_.identity.bundleID);
  // Runs in the body because restoring uses the client's identity and the state, and may save
  // through the store. It comes before logLaunch so that the log shows the restored account and
  // status.
  keeping_.restore();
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
  // The lambda copies the shared pointer, so the client and the check-ins ask the same object. It
  // must be made before the move into options below, which empties the local pointer.
  client.isOnline = [connectivity] { return connectivity->isOnline(); };
  auto store = std::make_shared<KeychainAccountStore>(keychainServices.account, QStringLiteral("Account"));
  Options options;
  options.connectivity = std::move(connectivity);
  options.appName = std::move(appName);
  return std::make_unique<AccountModel>(std::move(client), std::move(store), defaults, std::move(storage),
                                        std::move(options));
}

// Answers still on their way find the model gone (every completion holds it weakly); a running
// sign-out request goes on by itself.
AccountModel::~AccountModel() = default;

// Unlike destruction, which lets a running sign-out request go on, this cancels sign-outs as well
// as check-ins.
void AccountModel::stop() {
  checkIns_.stop();
  requests_.cancelSignOuts();
}

void AccountModel::logLaunch() const {
  using namespace account_model_detail;
  logger().info(QStringLiteral("Account state at launch: device ") + device_.shortIdentifier() +
                QStringLiteral(", signed in = ") + yesNo(isSignedIn()) + QStringLiteral(", session expired = ") +
                yesNo(isSessionExpired()) + QStringLiteral(", prerelease = ") + prerelease(status()) +
                (statusIsProvisional() ? QStringLiteral(" (provisional)") : QString()));
}

QStringList AccountModel::statusLines() const {
  using namespace account_model_detail;
  QString accountLine = QStringLiteral("Account: ");
  accountLine += isSignedIn() ? QStringLiteral("signed in")
                 : isSessionExpired() ? QStringLiteral("session expired")
                                      : QStringLiteral("not signed in");
  // An expired session still has its account, so its short identifier is shown too: "1234567890"
  // gives "Account: session expired, 12345678".
  if (account()) accountLine += QStringLiteral(", ") + shortAccountID(account()->accountID);
  QString release = QStringLiteral("Release: ");
  if (!status()) {
    release += QStringLiteral("service never reached");
  } else {
    release += QStringLiteral("prerelease = ") + prerelease(status()) + QStringLiteral(", production version ") +
               status()->productionVersion.value_or(QStringLiteral("none"));
    if (statusIsProvisional()) release += QStringLiteral(" (provisional)");
  }
  return {QStringLiteral("Device ID: ") + device_.id, accountLine, release};
}

QString toString(AccountModel::Activity activity) {
  switch (activity) {
    case AccountModel::Activity::idle: return QStringLiteral("idle");
    case AccountModel::Activity::signingIn: return QStringLiteral("signingIn");
    case AccountModel::Activity::deleting: return QStringLiteral("deleting");
  }
  // Reached only by a value outside the listed activities; the result is then a null string.
  return {};
}

// Borrows DeviceDescription's shortening so that account and device identifiers are cut alike;
// this relies on the identifier being that type's first member.
QString shortAccountID(const QString& accountID) { return DeviceDescription{accountID, {}, {}, {}}.shortIdentifier(); }
