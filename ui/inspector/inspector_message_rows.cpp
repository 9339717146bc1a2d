#include "ui/inspector/inspector_message_rows.h"

#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "model/records/datalink_message.h"
#include "ui/messages/message_row.h"

namespace {

constexpr int kRowSpacing = 4;

}  // namespace

QelInspectorMessageRows::QelInspectorMessageRows(QelSettings& settings, Actions actions, QWidget* parent)
    : QelSpringColumn(kRowSpacing, parent), settings_(settings), actions_(std::move(actions)) {}

QelMessageRow* QelInspectorMessageRows::makeRow(const QelDatalinkMessage& message, bool expanded, QelDate now,
                                                const QelTrackRef& track) {
  QelMessageRow::Actions actions;
  actions.onToggle = [this, id = message.id] {
    if (actions_.onToggle) actions_.onToggle(id);
  };
  // The inspector already shows the aircraft: no "Show Aircraft".
  actions.onOpenLink = actions_.onOpenLink;
  auto* row = new QelMessageRow(message, now, track, expanded, true, showsClockTime_, std::move(actions), settings_,
                                this);
  column()->addWidget(row);
  row->show();
  return row;
}

void QelInspectorMessageRows::discard(QelMessageRow* row) {
  fades_.erase(row);
  column()->removeWidget(row);
  row->hide();
  // Later: the row may be the one whose click brought this change.
  row->deleteLater();
}

void QelInspectorMessageRows::fadeIn(QelMessageRow* row) {
  auto* effect = new QGraphicsOpacityEffect(row);
  effect->setOpacity(0);
  row->setGraphicsEffect(effect);
  fades_[row] = effect;
}

void QelInspectorMessageRows::setRows(const Messages& messages, const std::set<QelUuid>& expanded, QelDate now,
                                      const QelTrackRef& track, bool showsClockTime, bool fadesIn) {
  std::vector<Row> old = std::move(rows_);
  rows_.clear();
  // Nothing to lay out again when the same rows stay as they were (a new report of the aircraft).
  bool changed = old.size() != messages.size();
  if (showsClockTime != showsClockTime_) {
    for (Row& row : old) discard(row.widget);
    old.clear();
    showsClockTime_ = showsClockTime;
  }
  const auto kept = [&old](const QelDatalinkMessage& message) {
    return std::find_if(old.begin(), old.end(),
                        [&message](const Row& row) { return row.widget && row.message->id == message.id; });
  };
  // New rows fade in on the spring that plays, or on one of their own.
  const bool arrivals =
      fadesIn && isVisible() && std::any_of(messages.begin(), messages.end(), [&](const auto& m) { return kept(*m) == old.end(); });
  if (arrivals && !isSpringing()) springNextChange();

  rows_.reserve(messages.size());
  for (const auto& message : messages) {
    const bool opened = expanded.contains(message->id);
    const auto found = kept(*message);
    if (found == old.end()) {
      QelMessageRow* row = makeRow(*message, opened, now, track);
      if (arrivals && isSpringing()) fadeIn(row);
      rows_.push_back({message, row});
      changed = true;
      continue;
    }
    Row row = *found;
    found->widget = nullptr;
    if (row.message != message) {
      // The store filed a newer form of the message (matched to an aircraft since, say): the row
      // is built again and keeps a text the user revealed.
      QelMessageRow* fresh = makeRow(*message, opened, now, track);
      if (row.widget->revealsText()) fresh->revealText();
      discard(row.widget);
      row = {message, fresh};
      changed = true;
    } else {
      changed = changed || row.widget->isExpanded() != opened;
      row.widget->setExpanded(opened);
      row.widget->setTrack(track);
    }
    rows_.push_back(row);
  }
  for (const Row& row : old) {
    if (!row.widget) continue;
    discard(row.widget);
    changed = true;
  }
  for (size_t i = 0; i < rows_.size(); ++i) {
    QelMessageRow* widget = rows_[i].widget;
    if (column()->indexOf(widget) == int(i)) continue;
    column()->removeWidget(widget);
    column()->insertWidget(int(i), widget);
    changed = true;
  }
  if (changed) contentChanged();
}

void QelInspectorMessageRows::setNow(QelDate now) {
  for (const Row& row : rows_) row.widget->setNow(now);
}

double QelInspectorMessageRows::opacity(size_t index) const {
  QelMessageRow* widget = row(index);
  if (!widget) return 1;
  const auto fade = fades_.find(widget);
  return fade == fades_.end() ? 1 : fade->second->opacity();
}

void QelInspectorMessageRows::springStepped(double way) {
  if (way >= 1) {
    // At rest: no effect is left to cost a paint.
    for (const auto& [row, effect] : fades_) row->setGraphicsEffect(nullptr);
    fades_.clear();
    return;
  }
  // Never darker again: a spring that starts over does not dim a row already on its way in.
  for (const auto& [row, effect] : fades_) effect->setOpacity(std::max(effect->opacity(), std::clamp(way, 0.0, 1.0)));
}
