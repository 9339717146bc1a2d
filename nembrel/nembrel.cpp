#include "nembrel/nembrel.h"

#include <QtCore/QTimer>

#include <QtCore/QLocale>
#include <QtCore/QSysInfo>

#include "common/qt/settings.h"
#include "nembrel/account_model.h"
#include "nembrel/check_in_schedule.h"
#include "nembrel/device_identity.h"
#include "nembrel/installation_identity.h"
#include "nembrel/keyring.h"
#include "nembrel/network_connectivity.h"
#include "nembrel/network_transport.h"
#include "nembrel/promo_model.h"

namespace {

QelNembrel::Settings& configured() {
  static QelNembrel::Settings settings{std::nullopt, {QString::fromLatin1(QelNembrel::kBundleID), {}, {}, {}, {}}, nullptr};
  return settings;
}

std::unique_ptr<AccountModel> makeModel(const QelNembrel::Settings& settings) {
  auto connectivity = NetworkConnectivity::create();
  NembrelClient client;
  client.configuration = {QStringLiteral("tolvane"), settings.serviceAddress.value_or(QUrl()),
                          QString::fromLatin1(QelNembrel::kAuthCallbackScheme)};
  client.identity = settings.identity;
  client.transport = std::make_shared<NetworkTransport>();
  client.clock = NembrelBootClock::shared();
  if (settings.serviceAddress)
    client.isOnline = [connectivity] { return connectivity->isOnline(); };
  else
    client.isOnline = [] { return false; };  // no address: every request fails at once, contacting nobody
  AccountModel::Options options;
  // The installation identity follows from the keyring once the model starts (QelNembrel::start).
  options.device = QelNembrel::deviceDescription(std::nullopt);
  options.connectivity = std::move(connectivity);
  options.appName = QString::fromLatin1(QelNembrel::kProductName);
  options.clock = NembrelBootClock::shared();
  // The account lives only as long as the process: each launch starts signed out.
  return std::make_unique<AccountModel>(std::move(client), std::make_shared<InMemoryAccountStore>(),
                                        QelSettings::shared(),
                                        AccountModel::Storage::forProduct(QString::fromLatin1(QelNembrel::kProductName)),
                                        std::move(options));
}

bool& isBuilt() {
  static bool built = false;
  return built;
}

}  // namespace

void QelNembrel::configure(Settings settings) {
  if (!isBuilt()) configured() = std::move(settings);
}

QelNembrel& QelNembrel::shared() {
  // Lives until the process ends.
  static QelNembrel* const instance = [] {
    isBuilt() = true;
    auto* made = new QelNembrel(makeModel(configured()), NembrelBootClock::shared());
    // Without an address nothing will be contacted, and nothing needs the identity.
    if (configured().serviceAddress)
      made->identityStore_ = configured().keyring ? configured().keyring : KeyringStore::system();
    return made;
  }();
  return *instance;
}

DeviceDescription QelNembrel::deviceDescription(const std::optional<QString>& installationID) {
  if (installationID)
    return {*installationID, DeviceIdentity::hardwareModel(), DeviceIdentity::osVersion(QSysInfo::kernelVersion()),
            DeviceIdentity::localeIdentifier(QLocale().name())};
  const QString bundleID = configured().identity.bundleID.isEmpty() ? QStringLiteral("com.vomri.Vostrekandil")
                                                                    : configured().identity.bundleID;
  return DeviceIdentity::currentDescription(bundleID, nullptr);
}

void QelNembrel::start() {
  if (started_) return;
  started_ = true;
  if (!identityStore_) {
    model_->start();
    return;
  }
  deviceSettled_ = false;
  InstallationIdentity(identityStore_).fetchInstallationID(kIdentityTimeLimit, this, [this](std::optional<QString> id) {
    // Without an answer this launch reports the machine-derived identity; the next one asks again.
    if (id) model_->setDevice(deviceDescription(id));
    deviceSettled_ = true;
    model_->start();
  });
}

QelNembrel::QelNembrel(std::unique_ptr<AccountModel> model, std::shared_ptr<QelClock> clock, QObject* parent)
    : QObject(parent),
      model_(std::move(model)),
      // The promotion model shares the account model's client (which contacts nobody without an
      // address).
      ourApps_(std::make_unique<PromoModel>(model_->client(), QelSettings::shared(),
                                            QString::fromLatin1(PromoModel::kCacheKey), false)),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()) {}

QelNembrel::~QelNembrel() = default;

QelNembrel::CheckInTask* QelNembrel::checkInWhenOnline(Duration timeout, QObject* owner) {
  auto* task = new CheckInTask(*this, clock_->monotonicNow() + timeout, owner);
  task->poll();  // already online: no wait at all
  return task;
}

QelNembrel::CheckInTask::CheckInTask(QelNembrel& nembrel, QelClock::TimePoint deadline, QObject* parent)
    : QObject(parent), nembrel_(nembrel), deadline_(deadline), timer_(new QTimer(this)) {
  timer_->setInterval(kPollInterval);
  connect(timer_, &QTimer::timeout, this, &CheckInTask::poll);
  timer_->start();
}

QelNembrel::CheckInTask::~CheckInTask() { cancel(); }

void QelNembrel::CheckInTask::poll() {
  if (!waiting_) return;
  // The device is settled within the identity's own limit; the check-in goes out with it.
  if (!nembrel_.isDeviceSettled()) return;
  if (nembrel_.model().isOnline() || nembrel_.clock_->monotonicNow() >= deadline_) finish(false);
}

void QelNembrel::CheckInTask::cancel() {
  if (waiting_) finish(true);
}

void QelNembrel::CheckInTask::finish(bool cancelled) {
  waiting_ = false;
  timer_->stop();
  // Also after the deadline or a cancellation: the model decides, and logs why it skips.
  nembrel_.model().checkInIfDue(kLaunchCheckInInterval, {}, cancelled);
}
