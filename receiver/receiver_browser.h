#pragma once
// Finds receiver boxes that announce themselves on the local network (service "_tolvane._tcp"),
// for the receiver editor while it adds a receiver. Made by its user; start() begins one browse
// (nothing when one runs), cancel() ends it and drops what it found. The receivers it reports
// replace the list as a whole.
//
// This class alone finds nothing: the network's announcements reach it through a subclass that
// overrides beginBrowse() and endBrowse() and reports with setReceivers(). Main thread only.

#include <QtCore/QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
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

  // What the editor makes its browser with.
  using Factory = std::function<std::unique_ptr<QelReceiverBrowser>()>;
  // The application's: a browser of this class, until the network's announcements are read.
  static Factory standardFactory();

  explicit QelReceiverBrowser(QObject* parent = nullptr);
  ~QelReceiverBrowser() override;

  const std::vector<Receiver>& receivers() const { return receivers_; }
  bool isBrowsing() const { return isBrowsing_; }
  void start();
  void cancel();

 Q_SIGNALS:
  void receiversChanged();

 protected:
  virtual void beginBrowse() {}
  virtual void endBrowse() {}
  void setReceivers(std::vector<Receiver> receivers);

 private:
  std::vector<Receiver> receivers_;
  bool isBrowsing_ = false;
};
