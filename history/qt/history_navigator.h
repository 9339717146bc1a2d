#pragma once
// Carries a request to show one track's history from the live map to whichever history browser
// takes it first (the History window's session). A request's id is one more than the pending
// request's, so asking twice for the same track still wakes the observers; taking a request clears
// it, so one request is searched by one browser only. The process has one navigator.
//
// Main thread only.

#include <QtCore/QObject>

#include <cstdint>
#include <optional>
#include <string>

#include "model/track.h"
#include "model/track_kind.h"

class QelHistoryNavigator : public QObject {
  Q_OBJECT

 public:
  struct Request {
    // The previous pending request's id + 1, or 1 when none was pending.
    uint64_t id = 1;
    // The vehicle's identity as the history search uses it: the sender, unescaped.
    std::string identifier;
    QelTrackKind kind = QelTrackKind::aircraft;
    friend bool operator==(const Request&, const Request&) = default;
  };

  // The application's, made on first use and kept for the process.
  static QelHistoryNavigator& shared();

  explicit QelHistoryNavigator(QObject* parent = nullptr);

  const std::optional<Request>& request() const { return request_; }
  // Notifies only when the value changes.
  void setRequest(std::optional<Request> request);
  // Posts the request for a live track: its sender without the internet escaping, its kind by
  // source, numbered after the pending one.
  void post(const QelTrack& track);
  void post(std::string identifier, QelTrackKind kind);
  // Reads the pending request and clears it.
  std::optional<Request> take();

 Q_SIGNALS:
  void requestChanged();

 private:
  std::optional<Request> request_;
};
