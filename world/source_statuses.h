#pragma once
// The per-source tables the world shows: the status line of every configured source, when it was
// last heard, the aircraft feed format it sends, what a Remote ID sniffer said about itself and the
// live figures of an internet source; and the rules by which the readers' callbacks write them.
//
// Only the source's current reader build writes (the current-reader guard): a callback of a build
// that was replaced or stopped changes nothing. A reconnecting source keeps showing why its last
// attempt failed until it is connected; a connected source at the track limit carries the limit's
// note. Each table notifies once per real change, never for an equal value. Reconciliation prunes
// the tables of sources that went (see QelSourceBookkeeping) and writes the off, unavailable and
// connecting states itself.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/clock.h"
#include "common/date.h"
#include "common/uuid.h"
#include "feeds/adsb/adsb_json_waypoint_reader.h"
#include "feeds/aprs/aprs_is_protocol.h"
#include "model/internet_options.h"
#include "model/records/aircraft.h"
#include "model/records/remote_id_receiver_info.h"
#include "model/source_config.h"
#include "sources/http_poll_reader.h"
#include "sources/poll_state.h"
#include "sources/source_status.h"
#include "sources/tcp_reader.h"

class QelSourceStatuses {
 public:
  using StatusMap = std::unordered_map<QelUuid, QelSourceStatus>;
  using DateMap = std::unordered_map<QelUuid, QelDate>;
  using FormatMap = std::unordered_map<QelUuid, QelAircraft::Format>;
  using InternetSourceMap = std::unordered_map<QelUuid, QelInternetSourceInfo>;
  using RemoteIdReceiverMap = std::unordered_map<QelUuid, QelRemoteIdReceiverInfo>;

  // A source's last-heard time is rewritten at most this often.
  static constexpr double kLastHeardInterval = 5.0;

  // This computer's own Remote ID scanner, as its Bluetooth reports.
  enum class ScannerState { stopped, waiting, scanning, poweredOff, unauthorized, unsupported };

  struct Environment {
    std::shared_ptr<QelClock> clock = QelSystemClock::shared();
    // Whether `instance` is the build of the source's running reader (required).
    std::function<bool(const QelUuid& id, const QelUuid& instance)> isCurrentReader;
    // A source's connected status: with the track limit's note while it has reports left out.
    std::function<QelSourceStatus(const QelUuid& id)> connected;
    // Called after the table changed.
    std::function<void()> statusChanged;
    std::function<void()> lastHeardChanged;
    std::function<void()> formatChanged;
    std::function<void()> internetSourcesChanged;
    std::function<void()> remoteIdReceiversChanged;
  };

  explicit QelSourceStatuses(Environment environment);

  const StatusMap& status() const { return status_; }
  const DateMap& lastHeard() const { return lastHeard_; }
  const FormatMap& format() const { return format_; }
  const InternetSourceMap& internetSources() const { return internetSources_; }
  const RemoteIdReceiverMap& remoteIdReceivers() const { return remoteIdReceivers_; }

  // The status of a configured source: its recorded one, else connecting when it is active and
  // off when not.
  QelSourceStatus statusOf(const QelNetworkConfig& config, bool active) const;

  // Receiver sources (source_statuses.cpp) -------------------------------------------------------

  // The one writer for reader callbacks: only the source's current build may write; connecting
  // never replaces retrying; an equal status is not written again.
  void setSourceStatus(const QelSourceStatus& status, const QelUuid& id, const QelUuid& instance);
  void applyTcpState(const QelTcpReader::State& state, const QelNetworkConfig& config,
                     const QelUuid& instance);
  // The receiver box's Bluetooth bridge: the TCP reader's states, or (no state) scanning for the
  // box, which reads as connecting.
  void applyBleState(const std::optional<QelTcpReader::State>& state,
                     const QelNetworkConfig& config, const QelUuid& instance);
  void applyScannerState(ScannerState state, const QelNetworkConfig& config,
                         const QelUuid& instance);
  // A Remote ID sniffer's hello, from the source's current build only; a repeat changes nothing.
  void handleRemoteIdHello(const QelRemoteIdReceiverInfo& info, const QelUuid& id,
                           const QelUuid& instance);

  // A report of the source: its last-heard time moves when kLastHeardInterval has passed.
  void noteLastHeard(const QelUuid& id, QelDate now);
  // The aircraft feed format a source sends.
  void noteFormat(const QelUuid& id, QelAircraft::Format format);

  // The track limit's note beside the connected state of the sources with reports left out, and
  // its removal once the limit released them.
  void refreshTrackCapNotes(const std::unordered_map<QelUuid, int64_t>& leftOut);
  void releaseTrackCapNotes(const std::vector<QelUuid>& released);

  // Reconciliation: keeps status, last heard and format of the configured sources and the Remote
  // ID and internet entries of the sources that are to run; then writes one source's state.
  void prune(const std::vector<QelNetworkConfig>& configs,
             const std::unordered_map<QelUuid, QelNetworkConfig>& running);
  void place(const QelUuid& id, const QelSourceStatus& status);

  // Internet sources (source_statuses_internet.cpp) ----------------------------------------------

  void applyPollState(const QelHttpPollReader::State& state, const QelUuid& configId,
                      const QelUuid& instance);
  void applyPollBudget(const QelPollState& budget, const QelUuid& configId,
                       const QelUuid& instance);
  void countInternetBytes(int64_t bytes, double seconds, const QelUuid& configId,
                          const QelUuid& instance);
  void applyAdsbDocument(const QelAdsbJsonDocument& document, const QelUuid& configId,
                         const QelUuid& instance);
  // The parts of the APRS-IS, OGN and GTFS events, for their readers' callbacks.
  void applyLogin(const std::string& server, bool verified, const QelUuid& configId,
                  const QelUuid& instance);
  void applyLoginRefused(const std::string& reason, const QelUuid& configId,
                         const QelUuid& instance);
  void applyWaitingForCentre(const QelUuid& configId, const QelUuid& instance);
  // An APRS-IS client's event: the login figures, or the refused and waiting statuses.
  void applyAprsIsEvent(const QelAprsIsProtocol::Event& event, const QelUuid& configId,
                        const QelUuid& instance);
  void applyOgnRefusedFirehose(const QelUuid& configId, const QelUuid& instance);
  void applyOgnDeviceDatabase(bool ready, const QelUuid& configId, const QelUuid& instance);
  void applyGtfsFeed(int64_t vehicleCount, int64_t leftOut, const QelUuid& configId, const QelUuid& instance);

 private:
  bool isCurrentReader(const QelUuid& id, const QelUuid& instance) const {
    return environment_.isCurrentReader(id, instance);
  }
  QelSourceStatus connected(const QelUuid& id) const {
    return environment_.connected ? environment_.connected(id) : QelSourceStatus::connected();
  }
  // Observed writes; each notifies only on a real change.
  void storeStatus(StatusMap map);
  void storeLastHeard(DateMap map);
  void storeFormat(FormatMap map);
  void storeInternetSources(InternetSourceMap map);
  void storeRemoteIdReceivers(RemoteIdReceiverMap map);
  QelInternetSourceInfo internetInfo(const QelUuid& id) const;
  void storeInternetInfo(const QelUuid& id, const QelInternetSourceInfo& info);
  // A document arrived from an internet source: its summary, its time, and the source heard.
  void noteInternetDocument(const QelUuid& configId, std::string summary);
  // A document's summary with " · M left out" when the reader did not take all of it.
  static std::string withLeftOut(std::string summary, int64_t leftOut);

  Environment environment_;
  StatusMap status_;
  DateMap lastHeard_;
  FormatMap format_;
  InternetSourceMap internetSources_;
  RemoteIdReceiverMap remoteIdReceivers_;
};
