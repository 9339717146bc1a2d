#pragma once
// The application's one glue object to the maker's service: the account model and the list of the
// maker's other apps, and the launch check-in that waits a while for the network first.
//
// The keyring is asked for the installation identity only when a service address is configured,
// and only as the model starts: never while the application is built, never waiting on the
// answer, and for at most kIdentityTimeLimit. A keyring that is missing, refuses or does not
// answer leaves the machine-derived description for this launch.
//
// Main thread only.

#include <QtCore/QObject>

#include <QtCore/QUrl>

#include <chrono>
#include <memory>
#include <optional>

#include "common/clock.h"
#include "nembrel/check_in_records.h"
#include "nembrel/configuration.h"

class AccountModel;
class KeyringStore;
class PromoModel;
class QTimer;

class QelNembrel : public QObject {
  Q_OBJECT

 public:
  using Duration = std::chrono::nanoseconds;

  // How often the launch check-in looks whether the account model is online.
  static constexpr std::chrono::milliseconds kPollInterval{100};
  // The launch check-in is skipped when the previous one ended less than this long ago.
  static constexpr std::chrono::seconds kLaunchCheckInInterval{60};
  // How long the start waits for the keyring's installation identity; past it the machine-derived
  // description stands for this launch. Longer than a keyring takes that answers at all, shorter
  // than the launch check-in's wait for the network.
  static constexpr std::chrono::seconds kIdentityTimeLimit{10};

  // Waits for the account model to be online, then asks it to check in (see checkInWhenOnline).
  // Destroying the task cancels it.
  class CheckInTask : public QObject {
   public:
    CheckInTask(QelNembrel& nembrel, QelClock::TimePoint deadline, QObject* parent);
    ~CheckInTask() override;

    // Looks once: online, past the deadline or cancelled ends the waiting and asks for the check-in.
    // The task's own timer calls it every kPollInterval; tests call it after moving their clock.
    void poll();
    void cancel();
    bool isWaiting() const { return waiting_; }

   private:
    void finish(bool cancelled);

    QelNembrel& nembrel_;
    QelClock::TimePoint deadline_;
    QTimer* timer_;
    bool waiting_ = true;
  };

  // What the application tells the glue before its first use.
  struct Settings {
    // The service's https address; none: nothing is ever contacted and no status is known.
    std::optional<QUrl> serviceAddress;
    ClientIdentity identity;
    // Where the installation identity is kept; null: the system keyring.
    std::shared_ptr<KeyringStore> keyring;
  };
  static constexpr char kBundleID[] = "com.vomri.tolvane";
  static constexpr char kProductName[] = "Tolvane";
  // The URL scheme the web sign-in returns through (the desktop entry's x-scheme-handler).
  static constexpr char kAuthCallbackScheme[] = "com.vomri.tolvane";

  // Before the first shared(); later calls change nothing.
  static void configure(Settings settings);
  // The process's one instance, built from the configured settings: the service client over
  // QtNetwork, the system's connectivity, the clock that counts through sleep. Without an address
  // it contacts nobody.
  static QelNembrel& shared();
  // This device as the service sees it: with the installation identifier, that; without one the
  // whole machine-derived description, which reads no keyring.
  static DeviceDescription deviceDescription(const std::optional<QString>& installationID);

  QelNembrel(std::unique_ptr<AccountModel> model, std::shared_ptr<QelClock> clock = QelSystemClock::shared(),
             QObject* parent = nullptr);
  ~QelNembrel() override;

  AccountModel& model() const { return *model_; }
  PromoModel& ourApps() const { return *ourApps_; }

  // Starts the account model (its connectivity watch and check-in loop). With a service address
  // the installation identity is fetched first (see above) and the model starts once the keyring
  // has answered or the limit has passed; returns at once either way. Once only.
  void start();
  // Whether the device the service is to see is settled: the launch check-in waits for it.
  bool isDeviceSettled() const { return deviceSettled_; }

  // Waits until the account model is online, looking every kPollInterval, but no longer than
  // `timeout` and only until the task is cancelled; then asks the model to check in unless the
  // previous check-in ended less than kLaunchCheckInInterval ago. The task belongs to `owner`.
  CheckInTask* checkInWhenOnline(Duration timeout, QObject* owner);

 private:
  std::unique_ptr<AccountModel> model_;
  std::unique_ptr<PromoModel> ourApps_;
  std::shared_ptr<QelClock> clock_;
  // Where start() asks for the installation identity; null: nowhere (no service is configured).
  std::shared_ptr<KeyringStore> identityStore_;
  bool deviceSettled_ = true;
  bool started_ = false;
};
