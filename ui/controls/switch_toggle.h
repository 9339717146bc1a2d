#pragma once
// A switch-style toggle of the settings forms and source pages: a capsule track, amber when on,
// with a round knob; drawn at 0.4 while disabled. Its label is not drawn (the row beside it shows
// one) but names it for accessibility.

#include <QtWidgets/QAbstractButton>

class QPainter;

class QelSwitchToggle : public QAbstractButton {
  Q_OBJECT

 public:
  explicit QelSwitchToggle(const QString& label, bool isOn = false, QWidget* parent = nullptr);

  // Shows a value without emitting toggled (the value a model holds).
  void setOn(bool on);

  QSize sizeHint() const override { return QSize(38, 22); }
  QSize minimumSizeHint() const override { return sizeHint(); }

  // The track and knob in `rect`, in the colours of `palette`; `focused` adds the focus ring.
  static void paint(QPainter& painter, const QRectF& rect, bool on, const QPalette& palette, bool focused);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
