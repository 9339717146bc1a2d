/*
 * Paints the rows of the History window's result lists, one class for a stored sighting and one
 * for a stored message, with QPainter on top of a button. Free functions turn an event type into
 * its word, tint and symbol, and shared helpers give both rows their fonts, colours and
 * background. The text methods derive their strings from the record on each call, and the size
 * hints, the eliding and the painting measure those strings again. A font, gap or inset therefore
 * has to be the same on the measuring and the painting side. Selecting a row only repaints it.
 */
#include "ui/history/result_row.h"

#include <QtCore/QTimeZone>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

#include "history/qt/history_texts.h"
#include "model/track.h"
#include "texts/track_names.h"
#include "ui/controls/ink_labels.h"
#include "ui/controls/kind_badge.h"
#include "ui/controls/symbols.h"
#include "ui/controls/wrapped_lines.h"

namespace result_row_detail {

// The side of the badge's square in a sighting row. The message row repeats the same 34 as a
// literal for its disc, in heightForWidth and in paintEvent.
constexpr double kBadge = 34;

// The selection background: 4 points beyond the padded row, which is what the widget's rect is.
void paintBackground(QPainter& painter, const QWidget& row, bool selected, bool down) {
  // An unselected row that is not pressed gets a fill of alpha 0, so whatever lies behind the row
  // shows through.
  QColor fill = QelTheme::aircraftTint.resolved(row.palette());
  fill.setAlphaF(selected ? 0.14f : 0.0f);
  // Selection wins over the press: a selected row keeps its tint at 14% while it is held down, and
  // only an unselected one darkens with 6% of the text colour.
  if (!selected && down) {
    fill = row.palette().color(QPalette::WindowText);
    fill.setAlphaF(0.06f);
  }
  QPainterPath path;
  path.addRoundedRect(QRectF(row.rect()), 12, 12);
  painter.fillPath(path, fill);
}

QColor secondary(const QPalette& palette) { return palette.color(QPalette::PlaceholderText); }
// Weaker than secondary(): the text colour at 35%, taken from the palette on each call so that it
// follows a light or dark theme.
QColor tertiary(const QPalette& palette) {
  QColor color = palette.color(QPalette::WindowText);
  color.setAlphaF(0.35f);
  return color;
}

QFont captionFont() { return QelTheme::textStyle(11, QFont::Normal); }
// The time is drawn in this font and is also measured in it to find where the title must stop.
// Changing it in one place only would let the two run into each other.
QFont captionSemibold() { return QelTheme::textStyle(11, QFont::DemiBold); }
QFont capsuleFont() { return QelTheme::textStyle(11, QFont::Bold); }

// Inside the row: 4 (the background's reach) + 8 left and right, 4 + 2 above and below; the badge
// and 12 after it; 6 between the parts of the first line and 4 before the time.
constexpr double kSideInset = 12;
constexpr double kTopInset = 6;
constexpr double kBadgeGap = 12;
constexpr double kPartGap = 6;
constexpr double kTimeGap = 4;
// The height rows had before they followed the font; none is lower.
constexpr int kLeastHeight = 50;

// The word plus 6 points of padding at each end. Measuring, eliding and painting all call this, so
// the space reserved is the space the capsule fills.
double capsuleWidth(const QString& word) { return QFontMetricsF(capsuleFont()).horizontalAdvance(word) + 12; }

// The width of a first line of `title`, an optional capsule, `detail` and `time`, whole.
double wholeFirstLineWidth(const QString& title, bool capsule, const QString& detail, const QString& time) {
  // The fixed parts add up to 24 + 34 + 12 + 6 + 4 = 80 points. A title 60 wide and a time 70 wide
  // thus need 210, and a detail 90 wide brings that to 300. firstLine() subtracts the same parts,
  // so at this width it has exactly the detail's width left.
  double width = 2 * kSideInset + kBadge + kBadgeGap + QFontMetricsF(QelTheme::headlineFont()).horizontalAdvance(title) +
                 kPartGap + kTimeGap + QFontMetricsF(captionSemibold()).horizontalAdvance(time);
  if (capsule) width += capsuleWidth(QelHistoryResultRow::tr("Emergency")) + kPartGap;
  if (!detail.isEmpty()) width += QFontMetricsF(captionFont()).horizontalAdvance(detail);
  return width;
}

}  // namespace result_row_detail

using namespace result_row_detail;

std::string historyKindWord(QelTrackKind kind) { return std::string(qelTrackKindWord(kind)); }

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// new event type here. The return after it catches a value outside the enumerators.
std::string historyEventTypeName(std::optional<QelHistoryEventType> type) {
  using E = QelHistoryEventType;
  if (!type) return "Message";
  switch (*type) {
    case E::aprsMessage: return "Message";
    case E::aprsStatus: return "Status";
    case E::aprsWeather: return "Weather";
    case E::aprsTelemetry: return "Telemetry";
    case E::acars: return "ACARS";
    case E::vdl2: return "VDL2";
    case E::fisbProduct: return "FIS-B";
    case E::aisSafety: return "Safety message";
    case E::droneOperator: return "Operator";
    case E::balloonBurst: return "Burst";
    case E::balloonLanding: return "Landing";
    case E::emergency: return "Emergency";
  }
  return "Message";
}

// Types from one kind of sender share that kind's tint: the four APRS types take the station's,
// ACARS and VDL2 the aircraft's, both balloon events the balloon's.
QelThemeTint historyEventTypeTint(std::optional<QelHistoryEventType> type) {
  using E = QelHistoryEventType;
  if (!type) return QelTheme::neutralTint;
  switch (*type) {
    case E::aprsMessage:
    case E::aprsStatus:
    case E::aprsWeather:
    case E::aprsTelemetry: return QelTheme::stationTint;
    case E::acars:
    case E::vdl2: return QelTheme::aircraftTint;
    case E::fisbProduct: return QelTheme::gpsTint;
    case E::aisSafety: return QelTheme::vesselTint;
    case E::droneOperator: return QelTheme::droneTint;
    case E::balloonBurst:
    case E::balloonLanding: return QelTheme::balloonTint;
    case E::emergency: return QelTheme::badTint;
  }
  return QelTheme::neutralTint;
}

// These names are looked up in QelSymbols when the row is painted. One it does not have is
// replaced there by "text.bubble", so a new name fails quietly rather than leaving the disc empty.
std::string historyEventTypeSymbol(std::optional<QelHistoryEventType> type) {
  using E = QelHistoryEventType;
  if (!type) return "text.bubble";
  switch (*type) {
    case E::aprsMessage: return "text.bubble";
    case E::aprsStatus: return "info.bubble";
    case E::aprsWeather: return "cloud.sun";
    case E::aprsTelemetry: return "gauge.with.dots.needle.33percent";
    case E::acars:
    case E::vdl2: return "text.bubble";
    case E::fisbProduct: return "cloud.sun";
    case E::aisSafety: return "exclamationmark.bubble";
    case E::droneOperator: return "person.wave.2";
    case E::balloonBurst: return "balloon";
    case E::balloonLanding: return "arrow.down.to.line";
    case E::emergency: return "exclamationmark.triangle.fill";
  }
  return "text.bubble";
}

// Sighting row -----------------------------------------------------------------------------------

QelHistoryResultRow::QelHistoryResultRow(QelHistorySighting sighting, std::optional<QelLocation> receiver,
                                         bool isSelected, QWidget* parent)
    : QAbstractButton(parent), sighting_(std::move(sighting)), receiver_(receiver), isSelected_(isSelected) {
  setCursor(Qt::PointingHandCursor);
  // The accessible texts are set once, here. That is enough because the row has no setter for its
  // sighting or receiver; code that adds one must set them again.
  setAccessibleName(titleText());
  setAccessibleDescription(timeText() + QStringLiteral(", ") + factsText());
  // The height is fixed to that of sizeHint(), while the width may grow with the list.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void QelHistoryResultRow::setSelected(bool selected) {
  // Selecting a row that is already selected costs no repaint.
  if (selected == isSelected_) return;
  isSelected_ = selected;
  update();
}

QString QelHistoryResultRow::titleText() const {
  // A name that is present but empty counts as no name, so the row never shows a blank title in
  // place of the sender.
  if (sighting_.name && !sighting_.name->empty()) return QString::fromStdString(*sighting_.name);
  return QString::fromStdString(QelTrack::unescapedSender(sighting_.sender));
}

QString QelHistoryResultRow::detailText() const {
  // An absent detail becomes an empty string, which the first line treats the same as a detail
  // that is stored empty.
  return sighting_.detail ? QString::fromStdString(*sighting_.detail) : QString();
}

QString QelHistoryResultRow::timeText() const {
  return QString::fromStdString(timeRangeText(sighting_.tFirst, sighting_.tLast, QTimeZone::systemTimeZone()));
}

QString QelHistoryResultRow::factsText() const {
  // historySummaryText may have nothing to say about a sighting; the kind's word then keeps the
  // second line from being blank.
  if (const auto facts = historySummaryText(sighting_, receiver_)) return QString::fromStdString(*facts);
  return QString::fromStdString(historyKindWord(sighting_.kind));
}

bool QelHistoryResultRow::isInternet() const {
  // Either sign is enough: the stored flag, or a sender that ends in "@net".
  return (sighting_.flags & QelHistorySightingFlags::internet) ||
         sighting_.sender.ends_with("@net");
}

// Shares out the width from left to right, up to where the time begins. At a width of 300 with a
// time 70 wide, the limit is 300 - 12 - 70 - 4 = 214 and the text starts at 58, leaving 156 for
// the title. If that is 60 wide, the detail starts at 124 and gets 90.
QelHistoryResultRow::FirstLine QelHistoryResultRow::firstLine(int width) const {
  FirstLine line;
  const double left = kSideInset + kBadge + kBadgeGap;
  const double limit = width - kSideInset - QFontMetricsF(captionSemibold()).horizontalAdvance(timeText()) - kTimeGap;
  const QFontMetricsF titleMetrics(QelTheme::headlineFont());
  // In a very narrow row the limit lies left of the text's start; the room is then 0, not
  // negative.
  line.title = titleMetrics.elidedText(titleText(), Qt::ElideRight, std::max(0.0, limit - left));
  double x = left + titleMetrics.horizontalAdvance(line.title) + kPartGap;
  // A title that used up its room leaves x at or past the limit, and the capsule is dropped. The
  // same test below leaves the detail empty, which paintEvent takes as nothing to draw.
  if (isEmergency() && x < limit) {
    line.showsCapsule = true;
    x += capsuleWidth(tr("Emergency")) + kPartGap;
  }
  if (const QString detail = detailText(); !detail.isEmpty() && x < limit)
    line.detail = QFontMetricsF(captionFont()).elidedText(detail, Qt::ElideRight, limit - x);
  return line;
}

int QelHistoryResultRow::wholeWidth() const {
  // Rounded up: a width cut down to whole points could be a fraction too small and would elide the
  // detail.
  return int(std::ceil(wholeFirstLineWidth(titleText(), isEmergency(), detailText(), timeText())));
}

int QelHistoryResultRow::typicalWholeWidth() {
  // Sample texts, measured in the fonts of the moment. No capsule is counted, so an emergency row
  // may need more than this.
  return int(std::ceil(wholeFirstLineWidth(QStringLiteral("KLM1023"), false, QString::fromUtf8("B738 \u00B7 PH-BXA"),
                                           QString::fromUtf8("14:05\u201315:10"))));
}

// Because paintEvent gives each line half of the inner height, the taller line counts twice. With
// lines of 16 and 15 the inside is max(34, 32) = 34, plus 12 is 46, raised to 50. With lines of 22
// and 20 it is 44 + 12 = 56.
QSize QelHistoryResultRow::sizeHint() const {
  // The inside is split at its middle: each half holds one line.
  const double first = std::max(QFontMetricsF(QelTheme::headlineFont()).height(), QFontMetricsF(captionSemibold()).height());
  const double second = QFontMetricsF(QelTheme::subheadlineDigitsFont()).height();
  const int height = int(std::ceil(2 * kTopInset + std::max(kBadge, 2 * std::max(first, second))));
  return {wholeWidth(), std::max(kLeastHeight, height)};
}

QSize QelHistoryResultRow::minimumSizeHint() const {
  // Only the insets, the badge and its gap, 58 points, are insisted on. The texts can shrink to
  // nothing, so a long title never keeps the list from being narrowed.
  return {int(std::ceil(2 * kSideInset + kBadge + kBadgeGap)), sizeHint().height()};
}

void QelHistoryResultRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The background comes first, since everything after it is drawn over it.
  paintBackground(painter, *this, isSelected_, isDown());
  const QRectF inner = QRectF(rect()).adjusted(kSideInset, kTopInset, -kSideInset, -kTopInset);
  QelKindBadge::Options badge;
  badge.kind = sighting_.kind;
  badge.size = kBadge;
  badge.isEmergency = isEmergency();
  badge.isInternet = isInternet();
  badge.isReceiver = sighting_.flags & QelHistorySightingFlags::ognReceiver;
  QelKindBadge::paint(painter, QRectF(inner.left(), inner.center().y() - kBadge / 2, kBadge, kBadge), badge,
                      palette());

  const double left = inner.left() + kBadge + kBadgeGap;
  const double right = inner.right();
  const double mid = inner.center().y();
  // firstLine() works from the full width and this method from the inset rectangle, but both
  // arrive at the same left edge and limit. They must change together, or the texts would be cut
  // for one place and drawn in another.
  const FirstLine line = firstLine(width());
  painter.setFont(captionSemibold());
  const QString time = timeText();
  const double timeWidth = QFontMetricsF(painter.font()).horizontalAdvance(time);
  painter.setPen(secondary(palette()));
  const QRectF firstRect(left, inner.top(), right - left, mid - inner.top());
  painter.drawText(firstRect, Qt::AlignRight | Qt::AlignVCenter, time);
  double x = left;
  const double limit = right - timeWidth - kTimeGap;
  painter.setFont(QelTheme::headlineFont());
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRectF(x, firstRect.top(), std::max(0.0, limit - x), firstRect.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, line.title);
  // x advances by the same widths and gaps as in firstLine(), measured on the already elided
  // title, so that the capsule and the detail land where their room was computed.
  x += QFontMetricsF(painter.font()).horizontalAdvance(line.title) + kPartGap;
  if (line.showsCapsule) {
    const QFont bold = capsuleFont();
    painter.setFont(bold);
    const QFontMetricsF metrics(bold);
    const QString word = tr("Emergency");
    // Two points taller than the font and centred on the first line. A corner radius of half the
    // height makes the ends round.
    const QRectF capsule(x, firstRect.center().y() - metrics.height() / 2 - 1, capsuleWidth(word), metrics.height() + 2);
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.fillPath(path, QelTheme::badTint.resolved(palette()));
    painter.setPen(Qt::white);
    painter.drawText(capsule, Qt::AlignCenter, word);
    x = capsule.right() + kPartGap;
  }
  if (!line.detail.isEmpty()) {
    painter.setFont(captionFont());
    painter.setPen(tertiary(palette()));
    painter.drawText(QRectF(x, firstRect.top(), std::max(0.0, limit - x), firstRect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, line.detail);
  }
  // The facts fill the lower half and may use the full width up to the right inset, as the time
  // stands only on the first line.
  painter.setFont(QelTheme::subheadlineDigitsFont());
  const QFontMetricsF factsMetrics(painter.font());
  painter.setPen(secondary(palette()));
  painter.drawText(QRectF(left, mid, right - left, inner.bottom() - mid), Qt::AlignLeft | Qt::AlignVCenter,
                   factsMetrics.elidedText(factsText(), Qt::ElideRight, right - left));
}

// Message row ------------------------------------------------------------------------------------

QelHistoryMessageRow::QelHistoryMessageRow(QelHistoryMessage message, bool isSelected, QWidget* parent)
    : QAbstractButton(parent), message_(std::move(message)), isSelected_(isSelected) {
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(titleText());
  // The row shows two lines of the text; the whole of it is its tooltip and what a screen reader
  // reads.
  const QString summary = summaryText();
  setAccessibleDescription(summary.isEmpty() ? metaText() : metaText() + QStringLiteral(" \u00B7 ") + summary);
  // Qt shows a tooltip that looks like HTML as rich text, so the received summary goes through
  // qelPlainToolTip instead of being set directly.
  setToolTip(qelPlainToolTip(summary));
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // A layout asks for heightForWidth() only when the policy carries this flag. Without it a row
  // would keep the height computed for the hint's width, whatever width it got.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void QelHistoryMessageRow::setSelected(bool selected) {
  if (selected == isSelected_) return;
  isSelected_ = selected;
  update();
}

QString QelHistoryMessageRow::titleText() const {
  if (message_.subject) return QString::fromStdString(*message_.subject);
  return QString::fromStdString(historyEventTypeName(message_.type));
}

QString QelHistoryMessageRow::metaText() const {
  // Collecting the parts first puts the separator only between two that exist: a lone type or a
  // lone peer has none.
  QStringList parts;
  if (message_.type) parts << QString::fromStdString(historyEventTypeName(message_.type));
  if (message_.peer) parts << QStringLiteral("to ") + QString::fromStdString(*message_.peer);
  return parts.join(QStringLiteral(" \u00B7 "));
}

QString QelHistoryMessageRow::timeText() const {
  return QString::fromStdString(historyClockText(message_.t, QTimeZone::systemTimeZone()));
}

QString QelHistoryMessageRow::summaryText() const {
  return message_.summary ? QString::fromStdString(*message_.summary) : QString();
}

// 260 is just a width to start from; the height belongs to it, and a layout asks again for the
// width it really gives.
QSize QelHistoryMessageRow::sizeHint() const { return {260, heightForWidth(260)}; }

// The text's width is the row's less 24 for the insets, 34 for the disc and 12 for the gap: 190 of
// 260. With a headline of 17 and two summary lines of 15 the content is 17 + 2 + 30 = 49, and 6
// above and below make 61. Without a summary the disc's 34 decides, giving 46.
int QelHistoryMessageRow::heightForWidth(int width) const {
  const double headline = QFontMetricsF(QelTheme::headlineFont()).height();
  double height = headline + 2;
  if (!summaryText().isEmpty()) {
    const QFontMetricsF metrics(QelTheme::subheadlineDigitsFont());
    // The floor of 40 keeps the wrapping from being given a tiny or negative width while a layout
    // tries very narrow rows.
    const double textWidth = std::max(40.0, double(width) - 24 - 34 - 12);
    height += metrics.height() * double(QelWrappedLines::lay(summaryText(), QelTheme::subheadlineDigitsFont(), textWidth, 2).size());
  }
  return int(std::ceil(std::max(height, 34.0) + 12));
}

void QelHistoryMessageRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintBackground(painter, *this, isSelected_, isDown());
  const QRectF inner = QRectF(rect()).adjusted(12, 6, -12, -6);
  const QColor tint = historyEventTypeTint(message_.type).resolved(palette());
  QColor disc = tint;
  disc.setAlphaF(0.16f);
  const QRectF symbolFrame(inner.left(), inner.top(), 34, 34);
  // Without this the ellipse would get an outline from the painter's default pen. The texts below
  // set their own pens.
  painter.setPen(Qt::NoPen);
  painter.setBrush(disc);
  painter.drawEllipse(symbolFrame);
  std::string symbol = historyEventTypeSymbol(message_.type);
  // A symbol missing from QelSymbols is swapped for the general one before painting.
  if (!QelSymbols::has(symbol)) symbol = "text.bubble";
  // Nine points in on each side leave a 16-point symbol in the middle of the 34-point disc.
  QelSymbols::paint(painter, symbol, symbolFrame.adjusted(9, 9, -9, -9), tint);

  const double left = symbolFrame.right() + 12;
  const double right = inner.right();
  const double headline = QFontMetricsF(QelTheme::headlineFont()).height();
  const QRectF firstLine(left, inner.top(), right - left, headline + 2);
  painter.setFont(captionSemibold());
  const QString time = timeText();
  const double timeWidth = QFontMetricsF(painter.font()).horizontalAdvance(time);
  painter.setPen(secondary(palette()));
  painter.drawText(firstLine, Qt::AlignRight | Qt::AlignVCenter, time);
  // The time is never cut; the title gets what remains before it, and the type and peer only what
  // the title leaves.
  const double limit = right - timeWidth - 4;
  painter.setFont(QelTheme::headlineFont());
  const QFontMetricsF titleMetrics(painter.font());
  const QString title = titleMetrics.elidedText(titleText(), Qt::ElideRight, std::max(0.0, limit - left));
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRectF(left, firstLine.top(), limit - left, firstLine.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   title);
  const double x = left + titleMetrics.horizontalAdvance(title) + 6;
  if (const QString meta = metaText(); !meta.isEmpty() && x < limit) {
    painter.setFont(captionFont());
    painter.setPen(tertiary(palette()));
    painter.drawText(QRectF(x, firstLine.top(), limit - x, firstLine.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(painter.font()).elidedText(meta, Qt::ElideRight, limit - x));
  }
  // The same font and the same limit of two lines as in heightForWidth(), which reserved the room
  // for them.
  if (const QString summary = summaryText(); !summary.isEmpty()) {
    const QFont font = QelTheme::subheadlineDigitsFont();
    painter.setPen(secondary(palette()));
    QelWrappedLines::paint(painter, summary, font, QRectF(left, firstLine.bottom() + 2, right - left,
                                                          QFontMetricsF(font).height() * 2), 2);
  }
}
