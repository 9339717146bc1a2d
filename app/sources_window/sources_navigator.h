#pragma once
// How the Sources window moves between its pages, and how another window asks it to start adding
// a source. A route names the page on top of the window's root list: a receiver (by its id), an
// internet source (by its configuration's id) or a dongle of a receiver. The navigator is shared by
// the whole application: the map window sets a request and opens the Sources window, which takes
// the request up when it is shown, or at once when it is open already.
//
// Main thread only.

#include <QtCore/QObject>

#include <optional>
#include <string>

#include "common/uuid.h"

struct QelSourceRoute {
  enum class Case { receiver, internet, dongle };

  Case route = Case::receiver;
  std::string receiverId;  // receiver and dongle
  QelUuid configId;        // internet
  std::string dongleKey;   // dongle

  static QelSourceRoute receiver(std::string id) { return {Case::receiver, std::move(id), {}, {}}; }
  static QelSourceRoute internet(const QelUuid& id) { return {Case::internet, {}, id, {}}; }
  static QelSourceRoute dongle(std::string receiverId, std::string key) {
    return {Case::dongle, std::move(receiverId), {}, std::move(key)};
  }

  friend bool operator==(const QelSourceRoute&, const QelSourceRoute&) = default;
};

class QelSourcesNavigator : public QObject {
  Q_OBJECT

 public:
  enum class Request { addReceiver, addInternetSource };

  // The application's, made on first use with no request.
  static QelSourcesNavigator& shared();

  explicit QelSourcesNavigator(QObject* parent = nullptr);

  const std::optional<Request>& request() const { return request_; }
  // Notifies only when the value changes.
  void setRequest(std::optional<Request> request);

 Q_SIGNALS:
  void requestChanged();

 private:
  std::optional<Request> request_;
};
