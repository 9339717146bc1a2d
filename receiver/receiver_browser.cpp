#include "receiver/receiver_browser.h"

QelReceiverBrowser::Factory QelReceiverBrowser::standardFactory() {
  return [] { return std::make_unique<QelReceiverBrowser>(); };
}

QelReceiverBrowser::QelReceiverBrowser(QObject* parent) : QObject(parent) {}

QelReceiverBrowser::~QelReceiverBrowser() = default;

void QelReceiverBrowser::start() {
  if (isBrowsing_) return;
  isBrowsing_ = true;
  beginBrowse();
}

void QelReceiverBrowser::cancel() {
  if (!isBrowsing_) return;
  isBrowsing_ = false;
  endBrowse();
}

void QelReceiverBrowser::setReceivers(std::vector<Receiver> receivers) {
  if (receivers == receivers_) return;
  receivers_ = std::move(receivers);
  Q_EMIT receiversChanged();
}
