#pragma once
// An internet source's status on a status line, as the Sources list and the source's own page show
// it: the world's status of the source and when it was last heard, and while its reader runs, the
// reader's own line (worked out anew at each repaint, so its ages keep counting).

class QelSourceStatusLine;
class QelWorld;
struct QelNetworkConfig;

void qelShowInternetSourceStatus(QelSourceStatusLine& line, QelWorld& world, const QelNetworkConfig& config);
