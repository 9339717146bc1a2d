// The player's activity counts: the kinds and source they count, and the read of the day's counts.

#include "history/qt/replay/history_player_activity.h"

#include <QtCore/QPointer>

#include "history/qt/replay/history_player.h"

QelHistoryPlayerActivity::QelHistoryPlayerActivity(QelHistoryPlayer& player, QelHistoryAccess& access)
    : player_(player), access_(access) {}

void QelHistoryPlayerActivity::setKinds(std::set<QelTrackKind> kinds) {
  if (kinds == kinds_) return;
  kinds_ = std::move(kinds);
  Q_EMIT player_.activityKindsChanged();
  load();
}

void QelHistoryPlayerActivity::setSource(std::optional<int64_t> source) {
  if (source == source_) return;
  source_ = source;
  Q_EMIT player_.activitySourceChanged();
  load();
}

void QelHistoryPlayerActivity::load() {
  if (player_.clock_.isStopped()) return;
  const uint64_t generation = ++generation_;
  const QelHistoryTimeSpan& span = player_.clock_.span();
  // The counts live as long as the player, which the guard watches.
  access_.activity(span.from, span.to, kinds_, source_,
                   [self = QPointer(&player_), this, generation](std::optional<QelHistoryActivity> activity) {
                     if (!self || generation_ != generation) return;
                     if (activity == activity_) return;
                     activity_ = std::move(activity);
                     Q_EMIT player_.activityChanged();
                   });
}
