/*
 * Runs a check-in and stores the status of an accepted answer in the settings, where
 * restoredStatus finds it later. Each check-in remembers its own cancellation and the account
 * generation at its start, and its answer counts only if neither has been overtaken.
 */
#include "nembrel/client_service.h"

#include "common/qt/settings.h"
#include "nembrel/service_api.h"

QelNembrelClientService::QelNembrelClientService(NembrelClient client, std::function<DeviceDescription()> device,
                                                 QelSettings& settings, Storage storage)
    : client_(std::move(client)), device_(std::move(device)), settings_(settings), storage_(std::move(storage)) {
  // A sign-out asked for in the last session leaves nothing of that session to restore.
  if (settings_.boolValue(storage_.suppressAccountRestoreKey)) {
    settings_.remove(storage_.snapshotKey);
    // The flag is used up here, so a snapshot stored during this session survives the next start
    // unless the flag is set again.
    settings_.remove(storage_.suppressAccountRestoreKey);
  }
}

QelNembrelClientService::~QelNembrelClientService() {
  if (running_) running_->cancel();
}

std::optional<ServiceSnapshot::Restored> QelNembrelClientService::restoredStatus() const {
  const auto text = settings_.utf8String(storage_.snapshotKey);
  if (!text) return std::nullopt;
  // Text that does not parse and JSON that is not a snapshot both end as nothing, just like a
  // missing entry.
  const auto json = QelJsonValue::parse(*text);
  const auto snapshot = json ? ServiceSnapshot::fromJson(*json) : std::nullopt;
  if (!snapshot) return std::nullopt;
  return snapshot->restoredStatus(client_.identity);
}

void QelNembrelClientService::checkIn(Completion done) {
  // The device is described at the first check-in, and that description is reused for later ones.
  if (!deviceCache_) deviceCache_ = device_();
  if (running_) running_->cancel();
  auto cancellation = NembrelCancellation::make();
  running_ = cancellation;
  const int generation = accountGeneration_;
  NembrelEndpoints::checkIn(
      client_, *deviceCache_, std::nullopt, cancellation,
      [this, cancellation, generation, done = std::move(done)](NembrelResult<CheckInResponse> result) {
        // A newer check-in may have put its own cancellation here, and that one must stay.
        if (running_ == cancellation) running_.reset();
        auto* response = std::get_if<CheckInResponse>(&result);
        // The generation is compared as well because accountChanged only raises the count and
        // cancels nothing.
        if (!response || cancellation->isCancelled() || generation != accountGeneration_) return done(std::nullopt);
        const ServiceSnapshot snapshot{response->status, client_.identity.bundleID, client_.identity.version,
                                       client_.identity.channel, client_.clock->now()};
        settings_.setUtf8String(storage_.snapshotKey, snapshot.toJson().jsonText());
        done(QelNembrelStatus{response->status.isPrerelease});
      });
}
