#pragma once
// What the set-up guide's parts work with: the receiver box and its administration client, the
// world, what the guide was opened for, the sheet they draw in, the guide's redrawing, and the other
// parts (through their public operations). The guide fills it once, before its parts are made; the
// parts keep a reference to it.
//
// The parts live exactly as long as the sheet. Work that may run after the sheet has gone (a reply
// of the box, a late click) goes through guarded(), which runs it only while the sheet is there.
//
// Main thread only.

#include <QtCore/QPointer>
#include <QtGui/QPalette>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/dongles/set_up_dongles_mode.h"
#include "receiver/receiver_admin.h"
#include "world/world_receivers.h"

class QelWorld;
class QelDonglesGuideNavigation;
class QelDonglesGuideSerials;
class QelDonglesGuideListening;
class QelDonglesGuideProposal;
class QelDonglesGuideApplying;

struct QelDonglesGuideEnvironment {
  // The sheet: parent of the guide's dialogs and timers, and the context of its connections.
  QPointer<QWidget> sheet;
  QPointer<QelReceiverAdmin> admin;
  QPointer<QelWorld> world;
  std::string receiverId;
  QelSetUpDonglesMode mode;
  // The guide redrawn now, redrawn once the change that asks for it is done, and closed by Done.
  std::function<void()> redraw;
  std::function<void()> redrawSoon;
  std::function<void()> finish;

  // The guide's parts, for those that read or drive another.
  QelDonglesGuideNavigation* navigation = nullptr;
  QelDonglesGuideSerials* serials = nullptr;
  QelDonglesGuideListening* listening = nullptr;
  QelDonglesGuideProposal* proposal = nullptr;
  QelDonglesGuideApplying* applying = nullptr;

  // The state the box reported last; null while it has reported none.
  const QelReceiverAdminState* state() const;
  // The configured receiver the guide sets up, when the sources still hold it.
  std::optional<QelReceiver> receiver() const;
  std::string receiverName() const;
  // Connected and authorized: the guide may change the box.
  bool canChange() const;
  QPalette palette() const { return sheet ? sheet->palette() : QPalette(); }

  void rebuild() const {
    if (redraw) redraw();
  }
  void rebuildSoon() const {
    if (redrawSoon) redrawSoon();
  }

  // `work` wrapped so that it runs only while the sheet (and with it every part) is there.
  template <typename Work>
  auto guarded(Work work) const {
    return [shown = QPointer<QWidget>(sheet), work = std::move(work)](auto&&... arguments) {
      if (shown) work(std::forward<decltype(arguments)>(arguments)...);
    };
  }
};
