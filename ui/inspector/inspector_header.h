#pragma once
// The inspector's header row: the kind badge, the track's name over its one-line summary (with the
// age line of a live track at its end), and the close button. The summary is painted item by item
// in each item's ink and cut at the row's end; all of it is plain text.
//
// Main thread.

#include <QtWidgets/QWidget>

#include <optional>
#include <vector>

#include "ui/controls/kind_badge.h"
#include "ui/inspector/inspector_summary.h"

class QelCloseButton;
class QelInkLabel;

class QelInspectorHeader : public QWidget {
  Q_OBJECT

 public:
  explicit QelInspectorHeader(QWidget* parent = nullptr);

  void setBadge(const QelKindBadge::Options& options);
  void setName(const QString& name);
  // The summary items; the age line (live tracks only) is drawn after them.
  void setSummary(std::vector<QelSummaryItem> items);
  void setAgeLine(std::optional<QelAgeLine> age);

  QelKindBadge* badge() const { return badge_; }
  const std::vector<QelSummaryItem>& summary() const;
  const std::optional<QelAgeLine>& ageLine() const;
  // The whole summary as one text, its items and the age joined by blanks (what the tooltip shows).
  QString summaryText() const;
  // The width the badge, the whole name, the whole summary line and the close button take side
  // by side.
  int wholeWidth() const;

 Q_SIGNALS:
  void closeRequested();

 private:
  class SummaryLine;

  QelKindBadge* badge_;
  QelInkLabel* name_;
  SummaryLine* summary_;
  QelCloseButton* close_;
};
