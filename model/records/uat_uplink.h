#pragma once
// One UAT ground uplink as the receiver box's FIS-B feed reports it: when it was heard, the
// receiver's figures for it, the ground station's header and its information frames (FIS-B APDUs,
// current report lists, TIS-B/ADS-R service status). The FIS-B reader builds it with
// QelUatUplinkDecoder; the world hands it to the FIS-B store.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/date.h"
#include "model/records/fisb_apdu.h"

// One entry of a current report list.
struct QelFisbCrlEntry {
  int yearOrMonth = 0;
  int number = 0;
  bool hasText = false;
  bool hasGraphics = false;
  bool reservedBit = false;
  friend bool operator==(const QelFisbCrlEntry&, const QelFisbCrlEntry&) = default;
};

// A current report list: the reports of one product the station is transmitting.
struct QelFisbCrl {
  using Entry = QelFisbCrlEntry;
  int productId = 0;
  int rangeNauticalMiles = 0;
  bool isTfr = false;
  bool hasOverflow = false;
  int reservedBits = 0;
  std::optional<std::string> location;
  std::vector<Entry> reports;
  friend bool operator==(const QelFisbCrl&, const QelFisbCrl&) = default;
};

// One aircraft in the TIS-B/ADS-R service status.
struct QelFisbServiceEntry {
  int services = 0;
  int signalType = 0;
  int addressQualifier = 0;
  int address = 0;
  friend bool operator==(const QelFisbServiceEntry&, const QelFisbServiceEntry&) = default;
};

struct QelUatFrame {
  struct ServiceStatus {
    std::vector<QelFisbServiceEntry> entries;
    friend bool operator==(const ServiceStatus&, const ServiceStatus&) = default;
  };
  struct Other {
    std::vector<uint8_t> bytes;
    friend bool operator==(const Other&, const Other&) = default;
  };
  // apdu, crl, serviceStatus, other, invalid.
  using Content = std::variant<QelFisbApdu, QelFisbCrl, ServiceStatus, Other, QelFisbInvalid>;

  int type = 0;
  int length = 0;
  int reservedBits = 0;
  Content content = Other{};

  // "FIS-B APDU", "Development", "Current report list", "TIS-B/ADS-R service status" or
  // "Reserved (n)".
  static std::string typeName(int type);

  friend bool operator==(const QelUatFrame&, const QelUatFrame&) = default;
};

struct QelUatUplink {
  struct Header {
    double latitude = 0;
    double longitude = 0;
    // The 23-bit latitude field in bits 46-24, the 24-bit longitude field in bits 23-0: what
    // names the ground station.
    uint64_t rawPosition = 0;
    bool positionValid = false;
    bool utcCoupled = false;
    bool reservedBit = false;
    bool appDataValid = false;
    int slotId = 0;
    int tisbSiteId = 0;
    int reservedBits = 0;
    friend bool operator==(const Header&, const Header&) = default;
  };

  QelDate received;
  std::optional<int64_t> correctedErrors;
  std::optional<double> rssi;
  std::optional<int64_t> rawTimestamp;
  Header header;
  std::vector<QelUatFrame> frames;
  int bytesUsed = 0;
  bool isTruncated = false;

  friend bool operator==(const QelUatUplink&, const QelUatUplink&) = default;
};
