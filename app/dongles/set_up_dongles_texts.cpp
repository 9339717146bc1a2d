/*
 * Turns roles, bands and listening progress into the short texts the set-up guide shows. The band
 * functions are fixed tables keyed by role, and qelListenBands gives the order in which the
 * listening step walks them. The progress functions take the elapsed seconds from the caller and
 * read no clock, so the same input gives the same text. Nothing here keeps state that changes.
 */
#include "app/dongles/set_up_dongles_texts.h"

#include <cmath>

#include "common/display_locale.h"
#include "model/dongle_change.h"
#include "model/dongle_texts.h"
#include "model/source_type.h"

// There is no default case, so a compiler can warn when a role is added without a name. The empty
// text after the switch is for values outside the enum.
std::string qelDongleRoleShortName(QelDongleRole role) {
  switch (role) {
    case QelDongleRole::adsb: return "ADS-B";
    case QelDongleRole::aprs: return "APRS";
    case QelDongleRole::ais: return "AIS";
    case QelDongleRole::acars: return "ACARS";
    case QelDongleRole::vdl2: return "VDL2";
    case QelDongleRole::uat: return "UAT";
    case QelDongleRole::sonde: return "Sonde";
  }
  return {};
}

// The order here is the order of the rows on the page. Sonde is left out on purpose, as the step's
// footer explains. The list is built once, so the reference stays valid.
const std::vector<QelDongleRole>& qelListenBands() {
  static const std::vector<QelDongleRole> bands = {QelDongleRole::adsb,  QelDongleRole::uat, QelDongleRole::vdl2,
                                                   QelDongleRole::acars, QelDongleRole::ais, QelDongleRole::aprs};
  return bands;
}

std::string qelListenBandFrequency(QelDongleRole band) {
  switch (band) {
    case QelDongleRole::adsb: return "1090 MHz";
    case QelDongleRole::uat: return "978 MHz";
    case QelDongleRole::vdl2: return "136 MHz";
    case QelDongleRole::acars: return "129\u2013132 MHz";
    case QelDongleRole::ais: return "162 MHz";
    case QelDongleRole::aprs: return "144 MHz";
    case QelDongleRole::sonde: return "400\u2013406 MHz";
  }
  return {};
}

std::string qelListenBandLine(QelDongleRole band) {
  switch (band) {
    case QelDongleRole::adsb: return "Aircraft";
    case QelDongleRole::uat: return "Aircraft and weather";
    case QelDongleRole::vdl2:
    case QelDongleRole::acars: return "Aircraft messages";
    case QelDongleRole::ais: return "Ships";
    case QelDongleRole::aprs: return "APRS stations";
    case QelDongleRole::sonde: return "Weather balloons";
  }
  return {};
}

// For the bands listened to these add up to 10 + 10 + 20 + 20 + 20 + 60 = 140 seconds. They are
// plain text, not taken from expectedSeconds(), so a change in the plan must be made here too.
std::string qelListenBandTime(QelDongleRole band) {
  switch (band) {
    case QelDongleRole::adsb:
    case QelDongleRole::uat: return "10 s";
    case QelDongleRole::vdl2:
    case QelDongleRole::acars:
    case QelDongleRole::ais: return "20 s";
    case QelDongleRole::aprs:
    case QelDongleRole::sonde: return "1 min";
  }
  return {};
}

namespace {

// Asks a listening with just this band for its expected time, so the plan's numbers live in one
// place.
double plannedSeconds(QelDongleRole band) {
  QelReceiverListening one;
  one.bands = {band};
  return one.expectedSeconds();
}

}  // namespace

double qelListeningFraction(const QelReceiverListening& listening, double elapsedSeconds) {
  const double total = listening.expectedSeconds();
  const auto current = listening.currentBand();
  // Without bands, a positive total or a current band there is nothing to work out, and the
  // reported progress is used as it is. The negated test also catches a total that isn't a number.
  if (listening.bands.empty() || !(total > 0) || !current) return listening.progress;
  double cap = 0;
  for (const auto band : listening.bands) {
    cap += plannedSeconds(band);
    if (band == *current) break;
  }
  // The bar follows the clock or the reported progress, whichever is ahead, but stops at the end
  // of the current band. If bands of 10, 10 and 20 seconds make a total of 40 and the second is
  // current, it waits at 20 / 40 = 0.5 however late it runs.
  return std::min(cap / total, std::max(elapsedSeconds / total, listening.progress));
}

std::string qelListeningTimeLeft(const QelReceiverListening& listening, double elapsedSeconds) {
  const double remaining = listening.expectedSeconds() - elapsedSeconds;
  // Also covers time that has run over, where the remainder is negative.
  if (!(remaining >= 10)) return "Almost done";
  if (remaining < 60) return "Under a minute left";
  // Rounds to the nearest minute: 80 seconds give "About a minute left", 100 give "About 2 minutes
  // left".
  const double minutes = std::round(remaining / 60);
  if (minutes <= 1) return "About a minute left";
  return "About " + std::to_string(int64_t(minutes)) + " minutes left";
}

std::string qelListenCountsText(const QelReceiverAdminState& state, QelDongleRole band,
                                const std::vector<std::pair<std::string, int64_t>>& counts) {
  const bool packets = band == QelDongleRole::aprs;
  std::string joined;
  for (const auto& [key, count] : counts) {
    std::string item;
    // A lone dongle needs no name, so there is room for the unit: "1 packet", "12 messages". With
    // several, each count follows its dongle's label and the unit is dropped. A negative count
    // means the dongle couldn't be opened.
    if (counts.size() == 1) {
      if (count < 0) item = "couldn't open";
      else item = std::to_string(count) + " " + (packets ? "packet" : "message") + (count == 1 ? "" : "s");
    } else {
      item = qelDongleLabel(state, key) + " " + (count < 0 ? std::string("couldn't open") : std::to_string(count));
    }
    joined += (joined.empty() ? "" : " \u00b7 ") + item;
  }
  return joined;
}

std::optional<std::string> qelListeningSummary(const std::optional<QelReceiverListenResult>& result,
                                               const std::string& key) {
  if (!result) return std::nullopt;
  if (result->couldNotOpen(key)) return "Couldn't be opened to listen.";
  std::string counts;
  const auto heard = result->heardBands(key);
  // At most three bands, in the order heardBands gives them, to keep the line short.
  for (size_t i = 0; i < heard.size() && i < 3; ++i)
    counts += (i ? " \u00b7 " : "") + qelDongleRoleShortName(heard[i].first) + " " + std::to_string(heard[i].second);
  const auto verdict = result->verdicts.find(key);
  if (verdict != result->verdicts.end() && !verdict->second.empty()) {
    const std::string said = qelCapitalizedFirst(verdict->second);
    // A verdict "good" with 420 heard on ADS-B reads "Good (ADS-B 420)".
    return counts.empty() ? said : said + " (" + counts + ")";
  }
  // Nothing to say, so the caller falls back to its own text.
  if (counts.empty()) return std::nullopt;
  return "Heard " + counts;
}

std::string qelAppliedFeedsText(const std::vector<QelFeed>& feeds) {
  if (feeds.empty()) return "The feeds for these jobs were already on in Tolvane.";
  std::vector<std::string> titles;
  for (const auto feed : feeds) titles.emplace_back(qelFeedTitle(feed));
  return "Switched on in Tolvane: " + qelListText(titles) + ". The receiver's other feeds are as they were.";
}
