#pragma once
// The inspector's datalink message rows: one compact message row per message, the same row the
// Messages panel shows, so an opened row holds the message's text (a free-text message's behind
// "Show Text" while the setting hides them), its decoded sections and the kind tag's links.
//
// A row belongs to its message's id: it stays while the message is listed (keeping a revealed
// text), follows the opened ids and moves to the message's place. Rows that arrive while a spring
// plays fade in on it. Each row's age moves on only when its clock ticks (setNow).
//
// Main thread.

#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "common/date.h"
#include "common/uuid.h"
#include "model/track_snapshot.h"
#include "ui/inspector/spring_column.h"

class QGraphicsOpacityEffect;
class QelMessageRow;
class QelSettings;
struct QelDatalinkMessage;

class QelInspectorMessageRows : public QelSpringColumn {
  Q_OBJECT

 public:
  using Messages = std::vector<std::shared_ptr<const QelDatalinkMessage>>;

  struct Actions {
    std::function<void(const QelUuid&)> onToggle;
    std::function<void(const QUrl&)> onOpenLink;
  };

  QelInspectorMessageRows(QelSettings& settings, Actions actions, QWidget* parent = nullptr);

  // Shows `messages` in order. New rows measure their age from `now`; `showsClockTime` and `track`
  // are those of every row (a row is built again when the clock form changes). With `fadesIn`,
  // rows of messages not shown before fade in on the spring that plays (none plays off screen).
  void setRows(const Messages& messages, const std::set<QelUuid>& expanded, QelDate now, const QelTrackRef& track,
               bool showsClockTime, bool fadesIn);
  // The rows' clock ticked.
  void setNow(QelDate now);

  size_t count() const { return rows_.size(); }
  QelMessageRow* row(size_t index) const { return index < rows_.size() ? rows_[index].widget : nullptr; }
  // The opacity of a row fading in; 1 for a row at rest.
  double opacity(size_t index) const;

 protected:
  void springStepped(double way) override;

 private:
  struct Row {
    std::shared_ptr<const QelDatalinkMessage> message;
    QelMessageRow* widget = nullptr;
  };
  QelMessageRow* makeRow(const QelDatalinkMessage& message, bool expanded, QelDate now, const QelTrackRef& track);
  void fadeIn(QelMessageRow* row);
  void discard(QelMessageRow* row);

  QelSettings& settings_;
  Actions actions_;
  bool showsClockTime_ = false;
  std::vector<Row> rows_;
  // The rows fading in, with their effects (owned by the rows).
  std::unordered_map<QelMessageRow*, QGraphicsOpacityEffect*> fades_;
};
