// The reader of every configured source, and the reconciliation pass that keeps the running
// readers in step with the configured sources.

#include <algorithm>
#include <utility>

#include "feeds/adsb/adsb_waypoint_reader.h"
#include "feeds/datalink/datalink_reader.h"
#include "feeds/uat/uat_waypoint_reader.h"
#include "history/qt/history.h"
#include "sources/nmea_waypoint_reader.h"
#include "world/source_bookkeeping.h"
#include "world/world.h"

namespace world_readers_detail {

constexpr uint16_t kBaseStationPort = 30003;

}  // namespace world_readers_detail

QelWorld::ReaderTable QelWorld::ReaderTable::standard() {
  ReaderTable table;
  // A receiver box's feed port over TCP, with keep-alive, retrying until stopped.
  table.tcp = [](QelWorld& world, const QelNetworkConfig& config, std::optional<uint16_t> fallback,
                 QelReaderCallbacks& callbacks) -> std::shared_ptr<QelDataReader> {
    return std::make_shared<QelTcpReader>(config.host, clampedPort(config.port), fallback,
                                          QelTcpReader::Greeting{}, callbacks.tcpState(), world.clock());
  };
  // The Bluetooth bridge's byte source joins with the Bluetooth issue; until then a "Ble" source
  // shows the unavailable reason.
  table.decoders[QelFeed::adsb] = [](QelWorld& world, std::shared_ptr<QelDataReader> dataReader,
                                     const QelNetworkConfig&, QelReaderCallbacks& callbacks)
      -> std::shared_ptr<QelWaypointReader> {
    return std::make_shared<QelAdsbWaypointReader>(callbacks.waypoint(QelWorldSourceName::adsb),
                                                   QelReaderCallbacks::ignoredLine(),
                                                   std::move(dataReader), world.clock(), callbacks.handoff());
  };
  table.decoders[QelFeed::uat] = [](QelWorld& world, std::shared_ptr<QelDataReader> dataReader,
                                    const QelNetworkConfig&, QelReaderCallbacks& callbacks)
      -> std::shared_ptr<QelWaypointReader> {
    return std::make_shared<QelUatWaypointReader>(callbacks.waypoint(QelWorldSourceName::uat),
                                                  QelReaderCallbacks::ignoredLine(),
                                                  std::move(dataReader), world.clock(), callbacks.handoff());
  };
  table.decoders[QelFeed::gps] = [](QelWorld& world, std::shared_ptr<QelDataReader> dataReader,
                                    const QelNetworkConfig& config, QelReaderCallbacks& callbacks)
      -> std::shared_ptr<QelWaypointReader> {
    return std::make_shared<QelNmeaWaypointReader>(callbacks.waypoint(QelWorldSourceName::nmea),
                                                   QelReaderCallbacks::ignoredLine(),
                                                   std::move(dataReader), config.name, world.clock(),
                                                   callbacks.handoff());
  };
  // ACARS and VDL2 feeds share one reader: it recognises acarsdec and dumpvdl2 line by line.
  const ReaderTable::Decoder datalink = [](QelWorld& world, std::shared_ptr<QelDataReader> dataReader,
                                           const QelNetworkConfig&, QelReaderCallbacks& callbacks)
      -> std::shared_ptr<QelWaypointReader> {
    return std::make_shared<QelDatalinkReader>(callbacks.datalinkMessage(), callbacks.datalinkInvalidLine(),
                                               std::move(dataReader), world.clock(), callbacks.handoff());
  };
  table.decoders[QelFeed::acars] = datalink;
  table.decoders[QelFeed::vdl2] = datalink;
  // APRS (KISS), AIS, FIS-B, Remote ID and radiosonde decoders, the local Remote ID
  // scanner and the internet feeds other than the aircraft API add their entries with their feeds.
  table.internet[QelInternetFeed::adsbJson] = [](QelWorld& world, const QelNetworkConfig& config,
                                                 QelReaderCallbacks& callbacks) {
    return world.makeAdsbJsonReader(config, callbacks);
  };
  return table;
}

void QelWorld::followHistoryInbox() {
  // While the recorder has not taken a full inbox, every reader's values wait in its hand-over,
  // and at the hand-over's bound the reader stops reading: its peer is held by TCP flow control.
  if (history_->isInboxFull())
    intake_->close();
  else
    intake_->open();
}

std::optional<uint16_t> QelWorld::fallbackPort(const QelNetworkConfig& config) {
  if (qelNetworkConfigTypeFeed(config.type) == QelFeed::adsb &&
      config.port != world_readers_detail::kBaseStationPort)
    return world_readers_detail::kBaseStationPort;
  return std::nullopt;
}

uint16_t QelWorld::clampedPort(int64_t port) {
  return uint16_t(std::clamp<int64_t>(port, 1, 65535));
}

QelWorld::Reader QelWorld::makeReader(const QelNetworkConfig& config, const QelUuid& instance) {
  auto callbacks = std::make_shared<QelReaderCallbacks>(box_, config, instance, mainThread_, intake_);
  std::shared_ptr<QelWaypointReader> reader;
  if (config.isInternet()) {
    reader = makeInternetReader(config, *callbacks);
  } else if (config.type == QelNetworkConfigType::remoteIdLocal) {
    if (readerTable_.localRemoteId) reader = readerTable_.localRemoteId(*this, config, *callbacks);
  } else {
    std::shared_ptr<QelDataReader> bytes;
    const auto fallback = fallbackPort(config);
    if (qelIsBluetoothType(config.type)) {
      setUsesBluetoothTransport(true);
      if (config.peripheralId && readerTable_.bluetooth)
        bytes = readerTable_.bluetooth(*this, config, fallback, *callbacks);
    } else if (readerTable_.tcp) {
      bytes = readerTable_.tcp(*this, config, fallback, *callbacks);
    }
    const auto feed = qelNetworkConfigTypeFeed(config.type);
    const auto decoder = feed ? readerTable_.decoders.find(*feed) : readerTable_.decoders.end();
    if (bytes && decoder != readerTable_.decoders.end() && decoder->second)
      reader = decoder->second(*this, std::move(bytes), config, *callbacks);
  }
  if (!reader) return Reader{config, nullptr, instance, nullptr};
  return Reader{config, std::move(reader), instance, std::move(callbacks)};
}

void QelWorld::reconcileReaders() {
  if (isTerminating_) return;
  const auto configs = networkConfigs();
  const bool internetOn = internetSourcesEnabled();

  std::unordered_map<QelUuid, QelNetworkConfig> wanted;
  for (const auto& config : configs)
    if (QelSourceBookkeeping::isSourceActive(config, internetOn)) wanted.insert_or_assign(config.id, config);

  // Stop what must stop, one reader at a time; the record goes first, so callbacks of the reader
  // being stopped no longer pass the current-reader guard.
  std::vector<QelUuid> stopping;
  for (const auto& [id, record] : readers_) {
    const auto want = wanted.find(id);
    if (want == wanted.end() || !want->second.sameConnection(record.config)) stopping.push_back(id);
  }
  for (const auto& id : stopping) {
    auto node = readers_.extract(id);
    centreFollowers_.erase(id);
    if (!node.empty()) stopReader(node.mapped());
  }

  const auto configured = QelSourceBookkeeping::configuredIds(configs);
  storeSourceStatus(QelSourceBookkeeping::pruned(sourceStatus_, configured));
  storeSourceLastHeard(QelSourceBookkeeping::pruned(sourceLastHeard_, configured));
  storeSourceFormat(QelSourceBookkeeping::pruned(sourceFormat_, configured));
  storeRemoteIdReceivers(QelSourceBookkeeping::pruned(remoteIdReceivers_, wanted));
  storeInternetSources(QelSourceBookkeeping::pruned(internetSources_, wanted));

  for (const auto& config : configs) {
    if (QelSourceBookkeeping::isSourceActive(config, internetOn)) continue;
    auto status = sourceStatus_;
    status.insert_or_assign(config.id, QelSourceStatus::off());
    storeSourceStatus(std::move(status));
  }

  for (const auto& config : configs) {
    if (!QelSourceBookkeeping::isSourceActive(config, internetOn) || readers_.contains(config.id)) continue;
    // With a duplicated identifier the later entry is the one that runs.
    const auto& chosen = wanted.at(config.id);
    if (isTerminating_) return;
    auto record = makeReader(chosen, QelUuid::random());
    auto status = sourceStatus_;
    if (!record.reader) {
      status.insert_or_assign(config.id,
                              QelSourceStatus::unavailable(QelSourceBookkeeping::unavailableReason(chosen)));
      storeSourceStatus(std::move(status));
      continue;
    }
    const auto reader = record.reader;
    readers_.insert_or_assign(config.id, std::move(record));
    status.insert_or_assign(config.id, QelSourceStatus::connecting());
    storeSourceStatus(std::move(status));
    reader->start();
  }
}
