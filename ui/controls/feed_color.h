#pragma once
// The colour of a receiver feed: the tint of the kind of track the feed reports (FIS-B shares the
// GPS blue, the datalink feeds the aircraft amber). Badges and the Sources window tint by it.

#include <QtGui/QColor>

#include "model/feed.h"
#include "ui/theme/theme.h"

class QPalette;

// The feed's shared tint, with its light and dark values.
const QelThemeTint& qelFeedTint(QelFeed feed);
// Resolved for the palette's appearance.
QColor qelFeedColor(QelFeed feed, const QPalette& palette);
// Resolved for the application palette (needs a QGuiApplication).
QColor qelFeedColor(QelFeed feed);
