#pragma once
// A column of text lines, each with an optional symbol before it: the drone and station lines, the
// history lines, the origin block, the APRS and datalink message rows and the list toggles of the
// inspector. A line may wrap (up to a limit), stay on one line cut with an ellipsis, be selectable,
// or act as a plain button. Lines are reused when the list is set again; only what changed is set.
//
// A change can play on the fold spring: the column's height then moves from what it was to what
// the new lines need, and the lines, laid out at their full height, show from the top as the
// column grows (they are clipped, never squeezed).
//
// Main thread.

#include <QtWidgets/QWidget>

#include <string>
#include <vector>

#include "ui/inspector/inspector_widgets.h"

class QVariantAnimation;
class QVBoxLayout;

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

class QelInspectorLines : public QWidget {
  Q_OBJECT

 public:
  explicit QelInspectorLines(int spacing, QWidget* parent = nullptr);

  void setLines(std::vector<QelInspectorLine> lines);
  const std::vector<QelInspectorLine>& lines() const { return lines_; }
  QelSymbolLabel* lineWidget(size_t index) const;

  static QFont font(QelInspectorLine::Font font);

  // The changes made before control returns to the event loop play on the fold spring, from the
  // height shown now. Nothing plays while the column is not on screen.
  void springNextChange();
  // The spring's animation, from 0 to 1 of the way; null before the first spring.
  QVariantAnimation* heightAnimation() const { return spring_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void lineClicked(int index);

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The height the lines take at `width`.
  int naturalHeight(int width) const;
  void placeBody();
  bool isSpringing() const;

  QWidget* body_;
  QVBoxLayout* column_;
  QVariantAnimation* spring_ = nullptr;
  int springFrom_ = 0;
  double springWay_ = 1;
  std::vector<QelInspectorLine> lines_;
  std::vector<QelSymbolLabel*> widgets_;
};
