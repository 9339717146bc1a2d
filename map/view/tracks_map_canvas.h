#pragma once
// The canvas of tracks: for every track of its snapshot, in order, the trail (a cached path in map
// coordinates), then the drone operator points, the heads (selected ones last, so they are never
// covered) and finally the labels. One canvas draws the current tracks and another, beneath it,
// the expired ones. Heads, rings and labels are sized in screen points; trails are kept in map
// coordinates and moved onto the canvas as they are stroked.
//
// A canvas owns what it keeps between passes: its trail layer (scratch image and batch), its
// head sprites and its measured label texts. It is drawn on one thread at a time and shares its
// trails and heads out to the band pool itself.

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "map/track_path.h"
#include "map/view/cached_layer.h"
#include "map/view/head_sprites.h"
#include "map/view/label_texts.h"
#include "map/view/map_snapshots.h"
#include "map/view/trail_layer.h"
#include "model/track.h"
#include "model/track_snapshot.h"

class QPainter;
class QPainterPath;

class TracksMapCanvas : public QelCachedLayer<TracksMapSnapshot> {
 public:
  explicit TracksMapCanvas(int zOrder = kCurrentTracksOrder, SnapshotSource source = {})
      : QelCachedLayer(zOrder, std::move(source)) {}
  // The drawing job reads the trail layer, the head sprites and the label texts: it stops before
  // they go.
  ~TracksMapCanvas() override { stopWorkers(); }
  TracksMapCanvas(const TracksMapCanvas&) = delete;
  TracksMapCanvas& operator=(const TracksMapCanvas&) = delete;

  struct Head {
    QelTrackRef track;  // never null
    QPointF point;                     // canvas points
    std::optional<double> direction;   // radians clockwise from north; none: drawn unturned
    bool isSelected = false;
  };

  struct OperatorPoint {
    Head head;       // the drone's head
    QPointF point;   // the operator's position, canvas points
    std::string label;  // "Operator", "Take-off" or "Operator (fixed)"
  };

  // The styles of the label texts.
  enum class TextStyle { name, detail, squawk, operatorLabel };

  struct LabelPart {
    std::string text;
    TextStyle style = TextStyle::name;
    QSizeF size;  // measured within the style's bound
    QPointF anchor;  // leading-centre anchor: left edge, vertical middle
  };

  struct Label {
    QRectF rect;  // the capsule
    std::vector<LabelPart> parts;
    bool isOperatorPoint = false;
  };

  // The size a text takes within its style's bound.
  using Measure = std::function<QSizeF(const std::string& text, TextStyle style)>;

  static constexpr int kMaxHeadLabels = 60;

  // The whole pass; nothing without a trail cache or a projection in the snapshot.
  void draw(QPainter& painter, const TracksMapSnapshot& snapshot, QSizeF size);

  // The heads of a pass, culled to the canvas grown by 20 points, in snapshot order; trails are
  // stroked into `painter` on the way when one is given.
  std::vector<Head> collectHeads(const TracksMapSnapshot& snapshot, QSizeF size, QPainter* painter);

  // The track colour: quiet once expired, else the colour of its kind.
  static QColor trackColour(const QelTrack& track, const QelMapPalette& palette);
  static std::optional<double> headDirection(const QelTrack& track, const QelTrackPath::Entry& entry);
  static std::vector<OperatorPoint> operatorPoints(const std::vector<Head>& heads, const TracksMapSnapshot& snapshot);

  // Strokes one trail on the unscaled painter, moved onto the canvas.
  static void drawTrail(QPainter& painter, const QelTrack& track, const QelTrackPath::Entry& entry,
                        bool isSelected, const TracksMapSnapshot& snapshot);
  static void drawOperatorPoint(QPainter& painter, const OperatorPoint& point, const QelMapPalette& palette);
  // The head drawers below take the lane that draws (the band pool's worker; 0 off the pool):
  // each lane keeps sprite scratch of its own.
  void drawHead(QPainter& painter, const Head& head, const TracksMapSnapshot& snapshot, int lane = 0);
  // Every head, the selected ones last. When the painter draws straight into an image, the image
  // is drawn in horizontal bands across threads (QelHeadBands); the pixels are those of the heads
  // drawn one by one.
  void drawHeads(QPainter& painter, const std::vector<Head>& heads, const TracksMapSnapshot& snapshot);
  void drawAircraftHead(QPainter& painter, const Head& head, QPointF p, const QColor& colour,
                        const QelMapPalette& palette, int lane = 0);
  void drawVesselHead(QPainter& painter, const Head& head, QPointF p, const QColor& colour,
                      const QelMapPalette& palette, int lane = 0);
  // APRS stations: range, area object, ambiguity, symbol, wind, overlay and signpost.
  static void drawStationHead(QPainter& painter, const Head& head, QPointF p, const QColor& colour,
                              const TracksMapSnapshot& snapshot);
  static void drawAreaObject(QPainter& painter, const QelLocation& location, QPointF p,
                             const QelAreaObject& area, const TracksMapSnapshot& snapshot);
  // The disc under the head of a track in distress.
  static void drawEmergencyRing(QPainter& painter, QPointF p, double diameter, const QelMapPalette& palette);

  // Head styles on a glyph already placed in canvas points.
  using HeadStyle = QelHeadStyle;
  static void drawGlyph(QPainter& painter, const QPainterPath& glyph, HeadStyle style, const QColor& colour,
                        const QelMapPalette& palette);
  // The same for a glyph in its own coordinates, drawn at p turned by `angle` and scaled: stamped
  // from the canvas's head sprites.
  void drawGlyph(QPainter& painter, const QPainterPath& glyph, QPointF p, double angle, double scale,
                 HeadStyle style, const QColor& colour, const QelMapPalette& palette, int lane = 0);
  // The glyph of a head of a kind drawn as one (aircraft, drones, transit, gliders, vessels with a
  // direction, SAR aircraft and AIS stations), as drawGlyph takes it; none for the others.
  struct GlyphHead {
    const QPainterPath* glyph = nullptr;
    double angle = 0, scale = 1;
    HeadStyle style = HeadStyle::radio;
    QColor colour;
  };
  static std::optional<GlyphHead> headGlyph(const Head& head, const QColor& colour);
  // The glyph of an aircraft's head, of its record as the caller unpacked it (null: none).
  static GlyphHead aircraftGlyph(const Head& head, const QColor& colour, const QelAircraft* aircraft);
  // drawGlyph of such a glyph at p.
  void drawGlyph(QPainter& painter, const GlyphHead& glyph, QPointF p, const QelMapPalette& palette, int lane);
  // The glyph of a head that is its glyph alone, drawn at the painter's opacity with no ring, disc
  // or dot: most heads of a map, which drawHeads stamps from a list made once for all bands.
  static std::optional<GlyphHead> glyphAlone(const Head& head, const TracksMapSnapshot& snapshot);
  // A glyph outline moved to p, turned by `angle` (radians, clockwise) and scaled.
  static QPainterPath placeGlyph(const QPainterPath& glyph, QPointF p, double angle, double scale);

  // Labels ---------------------------------------------------------------------------------
  static std::optional<std::string> labelDetail(const QelTrack& track);
  static std::optional<std::string> stationLabelDetail(const QelTrack& track);
  // Where every label of the pass goes and what it holds, in drawing order.
  static std::vector<Label> planLabels(const std::vector<Head>& heads, const std::vector<OperatorPoint>& points,
                                       const TracksMapSnapshot& snapshot, QSizeF size, const Measure& measure);
  void drawLabels(QPainter& painter, const std::vector<Head>& heads, const std::vector<OperatorPoint>& points,
                  const TracksMapSnapshot& snapshot, QSizeF size);
  static QFont labelFont(TextStyle style);  // made once per style
  static QFont makeLabelFont(TextStyle style);
  static QColor labelColour(TextStyle style, const QelMapPalette& palette);
  // The font measure: the text's size within 240 × 40 (160 × 30 for operator points); each
  // distinct text is laid out once.
  QSizeF measureText(const std::string& text, TextStyle style);

  static bool isInternetFed(const QelTrack& track);
  static QColor withOpacity(QColor colour, double opacity);

 protected:
  void render(QPainter& painter, const TracksMapSnapshot& snapshot, QSizeF size) override {
    draw(painter, snapshot, size);
  }

 private:
  QelTrailLayer trailLayer;
  QelHeadSprites sprites;
  QelLabelTexts labelTexts;
};
