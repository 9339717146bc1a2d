/*
 * Turns a source's status into a short text beside a coloured dot and keeps the age in it current.
 * setSource() stores the inputs, and refresh() rebuilds the text from them and the clock, touching
 * layout and screen only if it differs. A one-second timer calls refresh() between showEvent() and
 * hideEvent(). Height and painting share lines(), so wrapped text gets the room it is drawn in.
 */
#include "ui/controls/source_status_line.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QPainter>

#include <cmath>

#include "texts/display_formats.h"
#include "ui/controls/settings_fonts.h"
#include "ui/controls/settings_text.h"
#include "ui/controls/status_dot.h"

namespace source_status_line_detail {

constexpr const char* kSeparator = " \u00B7 ";

}  // namespace source_status_line_detail

QelSourceStatusLine::QelSourceStatusLine(std::shared_ptr<QelClock> clock, QWidget* parent)
    : QWidget(parent), clock_(std::move(clock)), tick_(new QTimer(this)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  tick_->setInterval(1000);
  connect(tick_, &QTimer::timeout, this, &QelSourceStatusLine::refresh);
  // Gives the line a text before any source is set: the initial status is off, so it reads "Off".
  // The timer is not started until the widget is shown.
  refresh();
}

void QelSourceStatusLine::setSource(QelSourceStatus status, std::optional<QelDate> lastHeard,
                                    std::optional<QelAircraft::Format> format, Detail detail) {
  status_ = std::move(status);
  lastHeard_ = lastHeard;
  format_ = format;
  detail_ = std::move(detail);
  refresh();
}

void QelSourceStatusLine::setLineLimit(int lines) {
  lineLimit_ = std::max(0, lines);
  updateGeometry();
  update();
}

// Depends only on its arguments, with the time passed in. Just the connected case gets past the
// switch, so the last-heard time, format and detail have no effect on the others.
std::string QelSourceStatusLine::text(const QelSourceStatus& status, std::optional<QelDate> lastHeard,
                                      std::optional<QelAircraft::Format> format, const Detail& detail,
                                      QelDate now) {
  using namespace source_status_line_detail;
  using Case = QelSourceStatus::Case;
  switch (status.statusCase()) {
    case Case::retrying:
      if (!status.text()) return "Reconnecting\u2026";
      return "Retrying" + std::string(kSeparator) + *status.text();
    case Case::unavailable:
    // These states show their own text alone; without one the result is empty and just the dot
    // remains.
    case Case::paused: return status.text().value_or(std::string());
    case Case::off: return "Off";
    case Case::connecting: return "Connecting\u2026";
    case Case::connected: break;
  }
  std::string text;
  if (lastHeard) {
    // An unset format compares unequal to sbs, so it gives the plain wording.
    text = format == QelAircraft::Format::sbs ? "Receiving (SBS)" : "Receiving";
    text += kSeparator + ageText(*lastHeard, now);
  } else {
    text = "Connected \u00B7 waiting for reports";
  }
  // A connected source may carry a note of the world's beside its state (reports it left out).
  if (status.text() && !status.text()->empty()) text += kSeparator + *status.text();
  // An unset function is skipped, and one that returns nothing adds no separator either.
  if (detail)
    if (const auto suffix = detail(now)) text += kSeparator + *suffix;
  return text;
}

const QelThemeTint& QelSourceStatusLine::tint(const QelSourceStatus& status) {
  switch (status.statusCase()) {
    case QelSourceStatus::Case::retrying:
    case QelSourceStatus::Case::unavailable: return QelTheme::badTint;
    case QelSourceStatus::Case::paused:
    case QelSourceStatus::Case::connecting: return QelTheme::warningTint;
    case QelSourceStatus::Case::off: return QelTheme::neutralTint;
    case QelSourceStatus::Case::connected: return QelTheme::goodTint;
  }
  return QelTheme::neutralTint;
}

QColor QelSourceStatusLine::dotColor() const { return tint(status_).resolved(palette()); }

void QelSourceStatusLine::refresh() {
  const QString text = QString::fromStdString(QelSourceStatusLine::text(status_, lastHeard_, format_, detail_, clock_->now()));
  // Most of the work is avoided here: if the seconds tick by without altering the wording, nothing
  // is laid out or repainted.
  if (text == text_) return;
  // Only a change in length asks for a new layout: going from "9s" to "10s" does, from "11s" to
  // "12s" merely repaints.
  const bool sizeMayChange = text.size() != text_.size();
  text_ = text;
  setAccessibleName(text_);
  if (sizeMayChange) updateGeometry();
  update();
}

QStringList QelSourceStatusLine::lines(int width) const {
  // The dot and its gap come off first, so a width of 200 leaves 188 for text; at least 1 is kept
  // for very narrow widgets.
  const double textWidth = std::max(1.0, width - dotSize - spacing);
  return QelSettingsText::lines(text_, font(), textWidth, lineLimit_);
}

QSize QelSourceStatusLine::sizeHint() const {
  const QFontMetricsF metrics(font());
  const double width = dotSize + spacing + metrics.horizontalAdvance(text_);
  return QSize(int(std::ceil(width)), int(std::ceil(metrics.height())));
}

QSize QelSourceStatusLine::minimumSizeHint() const {
  const QFontMetricsF metrics(font());
  return QSize(int(dotSize + spacing + metrics.averageCharWidth() * 6), int(std::ceil(metrics.height())));
}

int QelSourceStatusLine::heightForWidth(int width) const {
  const QFontMetricsF metrics(font());
  // An empty text still counts as one line, which leaves room for the dot.
  const qsizetype count = std::max<qsizetype>(1, lines(width).size());
  return int(std::ceil(metrics.height() * double(count)));
}

void QelSourceStatusLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QFontMetricsF metrics(font());
  // The dot sits on the first line, centred on its lower-case letters.
  const QPointF centre(dotSize / 2, metrics.ascent() - metrics.xHeight() / 2);
  QelStatusDot::paint(painter, centre, dotColor(), dotSize, palette());
  painter.setFont(font());
  painter.setPen(QelSettingsFonts::secondary(palette()));
  double y = 0;
  for (const QString& line : lines(width())) {
    // drawText() with a point places the baseline, hence the added ascent. The step below has to
    // stay the same line height that heightForWidth() multiplies.
    painter.drawText(QPointF(dotSize + spacing, y + metrics.ascent()), line);
    y += metrics.height();
  }
}

void QelSourceStatusLine::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first timeout comes a full second after the start, so without this an age from before the
  // line was hidden would show until then.
  refresh();
  tick_->start();
}

void QelSourceStatusLine::hideEvent(QHideEvent* event) {
  tick_->stop();
  QWidget::hideEvent(event);
}

void QelSourceStatusLine::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A new font changes the metrics behind the size hints and the wrapping, so the layout has to
  // ask again.
  if (event->type() == QEvent::FontChange) updateGeometry();
}
