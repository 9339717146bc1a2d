#include "nembrel/nembrel.h"

#include <QtCore/QTimer>

#include <QtCore/QLocale>
#include <QtCore/QSysInfo>

#include "common/qt/network_path.h"
#include "common/qt/settings.h"
#include "nembrel/account_model.h"
#include "nembrel/check_in_schedule.h"
#include "nembrel/client_service.h"
#include "nembrel/device_identity.h"
#include "nembrel/installation_identity.h"
#include "nembrel/network_connectivity.h"
#include "nembrel/network_transport.h"
#include "nembrel/promo_model.h"

namespace {

QelNembrel::Settings& configured() {
  static QelNembrel::Settings settings{std::nullopt, {QString::fromLatin1(QelNembrel::kBundleID), {}, {}, {}, {}}};
  return settings;
}

// A client that refuses every request at once, without a log line, as an offline one does.
NembrelClient offlineClient(const ClientIdentity& identity) {
  NembrelClient client;
  client.configuration = {QStringLiteral("tolvane"), QUrl(), QStringLiteral("com.vomri.tolvane")};
  client.identity = identity;
  client.transport = std::make_shared<NetworkTransport>();
  client.isOnline = [] { return false; };
  return client;
}

std::unique_ptr<PromoModel> makeOurApps(NembrelClient client) {
  return std::make_unique<PromoModel>(std::move(client), QelSettings::shared(), QString::fromLatin1(PromoModel::kCacheKey),
                                      false);
}

std::pair<std::unique_ptr<AccountModel>, std::unique_ptr<PromoModel>> makeModels(const QelNembrel::Settings& settings) {
  const auto clock = NembrelBootClock::shared();
  if (!settings.serviceAddress)
    return {std::make_unique<AccountModel>(std::make_unique<QelNembrelNoService>(),
                                           std::make_unique<QelQtNetworkPathMonitor>(), clock),
            makeOurApps(offlineClient(settings.identity))};
  auto connectivity = NetworkConnectivity::create();
  NembrelClient client;
  client.configuration = {QStringLiteral("tolvane"), *settings.serviceAddress, QStringLiteral("com.vomri.tolvane")};
  client.identity = settings.identity;
  client.transport = std::make_shared<NetworkTransport>();
  client.isOnline = [connectivity] { return connectivity->isOnline(); };
  client.clock = clock;
  // The promotion model shares the account model's client.
  auto ourApps = makeOurApps(client);
  auto service = std::make_unique<QelNembrelClientService>(
      client, &QelNembrel::deviceDescription, QelSettings::shared(),
      QelNembrelClientService::Storage::forProduct(QString::fromLatin1(QelNembrel::kProductName)));
  const auto restored = service->restoredStatus();
  auto model = std::make_unique<AccountModel>(std::move(service),
                                              std::make_unique<NetworkConnectivityMonitor>(connectivity), clock);
  if (restored) model->restoreStatus(QelNembrelStatus{restored->status.isPrerelease});
  return {std::move(model), std::move(ourApps)};
}

}  // namespace

void QelNembrel::configure(Settings settings) { configured() = std::move(settings); }

QelNembrel& QelNembrel::shared() {
  // Lives until the process ends.
  static QelNembrel* const instance = [] {
    auto [model, ourApps] = makeModels(configured());
    return new QelNembrel(std::move(model), NembrelBootClock::shared(), nullptr, std::move(ourApps));
  }();
  return *instance;
}

DeviceDescription QelNembrel::deviceDescription() {
  const QString bundleID = configured().identity.bundleID.isEmpty() ? QStringLiteral("com.vomri.Vostrekandil")
                                                                    : configured().identity.bundleID;
  try {
    const QString id = InstallationIdentity().installationID();
    return {id, DeviceIdentity::hardwareModel(), DeviceIdentity::osVersion(QSysInfo::kernelVersion()),
            DeviceIdentity::localeIdentifier(QLocale().name())};
  } catch (const InstallationIdentityError&) {
    // This launch then reports the machine-derived identity; the next one tries the keyring again.
    return DeviceIdentity::currentDescription(bundleID);
  }
}

QelNembrel::QelNembrel(std::unique_ptr<AccountModel> model, std::shared_ptr<QelClock> clock, QObject* parent,
                       std::unique_ptr<PromoModel> ourApps)
    : QObject(parent),
      model_(std::move(model)),
      ourApps_(ourApps ? std::move(ourApps) : makeOurApps(offlineClient(configured().identity))),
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
  if (nembrel_.model().isOnline() || nembrel_.clock_->monotonicNow() >= deadline_) finish(false);
}

void QelNembrel::CheckInTask::cancel() {
  if (waiting_) finish(true);
}

void QelNembrel::CheckInTask::finish(bool cancelled) {
  waiting_ = false;
  timer_->stop();
  // Also after the deadline or a cancellation: the model decides, and logs why it skips.
  nembrel_.model().checkInIfDue(kLaunchCheckInInterval, cancelled);
}
