#pragma once
// Finds receiver boxes that announce themselves on the local network (service "_tolvane._tcp"),
// for the receiver editor while it adds a receiver. Made by its user; start() begins one browse
// (nothing when one runs), cancel() ends it and drops what it found. The receivers it reports
// replace the list as a whole.
//
// An announcement is read as a receiver when its instance name is "Tolvane on " and a name (a
// trailing " #2" of the network's renaming dropped); its host is the host name the announcement
// resolved to, and the TXT keys "adsbjson", "uat", "fisb", "rid", "aprs", "ais", "acars", "vdl2",
// "sonde", "gps" and "admin" give the ports (1 to 65535, an optional sign). The list is sorted by
// name, byte-wise.
//
// This class alone finds nothing: the network's announcements reach it through a subclass that
// overrides beginBrowse() and endBrowse() and reports with setResults() (or setReceivers()), and
// setUnavailable() when the network's service discovery cannot be reached. Main thread only.

#include <QtCore/QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/feed.h"

class QelReceiverBrowser : public QObject {
  Q_OBJECT

 public:
  struct Receiver {
    std::string id;    // the service name
    std::string name;  // the receiver's name, from the service name
    std::string host;  // a host name ending in ".local"
    std::map<QelFeed, int64_t> ports;  // only the feeds the announcement names
    std::optional<int64_t> adminPort;
    friend bool operator==(const Receiver&, const Receiver&) = default;
  };

  // One resolved announcement.
  struct Result {
    std::string instanceName;
    std::string hostName;  // as resolved, e.g. "pi.local"
    std::optional<std::map<std::string, std::string>> txt;  // nothing without a TXT record
  };

  // The receiver of an announcement, or nothing when it is not one of a receiver box.
  static std::optional<Receiver> receiver(const Result& result);
  // A TXT value as a port: decimal, an optional "+" or "-", 1 to 65535.
  static std::optional<int64_t> port(std::string_view text);

  // What the editor makes its browser with.
  using Factory = std::function<std::unique_ptr<QelReceiverBrowser>()>;
  // The application's: a browser of this class, until the network's announcements are read.
  static Factory standardFactory();

  explicit QelReceiverBrowser(QObject* parent = nullptr);
  ~QelReceiverBrowser() override;

  const std::vector<Receiver>& receivers() const { return receivers_; }
  // Why receivers cannot be looked for, when they cannot.
  const std::optional<std::string>& unavailable() const { return unavailable_; }
  bool isBrowsing() const { return isBrowsing_; }
  void start();
  void cancel();

 Q_SIGNALS:
  void receiversChanged();
  void unavailableChanged();

 protected:
  virtual void beginBrowse() {}
  virtual void endBrowse() {}
  void setReceivers(std::vector<Receiver> receivers);
  // The complete set of current announcements.
  void setResults(const std::vector<Result>& results);
  void setUnavailable(std::optional<std::string> reason);

 private:
  std::vector<Receiver> receivers_;
  std::optional<std::string> unavailable_;
  bool isBrowsing_ = false;
};
