/*
 * Maps a feed to a shared theme tint and resolves it for a palette; both colour functions go
 * through the same mapping, so they differ in the palette alone.
 */
#include "ui/controls/feed_color.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

const QelThemeTint& qelFeedTint(QelFeed feed) {
  switch (feed) {
    case QelFeed::adsb:
    case QelFeed::uat:
    case QelFeed::acars:
    case QelFeed::vdl2: return QelTheme::aircraftTint;
    case QelFeed::aprs: return QelTheme::stationTint;
    case QelFeed::ais: return QelTheme::vesselTint;
    case QelFeed::remoteId: return QelTheme::droneTint;
    case QelFeed::sonde: return QelTheme::balloonTint;
    case QelFeed::fisb:
    case QelFeed::gps: return QelTheme::gpsTint;
  }
  // Fallback for a value outside the listed feeds.
  return QelTheme::aircraftTint;
}

QColor qelFeedColor(QelFeed feed, const QPalette& palette) { return qelFeedTint(feed).resolved(palette); }

QColor qelFeedColor(QelFeed feed) { return qelFeedColor(feed, QGuiApplication::palette()); }
