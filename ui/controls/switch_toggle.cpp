/*
 * Puts a painted switch on top of a checkable button, which supplies the clicking, the keyboard
 * handling and the toggled signal. The drawing is static and takes its state as arguments, so it
 * can be used without a widget.
 */
#include "ui/controls/switch_toggle.h"

#include <QtCore/QSignalBlocker>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "ui/controls/focus_ring.h"
#include "ui/theme/theme.h"

QelSwitchToggle::QelSwitchToggle(const QString& label, bool isOn, QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setChecked(isOn);
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // The ring goes round the capsule, outside it: on an amber track it would not show.
  setProperty(QelFocusRing::kRadiusProperty, 1e6);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QelSwitchToggle::setOn(bool on) {
  // Blocks every signal of the button for this scope, so writing a model's value back cannot loop
  // through a toggled handler. The repaint does not rely on signals and still happens.
  const QSignalBlocker blocker(this);
  setChecked(on);
}

void QelSwitchToggle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Set on the painter, so track and knob dim together.
  if (!isEnabled()) painter.setOpacity(0.4);
  paint(painter, QRectF(rect()), isChecked(), palette(), false);
}

// Leaves the pen, brush and antialiasing changed on the painter; a caller that goes on drawing
// must save and restore them.
void QelSwitchToggle::paint(QPainter& painter, const QRectF& rect, bool on, const QPalette& palette, bool focused) {
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track = rect.adjusted(1, 1, -1, -1);
  const double radius = track.height() / 2;
  QColor fill = palette.color(QPalette::WindowText);
  fill.setAlphaF(0.16);
  if (on) fill = QelTheme::aircraftTint.resolved(palette);
  QPainterPath capsule;
  capsule.addRoundedRect(track, radius, radius);
  painter.fillPath(capsule, fill);
  if (focused) QelFocusRing::paint(painter, capsule, palette);
  // The knob keeps 2 points clear of the track. At 38 × 22 the track is 36 × 20 and the knob 16,
  // with its left edge at 3 when off and 19 when on.
  const double knob = track.height() - 4;
  const double x = on ? track.right() - 2 - knob : track.left() + 2;
  painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}
