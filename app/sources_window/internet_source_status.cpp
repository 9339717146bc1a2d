/*
 * Puts together what a status line shows for one internet source: the supervisor's status, the
 * time it was last heard if any is recorded, and a detail callback that is set only if the world
 * holds reader figures at the time of this call.
 */
#include "app/sources_window/internet_source_status.h"

#include <QtCore/QPointer>

#include "texts/internet_texts.h"
#include "ui/controls/source_status_line.h"
#include "world/world.h"

void qelShowInternetSourceStatus(QelSourceStatusLine& line, QelWorld& world, const QelNetworkConfig& config) {
  const QelUuid id = config.id;
  const bool polled = config.type == QelNetworkConfigType::adsbJson || config.type == QelNetworkConfigType::gtfsRealtime;
  const auto heard = world.sourceStatuses().lastHeard().find(id);
  QelSourceStatusLine::Detail detail;
  if (world.sourceStatuses().internetSources().contains(id)) {
    QPointer<QelWorld> guarded(&world);
    // The line may run this long after the call, so it looks the entry up by id each time. A world
    // or an entry that has gone gives no detail instead of a dangling reference.
    detail = [guarded, id, polled](QelDate now) -> std::optional<std::string> {
      if (!guarded) return std::nullopt;
      const auto info = guarded->sourceStatuses().internetSources().find(id);
      if (info == guarded->sourceStatuses().internetSources().end()) return std::nullopt;
      return qelStatusParts(info->second, polled, now);
    };
  }
  line.setSource(world.sourceSupervisor().statusOfSource(config),
                 heard != world.sourceStatuses().lastHeard().end() ? std::optional(heard->second) : std::nullopt, std::nullopt,
                 std::move(detail));
}
