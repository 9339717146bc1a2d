#pragma once
// Receiver boxes found through the Avahi daemon (DNS service discovery on the local network):
// browses "_tolvane._tcp" in the default domain, resolves each announcement for its host name and
// TXT record, and reports the complete set after every change. An announcement seen on several
// interfaces or protocols counts once. Without a running Avahi daemon (or without a system bus)
// the browser reports itself unavailable and finds nothing.
//
// Avahi's callbacks run on its own polling thread; each change is handed to the main thread as a
// snapshot, and none arrives after endBrowse() has returned.

#include <memory>

#include "receiver/receiver_browser.h"

class QelAvahiReceiverBrowser final : public QelReceiverBrowser {
  Q_OBJECT

 public:
  static constexpr const char* kServiceType = "_tolvane._tcp";

  explicit QelAvahiReceiverBrowser(QObject* parent = nullptr);
  ~QelAvahiReceiverBrowser() override;

 protected:
  void beginBrowse() override;
  void endBrowse() override;

 private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
  uint64_t generation_ = 0;
};
