// The label pass of the tracks canvas: what each label says and where it goes.
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

#include "map/view/label_layout.h"
#include "map/view/tracks_map_canvas.h"
#include "texts/aircraft_sections.h"
#include "texts/aprs_texts.h"
#include "texts/display_formats.h"
#include "texts/glider_texts.h"
#include "texts/sonde_texts.h"
#include "texts/track_names.h"

namespace tracks_map_labels_detail {

std::optional<std::string> speedText(const QelTrack& track) {
  if (track.speed && *track.speed >= 1) return std::to_string(*track.speed) + " kt";
  return std::nullopt;
}

bool isEmergencySquawk(const std::string& squawk) {
  return squawk == "7500" || squawk == "7600" || squawk == "7700";
}

QSizeF bound(TracksMapCanvas::TextStyle style) {
  return style == TracksMapCanvas::TextStyle::operatorLabel ? QSizeF(160, 30) : QSizeF(240, 40);
}

// Whether even the smallest box its label can have (`least`) finds no free place around the
// point. Each candidate of a larger box contains the same candidate of a smaller one (they share
// an anchored edge or centre line), so a point that fails this cannot place its label: its other
// texts need not be built or measured at all.
bool noPlaceForAnyLabel(const QelLabelLayout& layout, QPointF point, QSizeF least) {
  for (const QRectF& rect : QelLabelLayout::headCandidates(point, least))
    if (layout.isFree(rect)) return false;
  return true;
}

}  // namespace tracks_map_labels_detail

std::optional<std::string> TracksMapCanvas::stationLabelDetail(const QelTrack& track) {
  namespace d = tracks_map_labels_detail;
  if (!track.station) return d::speedText(track);
  const QelStation& station = *track.station;
  if (qelHasWeather(station)) {
    if (station.weather && station.weather->temperature) return fahrenheitText(*station.weather->temperature);
    return std::nullopt;  // a weather station never shows its speed
  }
  if (station.isMobile()) return d::speedText(track);
  return std::nullopt;
}

std::optional<std::string> TracksMapCanvas::labelDetail(const QelTrack& track) {
  switch (track.kind()) {
    case QelTrackKind::aircraft: {
      const std::optional<QelAircraft> aircraft = track.aircraft.optional();
      if (aircraft && aircraft->onGround == true) return "GND";
      if (!track.altitude) return std::nullopt;
      std::string text = altitudeText(*track.altitude);
      if (aircraft)
        if (const auto arrow = qelVerticalTrendArrow(*aircraft)) text += *arrow;
      return text;
    }
    case QelTrackKind::station: return stationLabelDetail(track);
    case QelTrackKind::vessel:
      if (track.vessel && track.vessel->speedOverGround && *track.vessel->speedOverGround >= 0.5)
        return knotsText(*track.vessel->speedOverGround);
      return std::nullopt;
    case QelTrackKind::gps: return std::nullopt;
    case QelTrackKind::drone: {
      std::optional<int64_t> feet;
      // A height that is not finite or beyond any sensible range counts as absent.
      if (track.drone && track.drone->height && std::isfinite(*track.drone->height) &&
          std::abs(*track.drone->height) < 1e12)
        feet = qelRoundedInteger(*track.drone->height * 3.28084);
      else if (track.altitude)
        feet = *track.altitude;
      if (!feet) return std::nullopt;
      return qelLocaleIntegerText(*feet) + " ft";
    }
    case QelTrackKind::balloon:
      if (track.sonde) return qelMapLabel(*track.sonde);
      return std::nullopt;
    case QelTrackKind::transit:
      if (!track.transit) return std::nullopt;
      if (track.transit->headsign) return track.transit->headsign;
      return track.transit->label;
    case QelTrackKind::glider:
      if (track.glider) return qelMapAltitudeText(*track.glider, track.altitude);
      return std::nullopt;
  }
  return std::nullopt;
}

QFont TracksMapCanvas::labelFont(TextStyle style) {
  static const QFont fonts[4] = {makeLabelFont(TextStyle::name), makeLabelFont(TextStyle::detail),
                                 makeLabelFont(TextStyle::squawk), makeLabelFont(TextStyle::operatorLabel)};
  return fonts[int(style)];
}

QFont TracksMapCanvas::makeLabelFont(TextStyle style) {
  QFont font;
  switch (style) {
    case TextStyle::name:
      font.setPixelSize(11);
      font.setWeight(QFont::DemiBold);
      break;
    case TextStyle::detail:
      font.setPixelSize(10);
      font.setWeight(QFont::Medium);
      break;
    case TextStyle::squawk:
      font.setPixelSize(10);
      font.setWeight(QFont::Bold);
      break;
    case TextStyle::operatorLabel:
      font.setPixelSize(10);
      font.setWeight(QFont::DemiBold);
      break;
  }
  return font;
}

QColor TracksMapCanvas::labelColour(TextStyle style, const QelMapPalette& palette) {
  switch (style) {
    case TextStyle::detail: return palette.labelSecondaryText;
    case TextStyle::squawk: return palette.emergency;
    case TextStyle::name:
    case TextStyle::operatorLabel: break;
  }
  return palette.labelText;
}

QSizeF TracksMapCanvas::measureText(const std::string& text, TextStyle style) {
  static_assert(int(TextStyle::operatorLabel) < QelLabelTexts::kStyles);
  return labelTexts.measure(text, int(style), labelFont(style), tracks_map_labels_detail::bound(style));
}

std::vector<TracksMapCanvas::Label> TracksMapCanvas::planLabels(const std::vector<Head>& heads,
                                                                const std::vector<OperatorPoint>& points,
                                                                const TracksMapSnapshot& snapshot, QSizeF size,
                                                                const Measure& measure) {
  namespace d = tracks_map_labels_detail;
  QelLabelLayout layout(size, snapshot.obstacles);
  std::vector<QPointF> headPoints;
  headPoints.reserve(heads.size());
  for (const Head& head : heads) headPoints.push_back(head.point);
  layout.reserveHeads(headPoints);
  for (const OperatorPoint& point : points) layout.reserveOperatorPoint(point.point);

  std::vector<const Head*> order;
  for (const Head& head : heads)
    if (head.isSelected) order.push_back(&head);
  // Own positions are never labelled; which heads are is asked only of those with room, as most
  // of a crowded map have none.
  if (snapshot.showLabels && snapshot.isLive) {
    for (auto it = heads.rbegin(); it != heads.rend(); ++it)
      if (!it->isSelected) order.push_back(&*it);
  }

  std::vector<Label> labels;
  int placed = 0;
  for (const Head* head : order) {
    if (placed >= kMaxHeadLabels) break;
    // The smallest box any label can have rules out the heads hemmed in on every side before
    // anything is made; then the name, as the box is at least its size and the margins, rules
    // out most of the others before their other texts are made.
    if (!head->isSelected && d::noPlaceForAnyLabel(layout, head->point, QSizeF(12, 4))) continue;
    if (!head->isSelected && head->track->kind() == QelTrackKind::gps) continue;
    std::vector<LabelPart> parts;
    parts.push_back({qelDisplayName(*head->track), TextStyle::name, {}, {}});
    parts.front().size = measure(parts.front().text, parts.front().style);
    const QSizeF least(12 + parts.front().size.width(), parts.front().size.height() + 4);
    if (!head->isSelected && d::noPlaceForAnyLabel(layout, head->point, least)) continue;
    if (auto detail = labelDetail(*head->track)) parts.push_back({std::move(*detail), TextStyle::detail, {}, {}});
    const QelTrack& track = *head->track;
    if (track.kind() == QelTrackKind::aircraft && track.aircraft)
      if (std::optional<std::string> squawk = track.aircraft->squawk;
          squawk && d::isEmergencySquawk(*squawk))
        parts.push_back({std::move(*squawk), TextStyle::squawk, {}, {}});
    double width = 12 - 5, height = 0;
    for (LabelPart& part : parts) {
      if (&part != &parts.front()) part.size = measure(part.text, part.style);
      width += part.size.width() + 5;
      height = std::max(height, part.size.height());
    }
    const QSizeF box(width, height + 4);
    const auto candidates = QelLabelLayout::headCandidates(head->point, box);
    const std::optional<QRectF> rect = layout.place(candidates, head->isSelected);
    if (!rect) continue;
    double cursor = rect->left() + 6;
    for (LabelPart& part : parts) {
      part.anchor = QPointF(cursor, rect->center().y());
      cursor += part.size.width() + 5;
    }
    labels.push_back(Label{*rect, std::move(parts), false});
    ++placed;
  }

  for (const OperatorPoint& point : points) {
    if (!point.head.isSelected && !snapshot.showLabels) continue;
    LabelPart part{point.label, TextStyle::operatorLabel, measure(point.label, TextStyle::operatorLabel), {}};
    const QSizeF box(part.size.width() + 10, part.size.height() + 3);
    const std::optional<QRectF> rect =
        layout.place(QelLabelLayout::operatorCandidates(point.point, box), point.head.isSelected);
    if (!rect) continue;
    part.anchor = QPointF(rect->left() + 5, rect->center().y());
    labels.push_back(Label{*rect, {std::move(part)}, true});
  }
  return labels;
}

void TracksMapCanvas::drawLabels(QPainter& painter, const std::vector<Head>& heads,
                                 const std::vector<OperatorPoint>& points, const TracksMapSnapshot& snapshot,
                                 QSizeF size) {
  const std::vector<Label> labels = planLabels(
      heads, points, snapshot, size, [this](const std::string& text, TextStyle style) { return measureText(text, style); });
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  for (const Label& label : labels) {
    QPainterPath capsule;
    const double radius = label.rect.height() / 2;
    capsule.addRoundedRect(label.rect, radius, radius);
    painter.fillPath(capsule, snapshot.palette.labelBackground);
    for (const LabelPart& part : label.parts) {
      const QFont font = labelFont(part.style);
      painter.setFont(font);
      painter.setPen(labelColour(part.style, snapshot.palette));
      // Drawn at its natural size on one row, its line centred on the anchor: a text wider than
      // its bound runs past the box.
      const double lineHeight = labelTexts.lineHeight(int(part.style), font);
      painter.drawStaticText(QPointF(part.anchor.x(), part.anchor.y() - lineHeight / 2),
                             labelTexts.laidOut(part.text, int(part.style), font));
    }
  }
  painter.restore();
}
