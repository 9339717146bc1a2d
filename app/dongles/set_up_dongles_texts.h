#pragma once
// The texts and figures of the set-up guide that depend only on their arguments: how far a
// listening survey has come and how long it has left, what listening found on one dongle, the
// counts a band row shows, and the footer of an applied set-up.

#include <optional>
#include <string>
#include <vector>

#include "model/feed.h"
#include "model/records/receiver_admin_state.h"
#include "receiver/receiver_admin.h"

// "ADS-B", "APRS", "AIS", "ACARS", "VDL2", "UAT", "Sonde".
std::string qelDongleRoleShortName(QelDongleRole role);
// The six bands a survey lists, in order: adsb, uat, vdl2, acars, ais, aprs.
const std::vector<QelDongleRole>& qelListenBands();
// A band's frequency text when the receiver gives none ("129–132 MHz"), its line without counts
// ("Aircraft messages"), its listed time ("10 s", "1 min") and its unit ("message", "packet").
std::string qelListenBandFrequency(QelDongleRole band);
std::string qelListenBandLine(QelDongleRole band);
std::string qelListenBandTime(QelDongleRole band);

// The bar's fraction: the clock's pace, never behind the reported progress and never past the
// planned end of the band now being listened to.
double qelListeningFraction(const QelReceiverListening& listening, double elapsedSeconds);
// "Almost done", "Under a minute left", "About a minute left", "About 3 minutes left".
std::string qelListeningTimeLeft(const QelReceiverListening& listening, double elapsedSeconds);
// What a band row lists: one dongle with its unit ("1 packet", "couldn't open"), several by label.
std::string qelListenCountsText(const QelReceiverAdminState& state, QelDongleRole band,
                                const std::vector<std::pair<std::string, int64_t>>& counts);
// What listening found on one dongle ("Heard ADS-B 1520 · APRS 12 · AIS 3"), or nothing.
std::optional<std::string> qelListeningSummary(const std::optional<QelReceiverListenResult>& result,
                                               const std::string& key);
// The done step's footer for the feeds switched on.
std::string qelAppliedFeedsText(const std::vector<QelFeed>& feeds);
