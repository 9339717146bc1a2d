#pragma once
// The small vector symbols the map draws track heads with, and the three choosers that turn what a
// report says about a target into a symbol, a size factor and whether it turns with the track.
//
// Outline coordinates are points around the outline's own origin (the track's position on the
// screen), x to the right, y downwards, all within ±15; a symbol that turns points its nose to
// negative y. Every outline is one QPainterPath filled with the winding rule, built once per
// process on first use (thread-safe) and shared unchanged afterwards. The choosers are pure and
// return a pointer to a shared outline, so comparing results compares outlines by identity.

#include <QtCore/QPointF>
#include <QtGui/QPainterPath>

#include <optional>
#include <span>
#include <string_view>

#include "model/aprs/symbol.h"
#include "model/records/aircraft.h"

class QelGlyphs {
 public:
  QelGlyphs() = delete;

  struct Aircraft {
    const QPainterPath* path;  // one of the shared outlines below; never null
    double scale;              // the drawing multiplies the outline by it
    bool rotates;              // turns with the track's direction; otherwise always upright

    // Chosen by the ADS-B emitter category text alone when there is one (upper-cased, no
    // trimming); without one by the address type and then the UAT address qualifier.
    static Aircraft forCategory(std::optional<std::string_view> category,
                                const std::optional<QelAircraft::AddressType>& addressType,
                                const std::optional<QelAircraftUat::AddressQualifier>& qualifier);

    // A glider-network sender: a receiver or weather station by its flag (the receiver flag
    // wins), otherwise by its OGN aircraft type, falling back to the emitter category.
    static Aircraft glyph(std::optional<int64_t> aircraftType, std::optional<std::string_view> category,
                          bool isReceiver, bool isWeatherStation);

    friend bool operator==(const Aircraft&, const Aircraft&) = default;
  };

  struct Station {
    const QPainterPath* path;
    double scale;
    bool rotates;
    bool isOutline;  // draw hollow instead of filled

    // An APRS station by its symbol's drawing category and code; without a symbol, a chevron for
    // a moving station with a direction and a dot for everything else.
    static Station forSymbol(const std::optional<QelAprsSymbol>& symbol, bool isMobile,
                             bool hasDirection);

    friend bool operator==(const Station&, const Station&) = default;
  };

  // A closed outline symmetric about the vertical axis: nose, the right-hand points, tail, the
  // right-hand points mirrored in reverse. Without points it is the closed line nose to tail.
  static QPainterPath mirroredOutline(QPointF nose, QPointF tail, std::span<const QPointF> right);

  // Aircraft
  static const QPainterPath& airliner();
  static const QPainterPath& lightAircraft();
  static const QPainterPath& heavyJet();
  static const QPainterPath& fastJet();
  static const QPainterPath& glider();
  static const QPainterPath& hangGlider();
  static const QPainterPath& helicopter();
  static const QPainterPath& balloon();
  static const QPainterPath& parachute();
  static const QPainterPath& paraglider();
  static const QPainterPath& airship();
  static const QPainterPath& quadcopter();
  static const QPainterPath& drone();
  static const QPainterPath& groundVehicle();
  static const QPainterPath& obstacle();
  // Ships, stations, transit and markers
  static const QPainterPath& boat();
  static const QPainterPath& diamond();
  static const QPainterPath& house();
  static const QPainterPath& transit();
  static const QPainterPath& transitStill();
  static const QPainterPath& chevron();
  static const QPainterPath& beacon();
  static const QPainterPath& dot();
  static const QPainterPath& ring();
  static const QPainterPath& star();
  // The marker of stations without a usable symbol: the diamond.
  static const QPainterPath& stationMarker() { return diamond(); }
};
