/*
 * Works out when an HTTP source may send its next request and what to show while it may not.
 * interval() picks a step from the schedule's numbers, nextPoll() rounds to a wall-clock grid of
 * that step, and pauseReason() can still hold back a poll that is due. Nothing is kept between
 * calls: the current time and the stored state come in as arguments.
 */
#include "sources/poll_schedule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace poll_schedule_detail {

// A pause is re-checked at least this often, so its text stays current.
constexpr double kLongestPauseWait = 30;
// Waits while the network or the user's settings stand in the way.
constexpr double kPathWait = 5;
// A hold shown with a countdown ("Asked to wait 13s") rather than a resume time.
constexpr double kCountdownLimit = 60;

}  // namespace poll_schedule_detail

QelPollSchedule QelPollSchedule::adsbJson() {
  // In the foreground on a path that is not expensive, the first 1800 s take about 90 of the 450
  // requests; the other 360 last six hours at 60 s.
  return QelPollSchedule{.baseInterval = 20,
                         .slowInterval = 60,
                         .slowAfter = 1800,
                         .dailyBudget = 450,
                         .reserve = 50,
                         .keepsBaseWhileRecording = false};
}

QelPollSchedule QelPollSchedule::gtfsRealtime() {
  return QelPollSchedule{.baseInterval = 30,
                         .slowInterval = 60,
                         .slowAfter = std::nullopt,
                         .dailyBudget = std::nullopt,
                         .reserve = 0,
                         .keepsBaseWhileRecording = true};
}

double QelPollSchedule::interval(double sinceStart, bool isForeground, bool isRecording,
                                 bool isExpensive) const {
  double chosen = (!slowAfter || sinceStart < *slowAfter) ? baseInterval : slowInterval;
  // Taking the larger value lets the background slow polling down but never speed it up.
  if (!isForeground && !(isRecording && keepsBaseWhileRecording))
    chosen = std::max(chosen, slowInterval);
  return isExpensive ? 2 * chosen : chosen;
}

QelDate QelPollSchedule::nextPoll(std::optional<QelDate> lastPoll, double interval, QelDate now,
                                  std::optional<QelDate> backoffUntil) {
  QelDate due = now;
  if (lastPoll) {
    // The grid below divides by the step, so a step of zero or less makes the poll due at the last
    // request's own time.
    if (interval <= 0) {
      due = *lastPoll;
    } else {
      const double t = lastPoll->unixSeconds();
      // With a step of 30, a request at 100 gives ceil(115 / 30) = 4, so 120; one at 110 gives 5,
      // so 150.
      due = QelDate::fromUnixSeconds(interval * std::ceil((t + interval / 2) / interval));
    }
  }
  if (backoffUntil && *backoffUntil > due) due = *backoffUntil;
  return due;
}

QelPollSchedule::PauseDecision QelPollSchedule::pauseReason(const QelPollState& state, QelDate now,
                                                            const QelNetworkPathSnapshot& path,
                                                            bool usesCellular) const {
  using namespace poll_schedule_detail;
  if (!path.isSatisfied) return {"Waiting for a network", kPathWait};
  if (path.isConstrained) return {"Paused · Low Data Mode", kPathWait};
  if (path.isExpensive && !usesCellular) return {"Paused · Metered connections are off", kPathWait};

  if (state.holdUntil && *state.holdUntil > now) {
    const double held = *state.holdUntil - now;
    const double wait = std::min(held, kLongestPauseWait);
    // With no reset time the distance is 0, so the daily-limit text is not chosen.
    const QelDate reset = state.resetAt.value_or(now);
    if (state.remaining && *state.remaining < reserve && reset - now > kCountdownLimit)
      return {"Daily limit nearly reached · resumes " + resumeTimeText(*state.holdUntil), wait};
    if (held < kCountdownLimit) {
      char seconds[32];
      // Rounded up, so 12.2 s left reads "13s" and a hold still running does not read "0s".
      std::snprintf(seconds, sizeof seconds, "%.0f", std::ceil(held));
      return {"Asked to wait " + std::string(seconds) + "s", wait};
    }
    return {"Asked to wait · resumes " + resumeTimeText(*state.holdUntil), wait};
  }

  // `state.day` is not compared here, so the count passed in must already belong to the UTC day of
  // `now`.
  if (dailyBudget && state.requests >= *dailyBudget)
    return {"Daily limit reached · resumes " + resumeTimeText(QelPollState::nextUtcMidnight(now)),
            kLongestPauseWait};
  return {};
}

std::string QelPollSchedule::resumeTimeText(QelDate date) {
  const double seconds = date.unixSeconds();
  int64_t minuteOfDay = 0;
  // Keeps the cast to int64_t in range; other dates read "00:00 UTC".
  if (std::isfinite(seconds) && std::fabs(seconds) < 9e15) {
    const auto minutes = int64_t(std::floor(seconds / 60));
    // Adding 1440 lifts the negative remainders of dates before 1970: minute -1 becomes 1439,
    // shown as 23:59.
    minuteOfDay = ((minutes % 1440) + 1440) % 1440;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d UTC", int(minuteOfDay / 60), int(minuteOfDay % 60));
  return text;
}
