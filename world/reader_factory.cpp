/*
 * Turns a source's configuration into a running reader, or into a result without one when the
 * configuration cannot be served. A table of makers separates the transport, which yields bytes,
 * from the decoder, which takes that byte reader over and yields reports; internet and local
 * Bluetooth sources have makers that build the whole chain at once. The callbacks object is
 * created first, because the handlers given to the readers come from it, and it travels with the
 * finished source. Polled sources get a function that builds a fresh request, or says what it is
 * waiting for, instead of one fixed address.
 */
#include "world/reader_factory.h"

#include <QtCore/QByteArray>
#include <QtCore/QLoggingCategory>
#include <QtCore/QUrl>
#include <algorithm>
#include <cmath>
#include <utility>

#include "common/text.h"
#include "feeds/adsb/adsb_json_waypoint_reader.h"
#include "feeds/adsb/adsb_waypoint_reader.h"
#include "feeds/ais/ais_waypoint_reader.h"
#include "feeds/aprs/aprs_is_waypoint_reader.h"
#include "feeds/aprs/kiss_waypoint_reader.h"
#include "feeds/bluetooth/qt_bluetooth_radio.h"
#include "feeds/bluetooth/remote_id_scan_reader.h"
#include "feeds/bluetooth/remote_id_waypoint_reader.h"
#include "feeds/datalink/datalink_reader.h"
#include "feeds/ogn/ogn_login_name.h"
#include "feeds/ogn/ogn_shared_devices.h"
#include "feeds/ogn/ogn_waypoint_reader.h"
#include "feeds/sonde/sonde_waypoint_reader.h"
#include "feeds/uat/fisb_reader.h"
#include "feeds/uat/uat_waypoint_reader.h"
#include "sources/counting_reader.h"
#include "sources/nmea_waypoint_reader.h"
#include "sources/poll_state_store.h"
#include "sources/tcp_reader.h"
#include "model/aprs/aprs_is_filter.h"
#include "world/source_bookkeeping.h"
#include "world/source_names.h"

namespace reader_factory_detail {

// Both categories start at warning level, so their debug lines appear only once a logging rule
// switches debug on. That is why the invalid-input handlers ask isDebugEnabled() before they build
// any text.
Q_LOGGING_CATEGORY(aprsLog, "Tolvane.aprs", QtWarningMsg)
Q_LOGGING_CATEGORY(remoteIdLog, "Tolvane.remoteid", QtWarningMsg)

// The first `count` characters (code points) of a text.
std::string_view firstCharacters(std::string_view text, size_t count) {
  // `at` is a byte offset that qelNextCodePoint moves past one whole character at a time, so the
  // cut never lands inside a multi-byte character. A text shorter than `count` comes back whole.
  // The result is a view into `text` and must not outlive it.
  size_t at = 0;
  for (size_t taken = 0; at < text.size() && taken < count; ++taken) qelNextCodePoint(text, at);
  return text.substr(0, at);
}

// fallbackPort() offers this as the second port for ADS-B sources, and offers none to a source
// already set to it.
constexpr uint16_t kBaseStationPort = 30003;

// The poll reader guards the time-outs of every request it sends.
QNetworkRequest getRequest(const QUrl& url, const char* accept) {
  QNetworkRequest request(url);
  request.setRawHeader("Accept", accept);
  return request;
}

// Accepts plain http only, and only by these three spellings of this machine; another address that
// happens to lead here is refused. QUrl::host() gives an IPv6 address without its brackets, hence
// the bare "::1".
bool isLoopbackHttp(const QUrl& url) {
  if (url.scheme().toLower() != QStringLiteral("http")) return false;
  const QString host = url.host();
  return host == QStringLiteral("127.0.0.1") || host == QStringLiteral("localhost") || host == QStringLiteral("::1");
}

// The host a custom aircraft API is asked at; nothing for the built-in service. Such a source keeps
// the name it was given, by default the built-in service's, so its failures name the host they
// came from rather than a service that was never asked.
std::optional<std::string> customApiHost(const QelInternetOptions& options) {
  if (options.service != QelInternetOptions::kCustomService) return std::nullopt;
  // The braces are stripped rather than filled in, since only the host is wanted and no position
  // is known here. Text that yields no host gives nothing, and the failures then keep their plain
  // wording.
  QString text = QString::fromStdString(options.urlTemplate()).trimmed();
  text.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
  const QString host = QUrl(text).host();
  if (host.isEmpty()) return std::nullopt;
  return host.toStdString();
}

std::string fromHost(const std::string& host, const std::string& text) { return host + ": " + text; }

// The failures a poll reports, said to come from `host`.
QelHttpPollReader::StateHandler failuresFromHost(QelHttpPollReader::StateHandler handler, std::string host) {
  // The handler and host are moved into the closure, which can therefore outlive this call.
  return [handler = std::move(handler), host = std::move(host)](const QelHttpPollReader::State& state) {
    using Kind = QelHttpPollReader::State::Kind;
    // The prefix goes on a copy, as the state arrives const. Only a failure's text and a retry's
    // message, when it has one, are changed; other states pass through as they came.
    QelHttpPollReader::State named = state;
    if (state.kind == Kind::failed) named.text = fromHost(host, state.text);
    if (state.kind == Kind::waitingToRetry && state.message) named.message = fromHost(host, *state.message);
    handler(named);
  };
}

// A follower that moves an internet client's range centre with the user, when `reader` is a
// `Client`; nothing otherwise. It holds the client weakly: a replaced client just stops following.
template <typename Client>
std::function<void(const std::optional<QelLocation>&)> centreFollower(
    const std::shared_ptr<QelWaypointReader>& reader) {
  // A null reader and a reader of another type both fail the cast. The empty function returned
  // then is what makeReader() tests before it tries the next client type.
  auto client = std::dynamic_pointer_cast<Client>(reader);
  if (!client) return {};
  return [weak = std::weak_ptr(client)](const std::optional<QelLocation>& location) {
    // The locked pointer keeps the client alive until updateCentre() returns, even if its last
    // other owner lets go meanwhile.
    if (const auto alive = weak.lock()) alive->updateCentre(location);
  };
}

}  // namespace reader_factory_detail

// Each factory begins with its own copy of the standard table. An entry may be empty: makeReader()
// and makeInternetReader() check before calling and produce no reader for it.
QelReaderFactory::QelReaderFactory(Environment environment)
    : environment_(std::move(environment)), table_(Table::standard()) {}

// The makers capture nothing and receive the factory as an argument, so the table is not tied to
// the factory that holds it. Clock and environment are looked up when a reader is made, not when
// the table is filled.
QelReaderFactory::Table QelReaderFactory::Table::standard() {
  Table table;
  // A receiver box's feed port over TCP, with keep-alive, retrying until stopped.
  table.tcp = [](QelReaderFactory& factory, const QelNetworkConfig& config,
                 std::optional<uint16_t> fallback,
                 QelReaderCallbacks& callbacks) -> std::shared_ptr<QelDataReader> {
    // The port is forced into range, while the fallback is passed on as fallbackPort() chose it.
    // The empty greeting means nothing is configured to be sent on connecting.
    return std::make_shared<QelTcpReader>(config.host, clampedPort(config.port), fallback,
                                          QelTcpReader::Greeting{}, callbacks.tcpState(),
                                          factory.clock());
  };
  // A receiver box's feed port through its Bluetooth bridge: one stream of the shared link.
  table.bluetooth = [](QelReaderFactory& factory, const QelNetworkConfig& config,
                       std::optional<uint16_t> fallback,
                       QelReaderCallbacks& callbacks) -> std::shared_ptr<QelDataReader> {
    return factory.makeBleReader(config, fallback, callbacks);
  };
  // From here on, each decoder takes ownership of the byte reader it is given, whether that came
  // over TCP or Bluetooth, so a new transport needs no change to the decoders.
  table.decoders[QelFeed::adsb] =
      [](QelReaderFactory& factory, std::shared_ptr<QelDataReader> dataReader,
         const QelNetworkConfig&,
         QelReaderCallbacks& callbacks) -> std::shared_ptr<QelWaypointReader> {
    return std::make_shared<QelAdsbWaypointReader>(
        callbacks.waypoint(QelWorldSourceName::adsb), QelReaderCallbacks::ignoredLine(),
        std::move(dataReader), factory.clock(), callbacks.handoff());
  };
  table.decoders[QelFeed::uat] =
      [](QelReaderFactory& factory, std::shared_ptr<QelDataReader> dataReader,
         const QelNetworkConfig&,
         QelReaderCallbacks& callbacks) -> std::shared_ptr<QelWaypointReader> {
    return std::make_shared<QelUatWaypointReader>(
        callbacks.waypoint(QelWorldSourceName::uat), QelReaderCallbacks::ignoredLine(),
        std::move(dataReader), factory.clock(), callbacks.handoff());
  };
  // A FIS-B source's uplinks go to the world's FIS-B store; a line it cannot use changes nothing.
  table.decoders[QelFeed::fisb] =
      [](QelReaderFactory& factory, std::shared_ptr<QelDataReader> dataReader,
         const QelNetworkConfig&,
         QelReaderCallbacks& callbacks) -> std::shared_ptr<QelWaypointReader> {
    return std::make_shared<QelFisbReader>(callbacks.uplink(), QelReaderCallbacks::ignoredLine(),
                                           std::move(dataReader), factory.clock(),
                                           callbacks.handoff());
  };
  table.decoders[QelFeed::gps] =
      [](QelReaderFactory& factory, std::shared_ptr<QelDataReader> dataReader,
         const QelNetworkConfig& config,
         QelReaderCallbacks& callbacks) -> std::shared_ptr<QelWaypointReader> {
    return std::make_shared<QelNmeaWaypointReader>(
        callbacks.waypoint(QelWorldSourceName::nmea), QelReaderCallbacks::ignoredLine(),
        std::move(dataReader), config.name, factory.clock(), callbacks.handoff());
  };
  table.decoders[QelFeed::ais] =
      [](QelReaderFactory& factory, std::shared_ptr<QelDataReader> dataReader,
         const QelNetworkConfig&,
         QelReaderCallbacks& callbacks) -> std::shared_ptr<QelWaypointReader> {
    QelAisWaypointReader::Handlers handlers;
    handlers.waypoint = callbacks.waypoint(QelWorldSourceName::ais);
    handlers.safetyMessage = callbacks.aisSafety();
    // The history keeps them only while the source records (its setting may change while the
    // reader runs).
    handlers.line = callbacks.rawLine();
    // Unusable lines go to a handler that ignores them, so noise on the feed is not reported to
    // the user from here.
    handlers.invalidLine = QelReaderCallbacks::ignoredLine();
    return std::make_shared<QelAisWaypointReader>(std::move(handlers), std::move(dataReader),
                                                  factory.clock(), callbacks.handoff());
  };
  // The internet AIS stream: NMEA lines over plain TCP, its bytes counted; no raw lines kept.
  table.internet[QelInternetFeed::aisStream] =
      [](QelReaderFactory& factory, const QelNetworkConfig& config,
         QelReaderCallbacks& callbacks) -> std::shared_ptr<QelWaypointReader> {
    // No fallback port is given: the second port belongs to receiver boxes with an ADS-B feed, and
    // this path does not go through fallbackPort().
    auto tcp = std::make_shared<QelTcpReader>(config.host, clampedPort(config.port), std::nullopt,
                                              QelTcpReader::Greeting{}, callbacks.tcpState(),
                                              factory.clock());
    // The counter sits between the connection and the decoder, so it sees the bytes as they
    // arrive, including those of lines the decoder later rejects.
    auto counting = std::make_shared<QelCountingReader>(std::move(tcp), QelCountingReader::kInterval,
                                                        callbacks.byteCount(), factory.clock());
    // `line` is left unset here, unlike in the receiver box's AIS decoder above; that is what
    // keeps raw lines out of the history.
    QelAisWaypointReader::Handlers handlers;
    handlers.waypoint = callbacks.waypoint(QelWorldSourceName::ais);
    handlers.safetyMessage = callbacks.aisSafety();
    handlers.invalidLine = QelReaderCallbacks::ignoredLine();
    return std::make_shared<QelAisWaypointReader>(std::move(handlers), std::move(counting),
                                                  factory.clock(), callbacks.handoff());
  };
  // A receiver box's APRS decoder as a KISS TNC. Frames that cannot be used are only noted in the
  // debug log; they are neither counted nor shown.
  table.decoders[QelFeed::aprs] =
      [](QelReaderFactory& factory, std::shared_ptr<QelDataReader> dataReader,
         const QelNetworkConfig&,
         QelReaderCallbacks& callbacks) -> std::shared_ptr<QelWaypointReader> {
    return std::make_shared<QelKissWaypointReader>(
        callbacks.aprsPacket(),
        [](const std::vector<uint8_t>& bytes) {
          // Checked first so that a noisy channel does not cost a hex conversion for each bad
          // frame while debug logging is off.
          if (!reader_factory_detail::aprsLog().isDebugEnabled()) return;
          // Bytes are written as two lower-case hex digits with spaces between: 0xC0 0x00 0x9A
          // becomes "c0 00 9a".
          const std::string text = "APRS Invalid Frame = " +
                                   QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()))
                                       .toHex(' ')
                                       .toStdString();
          qCDebug(reader_factory_detail::aprsLog, "%s", text.c_str());
        },
        std::move(dataReader), factory.clock(), callbacks.handoff());
  };
  // ACARS and VDL2 feeds share one reader: it recognises acarsdec and dumpvdl2 line by line.
  const Decoder datalink = [](QelReaderFactory& factory, std::shared_ptr<QelDataReader> dataReader,
                              const QelNetworkConfig&,
                              QelReaderCallbacks& callbacks) -> std::shared_ptr<QelWaypointReader> {
    return std::make_shared<QelDatalinkReader>(callbacks.datalinkMessage(),
                                               callbacks.datalinkInvalidLine(),
                                               std::move(dataReader), factory.clock(),
                                               callbacks.handoff());
  };
  // Both feeds get a copy of the same maker, but each source still ends up with a reader of its
  // own. A change to the maker affects both.
  table.decoders[QelFeed::acars] = datalink;
  table.decoders[QelFeed::vdl2] = datalink;
  table.internet[QelInternetFeed::aprsIs] =
      [](QelReaderFactory& factory, const QelNetworkConfig& config, QelReaderCallbacks& callbacks) {
        return factory.makeAprsIsReader(config, callbacks);
      };
  table.internet[QelInternetFeed::ogn] =
      [](QelReaderFactory& factory, const QelNetworkConfig& config, QelReaderCallbacks& callbacks) {
        return factory.makeOgnReader(config, callbacks);
      };
  // A receiver box's radiosonde decoder: JSON lines, each one balloon's report.
  table.decoders[QelFeed::sonde] =
      [](QelReaderFactory& factory, std::shared_ptr<QelDataReader> dataReader,
         const QelNetworkConfig&,
         QelReaderCallbacks& callbacks) -> std::shared_ptr<QelWaypointReader> {
    return std::make_shared<QelSondeWaypointReader>(
        callbacks.waypoint(QelWorldSourceName::sonde), QelReaderCallbacks::ignoredLine(),
        std::move(dataReader), factory.clock(), callbacks.handoff());
  };
  // A receiver box's Remote ID sniffer. Its invalid lines and hellos are noted in the debug log;
  // the hellos also go to the world's table of Remote ID receivers.
  table.decoders[QelFeed::remoteId] =
      [](QelReaderFactory& factory, std::shared_ptr<QelDataReader> dataReader,
         const QelNetworkConfig& config,
         QelReaderCallbacks& callbacks) -> std::shared_ptr<QelWaypointReader> {
    // The handlers capture the clock and the hello callback themselves, not the factory or the
    // callbacks reference, so they stay usable after this maker has returned.
    return std::make_shared<QelRemoteIdWaypointReader>(
        callbacks.waypoint(QelWorldSourceName::rid),
        [clock = factory.clock()](const std::string& line) {
          if (!reader_factory_detail::remoteIdLog().isDebugEnabled()) return;
          // At most 120 characters of the line are kept, so that a long run of garbage cannot
          // flood the log.
          const std::string text = "Remote ID Invalid Line = " +
                                   std::string(reader_factory_detail::firstCharacters(line, 120));
          // The text is passed as an argument to "%s" and not as the format itself, because a
          // received line may contain percent signs.
          qCDebug(reader_factory_detail::remoteIdLog, "%lld %s",
                  static_cast<long long>(clock->now().unixMillis()), text.c_str());
        },
        [hello = callbacks.remoteIdHello()](const QelRemoteIdReceiverInfo& info) {
          const std::string text = "Remote ID receiver: " + info.summaryLines();
          qCDebug(reader_factory_detail::remoteIdLog, "%s", text.c_str());
          // Runs whatever the log level is, as the receivers' table depends on it; the debug line
          // before it is only a note.
          hello(info);
        },
        config.name, QelRemoteIdAssembler::Settings{}, std::move(dataReader), factory.clock(),
        callbacks.handoff());
  };
  // This computer's own Bluetooth, through QtBluetooth over BlueZ.
  table.localRemoteId = [](QelReaderFactory& factory, const QelNetworkConfig& config,
                           QelReaderCallbacks& callbacks) -> std::shared_ptr<QelWaypointReader> {
    // The radio is passed as a function that creates it, so choosing QtBluetooth is confined to
    // this entry and makeRemoteIdScanReader() works with another radio just as well.
    return factory.makeRemoteIdScanReader(
        config, callbacks, [] { return std::make_unique<QelQtBluetoothRadio>(); });
  };
  table.internet[QelInternetFeed::adsbJson] =
      [](QelReaderFactory& factory, const QelNetworkConfig& config, QelReaderCallbacks& callbacks) {
        return factory.makeAdsbJsonReader(config, callbacks);
      };
  table.internet[QelInternetFeed::gtfsRealtime] =
      [](QelReaderFactory& factory, const QelNetworkConfig& config, QelReaderCallbacks& callbacks) {
        return factory.makeGtfsRealtimeReader(config, callbacks);
      };
  return table;
}

// Gives an ADS-B source a second port to try. A source set to 30005 gets 30003; one already on
// 30003 gets nothing, since the fallback would be the same port again. Other feeds get nothing
// either.
std::optional<uint16_t> QelReaderFactory::fallbackPort(const QelNetworkConfig& config) {
  if (qelNetworkConfigTypeFeed(config.type) == QelFeed::adsb &&
      config.port != reader_factory_detail::kBaseStationPort)
    return reader_factory_detail::kBaseStationPort;
  return std::nullopt;
}

std::shared_ptr<QelWaypointReader> QelReaderFactory::makeRemoteIdScanReader(
    const QelNetworkConfig& config, QelReaderCallbacks& callbacks,
    QelRemoteIdScanner::RadioFactory makeRadio) {
  using Scanner = QelRemoteIdScanner::State;
  using Source = QelSourceStatuses::ScannerState;
  // The scan reader needs no separate byte reader or decoder, which is why makeReader() treats
  // this type as a branch of its own.
  return std::make_shared<QelRemoteIdScanReader>(
      config.name, callbacks.waypoint(QelWorldSourceName::rid),
      [state = callbacks.scannerState()](Scanner scanner) {
        // Translates the scanner's states into the ones the source's status uses. There is no
        // default case, so a compiler that checks enum switches can point out a state added later
        // without a translation.
        switch (scanner) {
          case Scanner::stopped: state(Source::stopped); return;
          case Scanner::waiting: state(Source::waiting); return;
          case Scanner::scanning: state(Source::scanning); return;
          case Scanner::poweredOff: state(Source::poweredOff); return;
          case Scanner::unauthorized: state(Source::unauthorized); return;
          case Scanner::unsupported: state(Source::unsupported); return;
        }
      },
      QelRemoteIdAssembler::Settings{}, std::move(makeRadio), environment_.clock, callbacks.handoff());
}

std::shared_ptr<QelDataReader> QelReaderFactory::makeBleReader(const QelNetworkConfig& config,
                                                               std::optional<uint16_t> fallbackPort,
                                                               QelReaderCallbacks& callbacks) {
  QelBleReader::Settings settings;
  settings.token = config.id;
  settings.peripheral = config.peripheralId;
  settings.host = config.host;
  // The lower bound here is 0, not the 1 of clampedPort(): a configured 0 reaches the bridge as 0,
  // while over TCP it would become 1. Clamping before the narrowing cast keeps 70000 from wrapping
  // round to 4464.
  settings.port = uint16_t(std::clamp<int64_t>(config.port, 0, 65535));
  settings.fallbackPort = fallbackPort;
  return std::make_shared<QelBleReader>(std::move(settings), callbacks.bleState(), environment_.bluetoothBridge);
}

// Limits the port before narrowing it, so 0 and negative values become 1 and 70000 becomes 65535
// instead of wrapping to an unrelated port.
uint16_t QelReaderFactory::clampedPort(int64_t port) {
  return uint16_t(std::clamp<int64_t>(port, 1, 65535));
}

// Picks one of three routes: an internet source builds its whole chain, local Remote ID does the
// same from its own table entry, and a receiver box combines a transport with a decoder. Failure
// on any route leaves `reader` null, which is handled once at the end.
QelRunningSource QelReaderFactory::makeReader(const QelNetworkConfig& config,
                                              const QelUuid& instance) {
  // Shared, because the running source returned below keeps it alongside the reader whose handlers
  // came from it.
  auto callbacks = std::make_shared<QelReaderCallbacks>(
      environment_.box, config, instance, environment_.mainThread, environment_.intake);
  std::shared_ptr<QelWaypointReader> reader;
  std::function<void(const std::optional<QelLocation>&)> followLocation;
  if (config.isInternet()) {
    reader = makeInternetReader(config, *callbacks);
    const auto centre = config.internetOptions().centre;
    // Only a fixed centre stops the source from following the user; a missing centre counts as
    // following, in line with startingCentre().
    const bool follows = !(centre && centre->isFixed());
    if (follows) {
      // Only the APRS-IS and OGN clients are offered location changes. For other internet readers,
      // and when no reader was made, both casts fail and the follower stays empty. Polled ADS-B
      // needs none, because it looks up the location for each request.
      followLocation = reader_factory_detail::centreFollower<QelAprsIsWaypointReader>(reader);
      if (!followLocation)
        followLocation = reader_factory_detail::centreFollower<QelOgnWaypointReader>(reader);
    }
  } else if (config.type == QelNetworkConfigType::remoteIdLocal) {
    if (table_.localRemoteId) reader = table_.localRemoteId(*this, config, *callbacks);
  } else {
    std::shared_ptr<QelDataReader> bytes;
    const auto fallback = fallbackPort(config);
    if (qelIsBluetoothType(config.type)) {
      // Called before the peripheral is checked, so a Bluetooth source with no peripheral chosen
      // yet still reports that the transport is in use.
      if (environment_.bluetoothTransportUsed) environment_.bluetoothTransportUsed();
      // Without a chosen peripheral there is nothing to connect to, so `bytes` stays null and the
      // source ends up without a reader.
      if (config.peripheralId && table_.bluetooth)
        bytes = table_.bluetooth(*this, config, fallback, *callbacks);
    } else if (table_.tcp) {
      bytes = table_.tcp(*this, config, fallback, *callbacks);
    }
    const auto feed = qelNetworkConfigTypeFeed(config.type);
    // A type without a feed is given end() as well, so a single comparison below covers both "no
    // feed" and "no decoder for it".
    const auto decoder = feed ? table_.decoders.find(*feed) : table_.decoders.end();
    // The order matters: end() must be ruled out before `second` is read. `bytes` is moved into
    // the decoder and is empty afterwards.
    if (bytes && decoder != table_.decoders.end() && decoder->second)
      reader = decoder->second(*this, std::move(bytes), config, *callbacks);
  }
  // A source that cannot run is still returned with its configuration and instance, so the caller
  // can tell which one it was; reader, callbacks and follower are empty.
  if (!reader) return QelRunningSource{config, nullptr, instance, nullptr, {}};
  return QelRunningSource{config, std::move(reader), instance, std::move(callbacks),
                          std::move(followLocation)};
}

// ---------------------------------------------------------------------------------------------
// Internet sources

std::shared_ptr<QelWaypointReader> QelReaderFactory::makeInternetReader(
    const QelNetworkConfig& config, QelReaderCallbacks& callbacks) {
  // A type with no internet feed, a feed with no table entry and an entry holding an empty
  // function all give null, which makeReader() passes on as a source without a reader.
  const auto feed = qelNetworkConfigTypeInternetFeed(config.type);
  if (!feed) return nullptr;
  // OGN's unfiltered full feed is never read.
  if (*feed == QelInternetFeed::ogn && config.port == QelSourceBookkeeping::kOgnFullFeedPort)
    return nullptr;
  const auto entry = table_.internet.find(*feed);
  if (entry == table_.internet.end() || !entry->second) return nullptr;
  return entry->second(*this, config, callbacks);
}

// A fixed centre wins over the user's location. Otherwise the current location is used if
// conditions are available and know one, and the client starts without a centre if not. For
// sources that follow the user, the follower set up in makeReader() moves it later.
std::optional<QelLocation> QelReaderFactory::startingCentre(const QelInternetOptions& options) const {
  if (options.centre && options.centre->isFixed())
    return QelLocation{options.centre->latitude(), options.centre->longitude()};
  if (environment_.conditions) return environment_.conditions->myLocation();
  return std::nullopt;
}

// A missing radius gives 100 km, 5 becomes 10 and 900 becomes 500. Non-finite values are caught
// before the clamp: NaN compares false with both limits and would slip through, and infinity would
// turn into 500 instead of the default.
double QelReaderFactory::rangeRadiusKm(const QelInternetOptions& options) {
  const double radius = options.radiusKm.value_or(100);
  if (!std::isfinite(radius)) return 100;
  return std::clamp(radius, 10.0, 500.0);
}

std::shared_ptr<QelWaypointReader> QelReaderFactory::makeAprsIsReader(
    const QelNetworkConfig& config, QelReaderCallbacks& callbacks) {
  const auto options = config.internetOptions();
  QelAprsIsWaypointReader::Settings settings;
  // The fallback replaces only a callsign that was not set at all; one stored as empty text is
  // passed on empty.
  settings.callsign = options.callsign.value_or(std::string(QelInternetOptions::kFallbackCallsign));
  settings.version = qelApplicationVersion();
  settings.radiusKm = rangeRadiusKm(options);
  // Refused commands are dropped here; the source's editor is where they are shown.
  settings.extraFilter = QelAprsIsFilter::validate(options.extraFilter.value_or("")).accepted;

  QelAprsIsWaypointReader::Handlers handlers;
  handlers.packet = callbacks.aprsPacket();
  handlers.event = callbacks.aprsIsEvent();
  handlers.state = callbacks.tcpState();
  handlers.bytes = callbacks.byteCount();
  handlers.invalidLine = QelReaderCallbacks::ignoredLine();

  QelAprsIsWaypointReader::Options readerOptions;
  // Only the centre to begin with: the client may start without one and receive it through
  // updateCentre() when the location becomes known.
  readerOptions.centre = startingCentre(options);
  readerOptions.clock = environment_.clock;
  readerOptions.handoff = callbacks.handoff();
  return std::make_shared<QelAprsIsWaypointReader>(config.host, clampedPort(config.port),
                                                   std::move(settings), std::move(handlers),
                                                   std::move(readerOptions));
}

std::shared_ptr<QelWaypointReader> QelReaderFactory::makeOgnReader(
    const QelNetworkConfig& config, QelReaderCallbacks& callbacks) {
  const auto options = config.internetOptions();
  QelOgnWaypointReader::Settings settings;
  settings.host = config.host;
  settings.port = clampedPort(config.port);
  settings.radiusKm = rangeRadiusKm(options);
  settings.version = qelApplicationVersion();
  // The login name comes from the application's settings and not from this source's options, so
  // OGN sources reading the same settings draw on the same place. The shared settings stand in
  // when the environment has none.
  settings.callsign = QelOgnLoginName::loginCallsign(
      environment_.settings ? *environment_.settings : QelSettings::shared());
  settings.showsRegistrations = options.showsRegistrations.value_or(true);

  QelOgnWaypointReader::Handlers handlers;
  handlers.waypoint = callbacks.waypoint(QelWorldSourceName::ogn);
  handlers.event = callbacks.ognEvent();
  handlers.state = callbacks.tcpState();
  handlers.bytes = callbacks.byteCount();
  handlers.invalidLine = QelReaderCallbacks::ignoredLine();

  QelOgnWaypointReader::Options readerOptions;
  readerOptions.centre = startingCentre(options);
  // Without conditions this is false, so the costly-network permission has to be given explicitly.
  readerOptions.allowsExpensive = environment_.conditions && environment_.conditions->usesCellular();
  readerOptions.clock = environment_.clock;
  readerOptions.handoff = callbacks.handoff();
  // An environment that brings its own device database has it used; otherwise the shared one
  // serves, so that several OGN sources do not each need their own.
  return std::make_shared<QelOgnWaypointReader>(
      std::move(settings),
      environment_.ognDevices ? environment_.ognDevices : qelSharedOgnDeviceDatabase(),
      std::move(handlers), std::move(readerOptions));
}

std::shared_ptr<QelWaypointReader> QelReaderFactory::makeAdsbJsonReader(
    const QelNetworkConfig& config, QelReaderCallbacks& callbacks) {
  // Builds a chain of three readers: the poll reader fetches documents, the counter reports the
  // bytes that pass, and the JSON reader turns them into waypoints. The setup must be complete
  // before it is moved into the poll reader.
  QelHttpPollReader::Setup setup;
  // The options are a snapshot taken now, so an edited source needs a new reader. The conditions
  // are held by pointer, so each request sees the location as it is at that moment.
  setup.makeRequest = [options = config.internetOptions(), conditions = environment_.conditions,
                       loopback = environment_.allowsLoopbackHttp] {
    return adsbJsonRequest(options, *conditions, loopback);
  };
  setup.schedule = QelPollSchedule::adsbJson();
  setup.configId = config.id;
  setup.conditions = environment_.conditions;
  setup.path = environment_.networkPath;
  // The key is derived from the configuration's id, so each source has its own stored poll state
  // and a new reader for the same id finds it again. This path needs settings in the environment;
  // it does not fall back to the shared ones.
  setup.store = std::make_shared<QelUserDefaultsPollStateStore>(
      QelUserDefaultsPollStateStore::keyFor(config.id), *environment_.settings);
  setup.onState = callbacks.pollState();
  setup.onBudget = callbacks.pollBudget();
  setup.clock = environment_.clock;
  auto onInvalid = callbacks.invalidDocument();
  // Failures can arrive in two ways, from the poll and from a document that cannot be read, so
  // both handlers are wrapped. This has to come after they are set and before `setup` is moved
  // away.
  if (const auto host = reader_factory_detail::customApiHost(config.internetOptions())) {
    setup.onState = reader_factory_detail::failuresFromHost(std::move(setup.onState), *host);
    onInvalid = [inner = std::move(onInvalid), host = *host](const std::string& text) {
      inner(reader_factory_detail::fromHost(host, text));
    };
  }
  auto poll = std::make_shared<QelHttpPollReader>(std::move(setup));
  // Counting happens around the poll reader, so a document's bytes count even if the JSON reader
  // then finds it invalid.
  auto counting = std::make_shared<QelCountingReader>(std::move(poll), QelCountingReader::kInterval,
                                                      callbacks.byteCount(), environment_.clock);
  return std::make_shared<QelAdsbJsonWaypointReader>(
      callbacks.waypoint(QelWorldSourceName::adsb), callbacks.adsbDocument(),
      std::move(onInvalid), std::move(counting), environment_.clock,
      callbacks.handoff());
}

// Builds the request for one poll from the position and the URL template. The position is settled
// first, so a source lacking both a location and a usable URL reports the missing location. Either
// problem gives a waiting request with a reason, not a failure.
QelHttpPollReader::Request QelReaderFactory::adsbJsonRequest(
    const QelInternetOptions& options, const QelInternetConditions& conditions, bool allowsLoopbackHttp) {
  double latitude = 0;
  double longitude = 0;
  if (options.centre && options.centre->isFixed()) {
    latitude = options.centre->latitude();
    longitude = options.centre->longitude();
  } else if (const auto location = conditions.myLocation()) {
    latitude = location->latitude;
    longitude = location->longitude;
  } else {
    return QelHttpPollReader::Request::waiting("Waiting for your location");
  }
  auto url = options.pointUrl(latitude, longitude);
  // A plain-http template on this machine is filled in as its https twin, then asked for over http.
  const std::string urlTemplate = options.urlTemplate();
  // Tried only when the normal filling gave nothing, the environment permits loopback http and the
  // template really names this machine; other plain-http templates remain refused.
  if (!url && allowsLoopbackHttp &&
      reader_factory_detail::isLoopbackHttp(QUrl(QString::fromStdString(urlTemplate)))) {
    QelInternetOptions twin = options;
    // substr(4) drops "http" and keeps the rest from "://", whichever case the scheme was typed
    // in. Once filled, substr(5) drops "https" in the same way, so the request goes out over http
    // with the position in place.
    twin.url = "https" + urlTemplate.substr(4);
    if (const auto filled = twin.pointUrl(latitude, longitude)) url = "http" + filled->substr(5);
  }
  if (!url) return QelHttpPollReader::Request::waiting("Check the source's URL");
  // Strict parsing leaves a malformed URL invalid, where the tolerant mode would quietly repair it
  // into a different one.
  return QelHttpPollReader::Request::ready(reader_factory_detail::getRequest(
      QUrl(QString::fromStdString(*url), QUrl::StrictMode), "application/json"));
}

// Requires https, or loopback http where that is permitted. Spaces and tabs around a pasted URL
// are removed first, because strict parsing would not forgive them.
QelHttpPollReader::Request QelReaderFactory::gtfsRealtimeRequest(const std::string& url, bool allowsLoopbackHttp) {
  const std::string trimmed(qelTrimSpacesAndTabs(url));
  const QUrl parsed(QString::fromStdString(trimmed), QUrl::StrictMode);
  const bool web = parsed.scheme().toLower() == QStringLiteral("https") ||
                   (allowsLoopbackHttp && reader_factory_detail::isLoopbackHttp(parsed));
  if (!parsed.isValid() || !web || parsed.host().isEmpty())
    return QelHttpPollReader::Request::waiting("Check the feed's URL");
  return QelHttpPollReader::Request::ready(reader_factory_detail::getRequest(
      parsed, "application/x-protobuf, application/octet-stream"));
}
