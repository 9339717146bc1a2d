#pragma once
// What the internet feeds need to know of the network path, as one consistent value.

struct QelNetworkPathSnapshot {
  // The path is usable.
  bool isSatisfied = true;
  // The path goes through an interface that costs money (cellular, a metered hotspot).
  bool isExpensive = false;
  // The user asked for low data use.
  bool isConstrained = false;

  friend bool operator==(const QelNetworkPathSnapshot&, const QelNetworkPathSnapshot&) = default;
};

// Whatever tells the current network path; the HTTP poll reader holds one.
class QelNetworkPathProviding {
 public:
  virtual ~QelNetworkPathProviding() = default;
  virtual QelNetworkPathSnapshot snapshot() const = 0;
};
