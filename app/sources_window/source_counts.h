#pragma once
// Sources counted by their state, as the Sources window's summary and the receiver cards and
// pages show them: each source's status as the world has it (without one, connecting when the
// source is to run, off otherwise).

#include <QtGui/QColor>

#include <vector>

#include "model/source_config.h"
#include "world/world_receivers.h"

class QelSourceSupervisor;

QelSourceCounts qelCountSources(const QelSourceSupervisor& sources, const std::vector<QelNetworkConfig>& configs);
// The colour of the counts' summary in the palette's appearance (its dark colour on a dark one).
QColor qelSourcesSummaryTint(const QelSourceCounts& counts, const QPalette& palette);
