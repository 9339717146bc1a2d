// The player: its parts, and the start and stop that reach all of them.

#include "history/qt/replay/history_player.h"

QelHistoryTimeSpan QelHistoryPlayer::spanAroundTime(int64_t t, const QTimeZone& zone) {
  return qelHistoryDayAround(t, zone);
}

QelHistoryPlayer::QelHistoryPlayer(QelHistoryAccess& access, std::optional<int64_t> newest,
                                   QTimeZone timeZone, QObject* parent)
    : QObject(parent),
      clock_(*this, access, newest, std::move(timeZone)),
      activity_(*this, access),
      windows_(*this, access),
      scene_(*this) {}

QelHistoryPlayer::~QelHistoryPlayer() = default;

void QelHistoryPlayer::start() {
  clock_.start();
  activity_.load();
  clock_.refreshNewest();
  windows_.ensureWindow();
}

void QelHistoryPlayer::stop() {
  clock_.stop();
  // Answers still under way are dropped when they arrive.
  activity_.stop();
  windows_.stop();
}
