#pragma once
// The glyph heads of a tracks canvas, drawn once into small images and stamped: filling the
// stroked outlines of 2,000 heads costs Qt's rasteriser about a hundred milliseconds, stamping
// them a few. A head is kept per glyph, scale, style, colours, opacity, whole degree of turn and
// half-pixel position within its pixel, which no eye tells from the head drawn in place; the set
// of keys is bounded by those steps, not by the number of tracks. Where a painter cannot take a
// stamp, the head is filled from its glyph's outlines, made once per glyph, scale and width.
//
// One canvas owns one cache. Its heads may be drawn on several threads at once (in bands on the
// band pool), each in a lane of its own, numbered as the pool's workers: a lane keeps the
// outlines it made and where it found its sprites, so a sprite already seen takes no lock. It
// files them by family (everything of a head but its turn and position in the pixel), each
// family a table of its turns and positions: heads of one family, as most heads of a map are,
// find their sprite by an index, not a hash. The sprites themselves are shared, in shards with a
// lock each, and made outside the lock. Where the painter would copy a sprite through at whole
// pixels, the sprite is blended into the image directly (QelPainterPixels::blendImage).

#include <QtCore/QPoint>
#include <QtCore/QPointF>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>
#include <QtGui/QTransform>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "map/map_palette.h"
#include "map/view/painter_pixels.h"

class QPainter;

// How a head's glyph is drawn: filled over a halo (radio), an outline on the label background
// (internet) or an outline alone (relayed).
enum class QelHeadStyle { radio, internet, relayed };

class QelHeadSprites {
 public:
  QelHeadSprites();
  ~QelHeadSprites();

  // Lanes 0 .. count − 1 may draw; called before the lanes start, never while one draws.
  void reserveLanes(int count);
  // Set while heads are drawn in bands: a full shard then waits for the bands to finish before
  // it starts afresh, as the other lanes may hold its sprites.
  void setInBands(bool inBands) { this->inBands.store(inBands, std::memory_order_relaxed); }

  // The glyph, in its own coordinates, drawn at p turned by `angle` (radians, clockwise) and
  // scaled, in `style`, by lane `lane`.
  void drawGlyph(QPainter& painter, const QPainterPath& glyph, QPointF p, double angle, double scale,
                 QelHeadStyle style, const QColor& colour, const QelMapPalette& palette, int lane = 0);

  // What stamping into a painter reads of it, read once for all the heads it draws: none where
  // drawGlyph would not blend its stamps into the painter's image itself. Valid while the
  // painter's transform, opacity, hints, composition and clip stay as they were.
  struct Surface {
    QTransform toDevice;
    QelPainterPixels::Target target;
    double opacity = 1;
    bool antialiased = true;
    QRgb halo = 0, background = 0;
  };
  static std::optional<Surface> surface(QPainter& painter, const QelMapPalette& palette);
  // drawGlyph's stamp on a surface of its painter, with its pixels, and true; false, drawing
  // nothing, where drawGlyph would draw the head otherwise (then it is left to drawGlyph).
  bool stamp(const Surface& surface, const QPainterPath& glyph, QPointF p, double angle, double scale,
             QelHeadStyle style, QRgb colour, int lane = 0);

 private:
  struct Family {
    const QPainterPath* glyph = nullptr;
    double scale = 1, deviceScale = 1, opacity = 1;
    int style = 0;
    QRgb colour = 0, halo = 0, background = 0;
    bool antialiased = true;
    friend bool operator==(const Family&, const Family&) = default;
  };
  struct Key {
    Family family;
    int degree = 0, stepX = 0, stepY = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  struct Sprite {
    QImage image;
    QPoint origin;  // the pixel of the image on which the head's own pixel lands
    std::vector<QelPainterPixels::RowSpan> spans;  // of the image, so its clear margin is not read
  };
  // A family's sprites as a lane found them, by turn and position; null where not yet looked up.
  struct Table {
    Family family;
    std::vector<const Sprite*> sprites;
  };
  struct Lane {
    uint64_t generation = 0;
    std::vector<Table> tables;
    size_t lastTable = 0;
    std::map<const QPainterPath*, QPainterPath> flats;
    std::map<std::tuple<const QPainterPath*, double, double>, QPainterPath> outlines;
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<Key, Sprite, KeyHash> sprites;
  };

  // The key of a head at device point `at` (finite and within range), drawn with `family`'s
  // glyph, scale and style.
  static Key keyAt(const Family& family, QPointF at, double angle);
  // Stamps the head; false, drawing nothing, when the painter cannot take a stamp.
  bool stamp(QPainter& painter, const QPainterPath& glyph, QPointF p, double angle, double scale, QelHeadStyle style,
             const QColor& colour, const QelMapPalette& palette, Lane& lane);
  const Sprite& find(const Key& key, Lane& lane);
  static Sprite make(const Key& key, Lane& lane);
  // The head filled from its outlines, in place.
  static void drawDirect(QPainter& painter, const QPainterPath& glyph, QPointF p, double angle, double scale,
                         QelHeadStyle style, const QColor& colour, const QelMapPalette& palette, Lane& lane);
  // The glyph flattened once, and its stroke of `width` at `scale`, both in the glyph's own
  // coordinates.
  static const QPainterPath& flatGlyph(const QPainterPath& glyph, Lane& lane);
  static const QPainterPath& glyphStroke(const QPainterPath& glyph, double scale, double width, Lane& lane);

  static constexpr int kSteps = 2;  // positions per pixel and axis
  static constexpr size_t kTableSize = 360 * kSteps * kSteps;
  static constexpr size_t kLimit = 4096;
  static constexpr size_t kLaneTables = 32;  // families a lane keeps; a map shows a few dozen at most
  std::atomic<bool> inBands{false};
  std::atomic<uint64_t> generation{0};  // moves on when a shard starts afresh
  std::array<Shard, 16> shards;
  std::vector<std::unique_ptr<Lane>> lanes;  // apart, so no two lanes share a cache line
};
