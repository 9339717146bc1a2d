#pragma once
// A selectable plain text that wraps at word boundaries and, where a word is longer than the line
// (a datalink text, a raw packet), anywhere inside it, rather than cutting it at its edge. It is as
// tall as its text at the width it is given, and never scrolls.
//
// QLabel can only wrap by word: it lays its text out again whenever it is shown, resized or
// restyled, and each time sets its own wrap mode back. So this is a read-only text view with no
// frame, background or scroll bars, that tells its layout its height for a width.
//
// Main thread only.

#include <QtWidgets/QTextEdit>

#include <map>

class QelWrapAnywhereLabel : public QTextEdit {
  Q_OBJECT

 public:
  explicit QelWrapAnywhereLabel(const QString& text, QWidget* parent = nullptr);

  QString text() const { return toPlainText(); }
  void setText(const QString& text);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  // A few characters wide at least, not as wide as the longest word.
  QSize minimumSizeHint() const override;

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The wheel scrolls what holds the text (and never zooms it).
  void wheelEvent(QWheelEvent* event) override;

 private:
  void matchPalette();
  void forgetHeights();

  // Heights measured per width, until the text or its font changes.
  mutable std::map<int, int> heights_;
};
