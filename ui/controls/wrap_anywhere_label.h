#pragma once
// A selectable plain-text label that wraps at word boundaries and, where a word is longer than the
// line (a datalink text, a raw packet), anywhere inside it, rather than cutting it at its edge.
// QLabel offers word wrapping only; its selectable text lies in a document of its own, whose
// wrapping this label sets again each time QLabel lays the text out anew.
//
// Main thread only.

#include <QtWidgets/QLabel>

class QelWrapAnywhereLabel : public QLabel {
  Q_OBJECT

 public:
  explicit QelWrapAnywhereLabel(const QString& text, QWidget* parent = nullptr);

  // A few characters wide at least, not as wide as the longest word.
  QSize minimumSizeHint() const override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void wrapAnywhere();
};
