/*
 * Repeats the device database look-up for a glider marked as not found and applies the answer to
 * the world's state. checkDeviceDatabase() filters and asks, and applyAnswer() runs when the
 * database replies, possibly much later. The answer either removes the track together with what is
 * kept about it elsewhere, or updates its glider record and records it again. Both outcomes end in
 * one publication.
 */
#include "world/glider_device_lookup.h"

#include <utility>

#include "world/track_point_budget.h"

bool qelShowsRegistrations(const QelNetworkConfig* config) {
  if (!config || !config->isInternet()) return true;
  return config->internetOptions().showsRegistrations.value_or(true);
}

QelGliderDeviceLookup::QelGliderDeviceLookup(Environment environment)
    : environment_(std::move(environment)) {}

QelGliderDeviceLookup::~QelGliderDeviceLookup() = default;

void QelGliderDeviceLookup::checkDeviceDatabase(const std::string& trackKey) {
  if (!environment_.devices || !environment_.tracks) return;
  const QelTrack* track = qelFindTrack(*environment_.tracks, trackKey);
  if (!track || track->kind() != QelTrackKind::glider || !track->glider) return;
  const QelGlider& glider = *track->glider;
  // A receiver station, a glider already found, or one never looked up is left alone.
  if (glider.isReceiver.value_or(false)) return;
  if (glider.inDeviceDatabase != std::optional<bool>(false)) return;

  const std::string sender = QelTrack::unescapedSender(track->sender);
  const auto key = environment_.devices->deviceKey(sender, glider.address, glider.addressType);
  if (!key) return;
  const QelDate now = environment_.clock->now();
  // The answer may outlive this object, so the callback holds a weak pointer to `alive_` and tests
  // it before touching `this`. The track key and device key are captured by value for the same
  // reason.
  environment_.devices->lookup(
      *key, now,
      [this, alive = std::weak_ptr<bool>(alive_), trackKey, key = *key](
          std::shared_ptr<const QelGliderDevices::Entries> entries) {
        if (alive.expired() || !entries) return;
        applyAnswer(trackKey, key, *entries);
      });
}

void QelGliderDeviceLookup::applyAnswer(const std::string& trackKey, const std::string& key,
                                        const QelGliderDevices::Entries& entries) {
  if (environment_.isTerminating && environment_.isTerminating()) return;
  // No entries means still unknown: the track stays as it is and nothing is published.
  if (entries.isEmpty()) return;
  // The track may have changed or gone while the database answered: read it again.
  const auto found = environment_.tracks->find(trackKey);
  if (found == environment_.tracks->end() || !found->second || !found->second->glider) return;
  const QelTrack& current = *found->second;

  // A track without a source, or whose source is no longer configured, leaves this empty, and
  // registrations are then shown.
  std::optional<QelNetworkConfig> config;
  if (current.configId && environment_.configs)
    for (QelNetworkConfig& candidate : environment_.configs())
      if (candidate.id == *current.configId) {
        config = std::move(candidate);
        break;
      }
  // The entries are applied to a copy, so the table stays untouched until the decision is known; a
  // removal simply discards the copy.
  QelGlider glider = *current.glider;
  const auto decision = entries.apply(key, glider, qelShowsRegistrations(config ? &*config : nullptr));
  const QelDate now = environment_.clock->now();

  if (decision == QelGliderDevices::Decision::notTracked) {
    // Copied before the erase because the id, waypoints, address and sender are still needed
    // below.
    const QelTrackRef removed = found->second;
    environment_.tracks->erase(found);
    if (environment_.trackWritten) environment_.trackWritten->erase(removed->id);
    // Reports the old and new number of points: a track with 120 waypoints passes 120 and 0.
    if (environment_.pointBudget) environment_.pointBudget->changed(removed->waypoints.size(), 0);
    if (environment_.historyEvents) environment_.historyEvents->forgetTrack(removed->id);
    if (environment_.ognSendersByAddress)
      if (const auto address = removed->icaoAddress()) {
        const auto senders = environment_.ognSendersByAddress->find(*address);
        // Only this sender goes. If an address had two senders the other stays, and the address
        // itself is dropped with its last one, so no empty set remains.
        if (senders != environment_.ognSendersByAddress->end()) {
          senders->second.erase(removed->sender);
          if (senders->second.empty()) environment_.ognSendersByAddress->erase(senders);
        }
      }
    environment_.effects.forgetTrack(trackKey, QelTrackKind::glider);
  } else {
    QelTrack& track = environment_.tracks->change(found);
    track.glider = std::move(glider);
    // The written time moves together with the record below, so the interval to the next periodic
    // record counts from here.
    if (environment_.trackWritten) (*environment_.trackWritten)[track.id] = now;
    environment_.effects.record(track);
  }
  environment_.effects.publish();
}
