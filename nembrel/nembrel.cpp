#include "nembrel/nembrel.h"

#include <QtCore/QTimer>

#include <QtCore/QLocale>
#include <QtCore/QSysInfo>

#include "common/qt/settings.h"
#include "nembrel/account_model.h"
#include "nembrel/check_in_schedule.h"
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
  options.device = QelNembrel::deviceDescription();
  options.connectivity = std::move(connectivity);
  options.appName = QString::fromLatin1(QelNembrel::kProductName);
  options.clock = NembrelBootClock::shared();
  // The account lives only as long as the process: each launch starts signed out.
  return std::make_unique<AccountModel>(std::move(client), std::make_shared<InMemoryAccountStore>(),
                                        QelSettings::shared(),
                                        AccountModel::Storage::forProduct(QString::fromLatin1(QelNembrel::kProductName)),
                                        std::move(options));
}

}  // namespace

void QelNembrel::configure(Settings settings) { configured() = std::move(settings); }

QelNembrel& QelNembrel::shared() {
  // Lives until the process ends.
  static QelNembrel* const instance = new QelNembrel(makeModel(configured()), NembrelBootClock::shared());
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
