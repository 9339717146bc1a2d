#pragma once
// The reader of every configured source. A receiver source is a byte source (TCP, or the receiver
// box's Bluetooth bridge) with the decoder of its feed on top; the local Remote ID scanner and the
// internet feeds build their own stacks. What builds each is a table: a feed whose reader does not
// exist yet has no entry, and its sources show the unavailable reason; each feed adds its entry in
// Table::standard(), and tests put their own byte sources and stacks in place.
//
// Every build gets callbacks of its own (reader_callbacks.h) that reach the world through its box,
// hand over through the world's intake gate, and carry a fresh instance identifier.
//
// Main thread only; the request builders run on the poll reader's thread.

#include <QtNetwork/QNetworkRequest>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/clock.h"
#include "common/executor.h"
#include "common/internet_conditions.h"
#include "common/location.h"
#include "common/qt/settings.h"
#include "common/uuid.h"
#include "feeds/bluetooth/decoders/remote_id_assembler.h"
#include "feeds/bluetooth/remote_id_scanner.h"
#include "model/feed.h"
#include "model/internet_options.h"
#include "model/source_config.h"
#include "sources/data_reader.h"
#include "sources/handoff_gate.h"
#include "sources/http_poll_reader.h"
#include "world/reader_callbacks.h"

class QelGtfsStaticStore;
class QelOgnDeviceDatabase;

// One running source: the configuration its reader was built from, the reader, the identifier of
// this one build, the callbacks of the build (stopped before the reader), and, for a reader whose
// centre follows the user's location, what hands it a new location.
struct QelRunningSource {
  QelNetworkConfig config;
  std::shared_ptr<QelWaypointReader> reader;
  QelUuid instance;
  std::shared_ptr<QelReaderCallbacks> callbacks;
  std::function<void(const std::optional<QelLocation>&)> followLocation;
};

class QelReaderFactory {
 public:
  struct Table {
    using ByteSource = std::function<std::shared_ptr<QelDataReader>(
        QelReaderFactory& factory, const QelNetworkConfig& config,
        std::optional<uint16_t> fallbackPort, QelReaderCallbacks& callbacks)>;
    using Decoder = std::function<std::shared_ptr<QelWaypointReader>(
        QelReaderFactory& factory, std::shared_ptr<QelDataReader> dataReader,
        const QelNetworkConfig& config, QelReaderCallbacks& callbacks)>;
    using Stack = std::function<std::shared_ptr<QelWaypointReader>(
        QelReaderFactory& factory, const QelNetworkConfig& config, QelReaderCallbacks& callbacks)>;

    ByteSource tcp;
    ByteSource bluetooth;  // the receiver box's Bluetooth bridge
    std::map<QelFeed, Decoder> decoders;
    Stack localRemoteId;  // this computer's own Remote ID scanner
    std::map<QelInternetFeed, Stack> internet;

    static Table standard();
  };

  struct Environment {
    // Where every build's callbacks go, and the gate of their hand-over (both required).
    std::shared_ptr<QelWorldBox> box;
    std::shared_ptr<QelHandoffGate> intake;
    std::shared_ptr<QelExecutor> mainThread;  // null: the Qt main thread
    std::shared_ptr<QelClock> clock = QelSystemClock::shared();
    std::shared_ptr<QelInternetConditions> conditions;  // required by the internet stacks
    QelSettings* settings = nullptr;                    // the poll readers' stored state
    // A reader through the receiver box's Bluetooth bridge is being built.
    std::function<void()> bluetoothTransportUsed;
    // The bridge readers' link; the default is the application's shared link.
    QelBleReader::Environment bluetoothBridge;
    // The GTFS static names of the transit sources; null: the shared store.
    std::shared_ptr<QelGtfsStaticStore> gtfsStaticStore;
    // The OGN device database of the OGN sources; null: the process's shared one.
    std::shared_ptr<QelOgnDeviceDatabase> ognDevices;
    // The network path the polled feeds consult; null: the shared one.
    std::shared_ptr<QelNetworkPathProviding> networkPath;
    // Tests: the polled feeds also poll plain http on this machine (127.0.0.1, localhost).
    bool allowsLoopbackHttp = false;
  };

  explicit QelReaderFactory(Environment environment);

  // The reader of one source with the callbacks of this build; the record's reader is null when
  // the source cannot run.
  QelRunningSource makeReader(const QelNetworkConfig& config, const QelUuid& instance);
  // The five internet types (through the table's internet entries); none for an OGN source on
  // the unfiltered full-feed port.
  std::shared_ptr<QelWaypointReader> makeInternetReader(const QelNetworkConfig& config,
                                                        QelReaderCallbacks& callbacks);
  // The APRS-IS client, logging in with the source's callsign, its radius (10...500 km, 100 when
  // unset) and the filter commands the check accepts, around the fixed centre or the user's
  // location as it is now. It opens its own connection and counts its own bytes.
  std::shared_ptr<QelWaypointReader> makeAprsIsReader(const QelNetworkConfig& config,
                                                      QelReaderCallbacks& callbacks);
  // The OGN reader: an APRS-IS client to the source's OGN server, logged in under the
  // installation's OGN name, with the APRS-IS client's radius and centre; registrations shown
  // unless the source says otherwise, and the device database refreshed on cellular data only
  // when internet sources may use it.
  std::shared_ptr<QelWaypointReader> makeOgnReader(const QelNetworkConfig& config,
                                                   QelReaderCallbacks& callbacks);
  // The radius of an APRS-IS or OGN range filter.
  static double rangeRadiusKm(const QelInternetOptions& options);
  // An internet client's first range centre: the source's fixed centre, else the user's location.
  std::optional<QelLocation> startingCentre(const QelInternetOptions& options) const;
  // The aircraft API stack: poll reader, byte counter, document decoder.
  std::shared_ptr<QelWaypointReader> makeAdsbJsonReader(const QelNetworkConfig& config,
                                                        QelReaderCallbacks& callbacks);
  // The GTFS-Realtime stack (world_transit.cpp): poll reader, byte counter, document decoder named
  // from the static store; a static feed missing from the store or older than a day is downloaded.
  std::shared_ptr<QelWaypointReader> makeGtfsRealtimeReader(const QelNetworkConfig& config,
                                                            QelReaderCallbacks& callbacks);

  // The request builders of the polled feeds; https only, and plain http on this machine when
  // `allowsLoopbackHttp`.
  static QelHttpPollReader::Request adsbJsonRequest(const QelInternetOptions& options,
                                                    const QelInternetConditions& conditions,
                                                    bool allowsLoopbackHttp = false);
  static QelHttpPollReader::Request gtfsRealtimeRequest(const std::string& url, bool allowsLoopbackHttp = false);
  // The byte source's fallback port: 30003 for an ADS-B source on any other port.
  static std::optional<uint16_t> fallbackPort(const QelNetworkConfig& config);
  // This computer's Remote ID scan reader over the radio `makeRadio` makes, its states shown as
  // the source's status.
  std::shared_ptr<QelWaypointReader> makeRemoteIdScanReader(const QelNetworkConfig& config,
                                                            QelReaderCallbacks& callbacks,
                                                            QelRemoteIdScanner::RadioFactory makeRadio);
  // A configured port as a TCP port: clamped to 1...65535.
  static uint16_t clampedPort(int64_t port);

  // A bridge reader for a source through the receiver box's Bluetooth bridge.
  std::shared_ptr<QelDataReader> makeBleReader(const QelNetworkConfig& config, std::optional<uint16_t> fallbackPort,
                                               QelReaderCallbacks& callbacks);

  Table& table() { return table_; }
  const std::shared_ptr<QelClock>& clock() const { return environment_.clock; }
  const std::shared_ptr<QelInternetConditions>& conditions() const {
    return environment_.conditions;
  }

 private:
  Environment environment_;
  Table table_;
};
