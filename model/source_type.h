#pragma once
// The 26 kinds of configured source and what each reads: a receiver box's feed over TCP or its
// Bluetooth bridge, this computer's own Remote ID scanner, or one of the five internet feeds.
// Also the display texts of the receiver box's feeds. Plain C++, all tables, no allocation.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/record_fields.h"
#include "model/feed.h"
#include "model/track_kind.h"

// The order is the order sources are offered in; the last five are the internet types.
enum class QelNetworkConfigType {
  aprsTcp, aprsBle, adsbTcp, adsbBle, nmeaTcp, nmeaBle, aisTcp, aisBle, uatTcp, uatBle,
  fisbTcp, fisbBle, remoteIdTcp, remoteIdBle, remoteIdLocal, sondeTcp, sondeBle,
  acarsTcp, acarsBle, vdl2Tcp, vdl2Ble,
  aprsIs, aisInternet, adsbJson, gtfsRealtime, ognAprs,
};

template <>
struct QelEnumStrings<QelNetworkConfigType> {
  using T = QelNetworkConfigType;
  static constexpr std::pair<T, std::string_view> values[] = {
      {T::aprsTcp, "aprsTcp"},         {T::aprsBle, "aprsBle"},
      {T::adsbTcp, "adsbTcp"},         {T::adsbBle, "adsbBle"},
      {T::nmeaTcp, "nmeaTcp"},         {T::nmeaBle, "nmeaBle"},
      {T::aisTcp, "aisTcp"},           {T::aisBle, "aisBle"},
      {T::uatTcp, "uatTcp"},           {T::uatBle, "uatBle"},
      {T::fisbTcp, "fisbTcp"},         {T::fisbBle, "fisbBle"},
      {T::remoteIdTcp, "remoteIdTcp"}, {T::remoteIdBle, "remoteIdBle"},
      {T::remoteIdLocal, "remoteIdLocal"},
      {T::sondeTcp, "sondeTcp"},       {T::sondeBle, "sondeBle"},
      {T::acarsTcp, "acarsTcp"},       {T::acarsBle, "acarsBle"},
      {T::vdl2Tcp, "vdl2Tcp"},         {T::vdl2Ble, "vdl2Ble"},
      {T::aprsIs, "aprsIs"},           {T::aisInternet, "aisInternet"},
      {T::adsbJson, "adsbJson"},       {T::gtfsRealtime, "gtfsRealtime"},
      {T::ognAprs, "ognAprs"}};
};

inline constexpr size_t kQelNetworkConfigTypeCount = 26;

inline constexpr std::array<QelNetworkConfigType, kQelNetworkConfigTypeCount>
    kQelNetworkConfigTypeAllCases = [] {
      std::array<QelNetworkConfigType, kQelNetworkConfigTypeCount> all{};
      for (size_t i = 0; i < all.size(); ++i)
        all[i] = QelEnumStrings<QelNetworkConfigType>::values[i].first;
      return all;
    }();

inline constexpr std::array<QelFeed, 10> kQelFeedAllCases = {
    QelFeed::adsb, QelFeed::uat,   QelFeed::fisb,  QelFeed::remoteId, QelFeed::aprs,
    QelFeed::ais,  QelFeed::acars, QelFeed::vdl2,  QelFeed::sonde,    QelFeed::gps};

inline constexpr std::array<QelInternetFeed, 5> kQelInternetFeedAllCases = {
    QelInternetFeed::aprsIs, QelInternetFeed::aisStream, QelInternetFeed::adsbJson,
    QelInternetFeed::gtfsRealtime, QelInternetFeed::ogn};

// ---------------------------------------------------------------------------------------------
// The receiver box's feeds

constexpr std::string_view qelFeedTitle(QelFeed feed) {
  switch (feed) {
    case QelFeed::adsb: return "ADS-B";
    case QelFeed::uat: return "UAT";
    case QelFeed::fisb: return "FIS-B";
    case QelFeed::remoteId: return "Remote ID";
    case QelFeed::aprs: return "APRS";
    case QelFeed::ais: return "AIS";
    case QelFeed::acars: return "ACARS";
    case QelFeed::vdl2: return "VDL2";
    case QelFeed::sonde: return "Sonde";
    case QelFeed::gps: return "GPS";
  }
  return {};
}

constexpr std::string_view qelFeedSubtitle(QelFeed feed) {
  switch (feed) {
    case QelFeed::adsb: return "Aircraft, from 1090 MHz";
    case QelFeed::uat: return "Aircraft on 978 MHz, with TIS-B and ADS-R (United States)";
    case QelFeed::fisb:
      return "Weather, TFRs and NOTAMs from FAA ground stations, on 978 MHz (United States)";
    case QelFeed::remoteId: return "Drones, from their Remote ID broadcasts";
    case QelFeed::aprs: return "APRS stations, from 144.39 MHz";
    case QelFeed::ais: return "Ships and buoys, from 162 MHz";
    case QelFeed::acars: return "Aircraft messages, from 131 MHz";
    case QelFeed::vdl2: return "Aircraft messages, from 136.975 MHz (VDL Mode 2)";
    case QelFeed::sonde: return "Weather balloons, from 400 to 406 MHz";
    case QelFeed::gps: return "The receiver's own position";
  }
  return {};
}

// The track source name of the feed's reports; FIS-B makes no tracks and has none.
constexpr std::optional<std::string_view> qelFeedSource(QelFeed feed) {
  switch (feed) {
    case QelFeed::fisb: return std::nullopt;
    case QelFeed::remoteId: return "rid";
    case QelFeed::gps: return "nmea";
    default: return qelToString(feed);
  }
}

// The kind whose glyph stands for the feed in badges; FIS-B has none.
constexpr std::optional<QelTrackKind> qelFeedTrackKind(QelFeed feed) {
  switch (feed) {
    case QelFeed::adsb:
    case QelFeed::uat:
    case QelFeed::acars:
    case QelFeed::vdl2: return QelTrackKind::aircraft;
    case QelFeed::fisb: return std::nullopt;
    case QelFeed::remoteId: return QelTrackKind::drone;
    case QelFeed::aprs: return QelTrackKind::station;
    case QelFeed::ais: return QelTrackKind::vessel;
    case QelFeed::sonde: return QelTrackKind::balloon;
    case QelFeed::gps: return QelTrackKind::gps;
  }
  return std::nullopt;
}

// Datalink feeds carry messages; their badges show a symbol instead of the aircraft glyph.
constexpr bool qelFeedIsDatalink(QelFeed feed) {
  return feed == QelFeed::acars || feed == QelFeed::vdl2;
}

// ---------------------------------------------------------------------------------------------
// Source types

constexpr std::optional<QelNetworkConfigType> qelNetworkConfigTypeFromRawValue(std::string_view text) {
  return qelFromString<QelNetworkConfigType>(text);
}

// The internet types are told from receiver types by this test everywhere.
constexpr bool qelIsInternetType(QelNetworkConfigType type) {
  return type >= QelNetworkConfigType::aprsIs;
}

// Read through the receiver box's Bluetooth bridge.
constexpr bool qelIsBluetoothType(QelNetworkConfigType type) {
  return qelToString(type).ends_with("Ble");
}

// The receiver feed a type reads; none for the internet types.
constexpr std::optional<QelFeed> qelNetworkConfigTypeFeed(QelNetworkConfigType type) {
  using T = QelNetworkConfigType;
  switch (type) {
    case T::aprsTcp: case T::aprsBle: return QelFeed::aprs;
    case T::adsbTcp: case T::adsbBle: return QelFeed::adsb;
    case T::nmeaTcp: case T::nmeaBle: return QelFeed::gps;
    case T::aisTcp: case T::aisBle: return QelFeed::ais;
    case T::uatTcp: case T::uatBle: return QelFeed::uat;
    case T::fisbTcp: case T::fisbBle: return QelFeed::fisb;
    case T::remoteIdTcp: case T::remoteIdBle: case T::remoteIdLocal: return QelFeed::remoteId;
    case T::sondeTcp: case T::sondeBle: return QelFeed::sonde;
    case T::acarsTcp: case T::acarsBle: return QelFeed::acars;
    case T::vdl2Tcp: case T::vdl2Ble: return QelFeed::vdl2;
    case T::aprsIs: case T::aisInternet: case T::adsbJson: case T::gtfsRealtime: case T::ognAprs:
      return std::nullopt;
  }
  return std::nullopt;
}

// The internet feed an internet type reads; none for the receiver types.
constexpr std::optional<QelInternetFeed> qelNetworkConfigTypeInternetFeed(QelNetworkConfigType type) {
  using T = QelNetworkConfigType;
  switch (type) {
    case T::aprsIs: return QelInternetFeed::aprsIs;
    case T::aisInternet: return QelInternetFeed::aisStream;
    case T::adsbJson: return QelInternetFeed::adsbJson;
    case T::gtfsRealtime: return QelInternetFeed::gtfsRealtime;
    case T::ognAprs: return QelInternetFeed::ogn;
    default: return std::nullopt;
  }
}

// The source type that reads an internet feed.
constexpr QelNetworkConfigType qelNetworkConfigType(QelInternetFeed feed) {
  using T = QelNetworkConfigType;
  switch (feed) {
    case QelInternetFeed::aprsIs: return T::aprsIs;
    case QelInternetFeed::aisStream: return T::aisInternet;
    case QelInternetFeed::adsbJson: return T::adsbJson;
    case QelInternetFeed::gtfsRealtime: return T::gtfsRealtime;
    case QelInternetFeed::ogn: return T::ognAprs;
  }
  return T::aprsIs;
}

// The receiver type that reads a feed over TCP, or through the Bluetooth bridge. Never the local
// Remote ID scanner, never an internet type.
constexpr QelNetworkConfigType qelNetworkConfigType(QelFeed feed, bool isBluetooth) {
  using T = QelNetworkConfigType;
  switch (feed) {
    case QelFeed::adsb: return isBluetooth ? T::adsbBle : T::adsbTcp;
    case QelFeed::uat: return isBluetooth ? T::uatBle : T::uatTcp;
    case QelFeed::fisb: return isBluetooth ? T::fisbBle : T::fisbTcp;
    case QelFeed::remoteId: return isBluetooth ? T::remoteIdBle : T::remoteIdTcp;
    case QelFeed::aprs: return isBluetooth ? T::aprsBle : T::aprsTcp;
    case QelFeed::ais: return isBluetooth ? T::aisBle : T::aisTcp;
    case QelFeed::acars: return isBluetooth ? T::acarsBle : T::acarsTcp;
    case QelFeed::vdl2: return isBluetooth ? T::vdl2Ble : T::vdl2Tcp;
    case QelFeed::sonde: return isBluetooth ? T::sondeBle : T::sondeTcp;
    case QelFeed::gps: return isBluetooth ? T::nmeaBle : T::nmeaTcp;
  }
  return T::adsbTcp;
}

// The short label (badges, lists, pickers): the feed's title, or the internet feed's name.
constexpr std::string_view qelNetworkConfigTypeShortTitle(QelNetworkConfigType type) {
  using T = QelNetworkConfigType;
  switch (type) {
    case T::aprsIs: return "APRS-IS";
    case T::aisInternet: return "AIS Stream";
    case T::adsbJson: return "ADS-B (Internet)";
    case T::gtfsRealtime: return "Transit";
    case T::ognAprs: return "Open Glider Network";
    default: return qelFeedTitle(*qelNetworkConfigTypeFeed(type));
  }
}

// The long label of status texts and logs: "ADS-B (TCP)", "Remote ID (This Device)",
// "AIS Stream (Internet)".
inline std::string qelNetworkConfigTypeTitle(QelNetworkConfigType type) {
  using T = QelNetworkConfigType;
  std::string_view base;
  std::string_view transport;
  switch (type) {
    case T::aprsIs: base = "APRS-IS"; break;
    case T::aisInternet: base = "AIS Stream"; break;
    case T::adsbJson: base = "ADS-B"; break;
    case T::gtfsRealtime: base = "Transit"; break;
    case T::ognAprs: base = "Open Glider Network"; break;
    default: base = qelFeedTitle(*qelNetworkConfigTypeFeed(type)); break;
  }
  if (qelIsInternetType(type)) transport = "Internet";
  else if (type == T::remoteIdLocal) transport = "This Device";
  else if (qelIsBluetoothType(type)) transport = "BLE";
  else transport = "TCP";
  std::string title;
  title.reserve(base.size() + transport.size() + 3);
  title.append(base).append(" (").append(transport).append(")");
  return title;
}
