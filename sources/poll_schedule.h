#pragma once
// How often an HTTP-polled source is polled and how many requests it may make per UTC day, and the
// rules that the poll reader applies on every pass: the effective interval, when the next poll is
// due, and whether a due poll may be made now. The rules are pure functions of their inputs; times
// are absolute dates, durations seconds.

#include <cstdint>
#include <optional>
#include <string>

#include "common/date.h"
#include "common/network_path_snapshot.h"
#include "sources/poll_state.h"

struct QelPollSchedule {
  // Interval between polls while the reader is young and the application is in the foreground.
  double baseInterval = 0;
  // Interval once the reader has run for `slowAfter`; also the floor in the background.
  double slowInterval = 0;
  // Age of the reader from which `slowInterval` replaces `baseInterval`; unset: never.
  std::optional<double> slowAfter{};
  // Requests per UTC day; unset: no daily limit.
  std::optional<int64_t> dailyBudget{};
  // A rate-limit remaining count below this, with a reset more than 60 s away, holds polling until
  // the reset.
  int64_t reserve = 0;
  // While the history records the source, the background floor does not apply.
  bool keepsBaseWhileRecording = false;

  friend bool operator==(const QelPollSchedule&, const QelPollSchedule&) = default;

  // The schedules of the readsb-compatible aircraft APIs and of GTFS-Realtime feeds.
  static QelPollSchedule adsbJson();
  static QelPollSchedule gtfsRealtime();

  // The interval in force, from the reader's age, whether the application is visible, whether the
  // history records the source and whether the network path is expensive (which doubles it).
  double interval(double sinceStart, bool isForeground, bool isRecording, bool isExpensive) const;

  // When the next poll is due: at once before the first request; otherwise the first multiple of the
  // interval (counted from 1970) at least half an interval after the previous request, so readers
  // with one interval share one wall-clock grid; never before `backoffUntil`.
  static QelDate nextPoll(std::optional<QelDate> lastPoll, double interval, QelDate now,
                          std::optional<QelDate> backoffUntil);

  struct PauseDecision {
    // The status to show while held back; nothing when a poll may be made now.
    std::optional<std::string> text;
    // Seconds to wait before asking again.
    double wait = 0;

    friend bool operator==(const PauseDecision&, const PauseDecision&) = default;
  };

  // Whether a due poll may be made now, given the stored state, one snapshot of the network path
  // and whether the user allows internet sources on expensive paths.
  PauseDecision pauseReason(const QelPollState& state, QelDate now, const QelNetworkPathSnapshot& path,
                            bool usesCellular) const;

  // "HH:mm UTC" of the date, e.g. "14:05 UTC".
  static std::string resumeTimeText(QelDate date);
};
