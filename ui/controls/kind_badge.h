#pragma once
// The small round icon that says what kind of thing a track is, drawn the same way by the traffic
// list, the track inspector, the history rows, the dock and the feed and source badges: a circle
// tinted with the kind's colour holding the kind's symbol (aircraft and glider outlines turned to
// the heading, an APRS station's symbol, or the kind's own symbol), with marks for objects,
// internet tracks, APRS overlay characters and emergencies.
//
// Embedding views call paint() with their own painter; QelKindBadge itself is a widget that
// paints one badge. Every measure is a fraction of the badge's side; the corner marks reach past
// the square and are not clipped.

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QTransform>
#include <QtWidgets/QWidget>

#include <optional>
#include <string>
#include <string_view>

#include "map/glyphs.h"
#include "model/aprs/symbol.h"
#include "model/records/aircraft.h"
#include "model/track_kind.h"

class QPainter;
class QPalette;

class QelKindBadge : public QWidget {
  Q_OBJECT

 public:
  // What one badge shows. Callers fill the fields that apply to the track and leave the rest.
  struct Options {
    QelTrackKind kind = QelTrackKind::aircraft;
    std::optional<int> heading;  // whole degrees clockwise from north
    bool isQuiet = false;        // everything grey but the overlay character and emergency ring
    double size = 28;            // side of the square in points
    std::optional<std::string> category;  // emitter category as reported
    std::optional<QelAircraft::AddressType> addressType;
    std::optional<QelAircraftUat::AddressQualifier> qualifier;
    bool isRelayed = false;  // outline glyph
    bool isEmergency = false;
    std::optional<QelAprsSymbol> stationSymbol;
    bool isObject = false;    // APRS object or item
    bool isInternet = false;  // outline glyph, lighter fill, ring and globe
    std::optional<std::string> symbolName;  // replaces the kind's own symbol (not glyphs, not APRS)
    std::optional<int> aircraftType;        // glider network aircraft type
    bool isReceiver = false;
    bool isWeatherStation = false;

    friend bool operator==(const Options&, const Options&) = default;
  };

  enum class Corner { none, bottomTrailing, bottomLeading };

  // The badge's parts for a set of options, before any colour is resolved. Measures in points.
  struct Layout {
    // Aircraft and glider outline; otherwise the symbol below.
    std::optional<QelGlyphs::Aircraft> glyph;
    double rotation = 0;        // degrees, clockwise on screen
    bool isOutlined = false;    // glyph stroked rather than filled
    double outlineWidth = 0;    // stroke width of an outlined glyph
    // Symbol name when there is no glyph; refers to the options' symbolName or to static text,
    // so it lives as long as the options it was made from.
    std::string_view symbol;
    double symbolPointSize = 0;
    double backgroundOpacity = 0.16;
    std::optional<double> ringWidth;  // the object/internet ring
    Corner globe = Corner::none;
    std::optional<QString> overlay;   // APRS overlay character, bottom-trailing
    double overlayPointSize = 0;
    std::optional<double> emergencyRingWidth;
  };

  explicit QelKindBadge(Options options, QWidget* parent = nullptr);

  const Options& options() const { return options_; }
  void setOptions(Options options);

  // The square's place inside the widget: the widget keeps room for the corner marks around it.
  QRectF square() const;
  // That room, on every side, for a badge of side `size`.
  static double markRoom(double size);
  QSize sizeHint() const override;

  static Layout layout(const Options& options);
  // The colour everything "in the kind colour" is drawn with: the quiet grey or the kind's tint,
  // resolved for the palette's appearance.
  static QColor color(const Options& options, const QPalette& palette);
  // The system symbol of an APRS station symbol ("mappin" without one).
  static std::string_view stationSymbolName(const std::optional<QelAprsSymbol>& symbol);
  // The kind's own symbol; empty for aircraft and gliders, which draw outlines.
  static std::string_view defaultSymbolName(QelTrackKind kind);
  // Maps glyph coordinates into a W × H canvas: bounds centred, scaled to 0.6 W over the larger
  // side (at least 1), turned by `rotation` degrees clockwise, moved to the canvas centre.
  static QTransform glyphTransform(const QRectF& bounds, double width, double height, double rotation);

  // Paints the badge of side options.size centred in `frame` (marks may reach outside it).
  // `palette` picks the appearance and gives the window colour behind the globe.
  static void paint(QPainter& painter, const QRectF& frame, const Options& options, const QPalette& palette);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Options options_;
};
