#pragma once
// A column of text lines, each with an optional symbol before it: the drone and station lines, the
// history lines, the origin block, the APRS message rows and the list toggles of the
// inspector. A line may wrap (up to a limit), stay on one line cut with an ellipsis, be selectable,
// or act as a plain button. Lines are reused when the list is set again; only what changed is set.
//
// A change can play on the fold spring (see QelSpringColumn).
//
// Main thread.

#include <string>
#include <vector>

#include "ui/controls/ink_labels.h"
#include "ui/inspector/spring_column.h"

struct QelInspectorLine {
  enum class Font { caption, detail, toggle };

  std::string symbol;  // none when empty
  std::string text;
  QelInk ink = QelInk::secondary;
  Font font = Font::detail;
  int maximumLines = 0;  // 0: no limit
  bool singleLine = false;
  bool selectable = false;
  bool clickable = false;
  std::string toolTip;

  static QelInspectorLine make(std::string symbol, std::string text, QelInk ink, Font font, int maximumLines = 0) {
    QelInspectorLine line;
    line.symbol = std::move(symbol);
    line.text = std::move(text);
    line.ink = ink;
    line.font = font;
    line.maximumLines = maximumLines;
    return line;
  }

  friend bool operator==(const QelInspectorLine&, const QelInspectorLine&) = default;
};

class QelInspectorLines : public QelSpringColumn {
  Q_OBJECT

 public:
  explicit QelInspectorLines(int spacing, QWidget* parent = nullptr);

  void setLines(std::vector<QelInspectorLine> lines);
  const std::vector<QelInspectorLine>& lines() const { return lines_; }
  QelSymbolLabel* lineWidget(size_t index) const;

  static QFont font(QelInspectorLine::Font font);

 Q_SIGNALS:
  void lineClicked(int index);

 private:
  std::vector<QelInspectorLine> lines_;
  std::vector<QelSymbolLabel*> widgets_;
};
