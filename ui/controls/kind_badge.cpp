/*
 * Paints a round badge for a track in two steps: layout turns the options into parts and measures
 * without any colour, and paint resolves the colours and draws those parts from back to front. The
 * widget adds a margin around the square for marks that reach past it, and calls the same static
 * paint from paintEvent. Measures scale with the side, several with a lower limit that keeps small
 * badges legible.
 */
#include "ui/controls/kind_badge.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPalette>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/controls/symbols.h"
#include "ui/theme/theme.h"

namespace kind_badge_detail {

// A symbol of point size P covers about a 1.2 P square, as a symbol font's glyph of that size does.
constexpr double kSymbolBoxPerPoint = 1.2;
constexpr double kSemibold = 1.3;
constexpr double kBold = 1.6;

// The view points into the caller's string, so the options must outlive its use.
std::optional<std::string_view> view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

// These two table characters mark a symbol without an overlay; layout shows any other non-empty
// table as the overlay character.
bool isPlainTable(std::string_view table) { return table == "/" || table == "\\"; }

void drawSymbol(QPainter& painter, std::string_view name, QPointF centre, double pointSize,
                const QColor& color, double weight) {
  // For a badge of 28 a symbol of 0.44 × 28 = 12.32 points gets a box of about 14.8.
  const double side = pointSize * kSymbolBoxPerPoint;
  QelSymbols::paint(painter, name, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side),
                    color, weight);
}

// A border of width `width` drawn inside the edge of the circle inscribed in `square`.
void strokeInside(QPainter& painter, const QRectF& square, const QColor& color, double width) {
  // A pen is centred on its path, so moving the path in by half the width keeps the whole stroke
  // inside the circle.
  const double inset = width / 2;
  painter.setPen(QPen(color, width));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(square.adjusted(inset, inset, -inset, -inset));
}

// Fonts are sized in points of the badge's coordinates, whatever the device's resolution.
QFont fontOfPoints(const QPainter& painter, double points, QFont::Weight weight) {
  QFont font;
  // Qt multiplies a point size by dpi / 72, and the inverse factor cancels that: 8 points at 96
  // dpi are set as 6 and come out 8 units high. Without a usable resolution 72 leaves the size as
  // it is.
  const int dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
  font.setPointSizeF(points * 72.0 / (dpi > 0 ? dpi : 72));
  font.setWeight(weight);
  return font;
}

// The frame of a corner mark of `width` × `height` in the bottom corner, pushed out by `offset`.
QRectF cornerFrame(const QRectF& square, bool trailing, bool rightToLeft, double width, double height,
                   double offset) {
  // The trailing corner is on the right in left-to-right layouts and on the left in right-to-left
  // ones; the leading corner is the reverse.
  const bool right = trailing != rightToLeft;
  const double x = right ? square.right() - width + offset : square.left() - offset;
  return QRectF(x, square.bottom() - height + offset, width, height);
}

}  // namespace kind_badge_detail

QelKindBadge::QelKindBadge(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
  // A picture beside a text that already says what it is: nothing to focus or read out.
  setFocusPolicy(Qt::NoFocus);
  // Clicks go to whatever the badge sits on.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
}

void QelKindBadge::setOptions(Options options) {
  // The comparison is defaulted in Options, so a field added there takes part without a change
  // here.
  if (options == options_) return;
  options_ = std::move(options);
  // The side may have changed, and the fixed size does not follow sizeHint by itself.
  setFixedSize(sizeHint());
  update();
}

double QelKindBadge::markRoom(double size) {
  // Written as a negation so that NaN gives no room either.
  if (!(size > 0)) return 0;
  // 0.08 is the globe's push past the square in paint, and the overlay's 0.06 fits within it. A
  // side of 28 gives 2.74, rounded up to 3, so the widget is 34 wide.
  return std::ceil(size * 0.08 + 0.5);
}

QRectF QelKindBadge::square() const {
  const double size = options_.size > 0 ? options_.size : 0;
  const double room = markRoom(options_.size);
  return QRectF(room, room, size, size);
}

QSize QelKindBadge::sizeHint() const {
  const double size = options_.size > 0 ? options_.size : 0;
  const int side = int(std::ceil(size + 2 * markRoom(options_.size)));
  return QSize(side, side);
}

std::string_view QelKindBadge::stationSymbolName(const std::optional<QelAprsSymbol>& symbol) {
  // Without an APRS symbol the answer is a map pin, the same as for the category other.
  if (!symbol) return "mappin";
  using C = QelAprsSymbol::Category;
  switch (symbol->category()) {
    case C::vehicle: return "car.fill";
    case C::aircraft: return "airplane";
    case C::balloon: return "balloon.fill";
    case C::boat: return "sailboat.fill";
    case C::person: return "figure.walk";
    case C::weather: return "cloud.sun.fill";
    case C::digipeater: return "antenna.radiowaves.left.and.right";
    case C::gateway: return "network";
    case C::home: return "house.fill";
    case C::emergency: return "exclamationmark.triangle.fill";
    case C::other: return "mappin";
  }
  return "mappin";
}

std::string_view QelKindBadge::defaultSymbolName(QelTrackKind kind) {
  switch (kind) {
    case QelTrackKind::station: return "antenna.radiowaves.left.and.right";
    case QelTrackKind::vessel: return "ferry";
    case QelTrackKind::gps: return "location.fill";
    case QelTrackKind::drone: return "drone";
    case QelTrackKind::balloon: return "balloon.fill";
    case QelTrackKind::transit: return "bus.fill";
    case QelTrackKind::aircraft:
    case QelTrackKind::glider: return {};
  }
  return {};
}

// Works out the parts from the options alone, in this order: glyph or symbol, then background and
// ring, then the corner marks and the emergency ring.
QelKindBadge::Layout QelKindBadge::layout(const Options& options) {
  using namespace kind_badge_detail;
  const double size = options.size;
  Layout result;
  if (options.kind == QelTrackKind::aircraft) {
    result.glyph = QelGlyphs::Aircraft::forCategory(view(options.category), options.addressType, options.qualifier);
  } else if (options.kind == QelTrackKind::glider) {
    std::optional<int64_t> type;
    if (options.aircraftType) type = *options.aircraftType;
    result.glyph = QelGlyphs::Aircraft::glyph(type, view(options.category), options.isReceiver,
                                              options.isWeatherStation);
  } else if (options.kind == QelTrackKind::station && (options.stationSymbol || options.isObject)) {
    // An object without an APRS symbol comes here too and gets the map pin. A plain station
    // without one goes to the last branch and shows symbolName or its kind's antenna.
    result.symbol = stationSymbolName(options.stationSymbol);
    result.symbolPointSize = size * 0.42;
  } else {
    result.symbol = options.symbolName ? std::string_view(*options.symbolName) : defaultSymbolName(options.kind);
    result.symbolPointSize = size * 0.44;
  }
  if (result.glyph) {
    // A glyph that rotates is turned by 90 degrees when no heading is known; one that does not
    // rotate ignores the heading.
    result.rotation = result.glyph->rotates ? options.heading.value_or(90) : 0;
    result.isOutlined = options.isRelayed || options.isInternet;
    // Below a side of about 22 the lower limit of 1 takes over; a side of 28 gives 1.26.
    result.outlineWidth = std::max(size * 0.045, 1.0);
  }
  const bool marked = options.isObject || options.isInternet;
  result.backgroundOpacity = marked ? 0.06 : 0.16;
  if (marked) result.ringWidth = std::max(size * 0.04, 1.0);
  // An overlay symbol carries its overlay character where the table character would be.
  if (options.stationSymbol && !options.stationSymbol->table.empty() &&
      !isPlainTable(options.stationSymbol->table)) {
    result.overlay = QString::fromStdString(options.stationSymbol->table);
    // At a side of 28 the fraction gives 7.84, so the lower limit of 8 applies.
    result.overlayPointSize = std::max(size * 0.28, 8.0);
  }
  // The overlay character has a fixed place in the trailing corner, so the globe moves to the
  // leading one when both are shown.
  if (options.isInternet) result.globe = result.overlay ? Corner::bottomLeading : Corner::bottomTrailing;
  if (options.isEmergency) result.emergencyRingWidth = std::max(size * 0.06, 2.0);
  return result;
}

QColor QelKindBadge::color(const Options& options, const QPalette& palette) {
  return (options.isQuiet ? QelTheme::neutralTint : QelTheme::tint(options.kind)).resolved(palette);
}

QTransform QelKindBadge::glyphTransform(const QRectF& bounds, double width, double height, double rotation) {
  // The lower limit of 1 avoids a division by zero for an empty outline.
  const double extent = std::max({bounds.width(), bounds.height(), 1.0});
  // A glyph 24 units long in a canvas 28 wide is scaled by 16.8 / 24 = 0.7.
  const double scale = width * 0.6 / extent;
  QTransform transform;
  // QTransform applies the last call first: a point is centred on the origin, scaled, turned and
  // only then moved to the canvas centre. Another order would turn the glyph around the wrong
  // point.
  transform.translate(width / 2, height / 2);
  transform.rotateRadians(rotation * std::numbers::pi / 180);
  transform.scale(scale, scale);
  transform.translate(-bounds.center().x(), -bounds.center().y());
  return transform;
}

void QelKindBadge::paint(QPainter& painter, const QRectF& frame, const Options& options, const QPalette& palette) {
  using namespace kind_badge_detail;
  const double size = options.size;
  // Zero, negative, NaN and infinite sides paint nothing.
  if (!(size > 0) || !std::isfinite(size)) return;
  const Layout parts = layout(options);
  const QColor color = QelKindBadge::color(options, palette);
  const QRectF square(frame.center().x() - size / 2, frame.center().y() - size / 2, size, size);
  const bool rightToLeft = painter.layoutDirection() == Qt::RightToLeft;

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);

  // The tinted circle behind the symbol.
  QColor fill = color;
  fill.setAlphaF(float(parts.backgroundOpacity));
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawEllipse(square);

  if (parts.glyph) {
    const QPainterPath& path = *parts.glyph->path;
    const QTransform toCanvas = glyphTransform(path.boundingRect(), size, size, parts.rotation);
    // Qt applies the left factor first, so the glyph is placed in a canvas at the origin and then
    // moved to the square. Mapping the path instead of the painter keeps the pen unscaled: a 1.26
    // outline would shrink to about 0.88 under a scale of 0.7.
    const QPainterPath placed = (toCanvas * QTransform::fromTranslate(square.left(), square.top())).map(path);
    if (parts.isOutlined) {
      QPen pen(color, parts.outlineWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
      pen.setMiterLimit(10);
      painter.setPen(pen);
      painter.setBrush(Qt::NoBrush);
    } else {
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
    }
    painter.drawPath(placed);
  } else if (!parts.symbol.empty()) {
    drawSymbol(painter, parts.symbol, square.center(), parts.symbolPointSize, color, kSemibold);
  }

  if (parts.ringWidth) {
    QColor ring = color;
    ring.setAlphaF(0.6f);
    strokeInside(painter, square, ring, *parts.ringWidth);
  }

  if (parts.globe != Corner::none) {
    const double side = size * 0.4;
    const QRectF box = cornerFrame(square, parts.globe == Corner::bottomTrailing, rightToLeft, side, side,
                                   size * 0.08);
    painter.setPen(Qt::NoPen);
    // A disc in the window colour hides the ring and the tinted circle, so the globe stands clear
    // of both.
    painter.setBrush(palette.color(QPalette::Window));
    painter.drawEllipse(box);
    drawSymbol(painter, "globe", box.center(), size * 0.3, color, kBold);
  }

  if (parts.overlay) {
    QFont font = fontOfPoints(painter, parts.overlayPointSize, QFont::ExtraBold);
    // Measured for the painter's device, the same one whose resolution set the font's size.
    const QFontMetricsF metrics(font, painter.device());
    const double minimum = size * 0.36;
    const double width = std::max(minimum, metrics.horizontalAdvance(*parts.overlay));
    const double height = std::max(minimum, metrics.height());
    const QRectF box = cornerFrame(square, true, rightToLeft, width, height, size * 0.06);
    // The disc takes the shorter side, so a wide overlay text runs past it instead of making it
    // larger.
    const double diameter = std::min(width, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(box.center().x() - diameter / 2, box.center().y() - diameter / 2, diameter, diameter));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, *parts.overlay);
  }

  // Drawn last, so that no other part of the badge covers the warning.
  if (parts.emergencyRingWidth) strokeInside(painter, square, QelTheme::badTint.resolved(palette), *parts.emergencyRingWidth);

  painter.restore();
}

void QelKindBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // paint reads the painter's direction to choose the corners, so it has to be set before the
  // call.
  painter.setLayoutDirection(layoutDirection());
  paint(painter, square(), options_, palette());
}
