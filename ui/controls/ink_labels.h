#pragma once
// The small building blocks of the inspector's pieces and of the details blocks: a plain-text
// label drawn in one of the inspector's inks (which it takes afresh from the palette when the
// appearance changes), a label with a symbol before its text that can also act as a plain button,
// and the escaped tooltip.
//
// Every text from outside (call signs, comments, messages) goes through these as plain text: no
// label here ever interprets markup, and tooltips are escaped.

#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <optional>
#include <string>
#include <string_view>

// The inks of the inspector: the text styles and the interface colours it draws words in.
enum class QelInk { primary, secondary, tertiary, emergency, amber, live, quiet };

// The colour of an ink in a palette (resolved for the palette's appearance).
QColor qelInkColor(QelInk ink, const QPalette& palette);
// Text for a tooltip that shows `text` character for character (no markup is ever read from it).
QString qelPlainToolTip(const QString& text);
QString qelText(std::string_view text);
// Lets the user select and copy `label`'s text with the mouse (and then the keyboard) while the
// pointer is over it or a selection is left in it, as QelInkLabel::setSelectable does.
void qelSelectableWhileHovered(QLabel& label, bool selectable = true);

class QelInkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit QelInkLabel(QelInk ink = QelInk::primary, QWidget* parent = nullptr);

  QelInk ink() const { return ink_; }
  void setInk(QelInk ink);
  // Sets the text only when it differs, so an unchanged value costs no layout.
  void setPlainText(const QString& text);
  // Lets the user select and copy the text. Selection is switched on while the pointer is over
  // the label (or a selection is left in it): a selectable label measures its text through a
  // text document, which costs every layout pass dearly.
  void setSelectable(bool selectable);
  bool isSelectable() const { return selectable_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void applyInk();
  QelInk ink_;
  bool selectable_ = false;
};

// A symbol and a text beside it, in one ink. As a button (setClickable) it takes the pointing hand,
// the keyboard focus, and reports clicks and Space or Return presses.
class QelSymbolLabel : public QWidget {
  Q_OBJECT

 public:
  QelSymbolLabel(std::string symbol, QelInk ink, const QFont& font, QWidget* parent = nullptr);

  void setSymbol(std::string symbol);
  const std::string& symbol() const { return symbol_; }
  void setInk(QelInk ink);
  QelInk ink() const { return text_->ink(); }
  void setPlainText(const QString& text);
  // The whole text (also while it is shown cut to one line).
  const QString& text() const { return fullText_; }
  // Wraps onto at most `lines` lines (0: as many as it needs).
  void setMaximumLines(int lines);
  // One line, cut with an ellipsis where it does not fit; else wrapped.
  void setSingleLine(bool singleLine);
  void setClickable(bool clickable);
  bool isClickable() const { return clickable_; }
  QelInkLabel* label() const { return text_; }

 Q_SIGNALS:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showText();

  std::string symbol_;
  QelInkLabel* text_;
  QString fullText_;
  bool singleLine_ = false;
  double symbolSize_;
  bool clickable_ = false;
};
