#pragma once
// The application's login item: whether it opens by itself after the user logs in. One real
// implementation (QelAppLoginItem, an XDG autostart entry); tests put a fake behind the same
// interface.

#include <QtCore/QString>

#include <stdexcept>
#include <string>

#include "history/qt/login_item_state.h"

// Why the login item could not be changed; what() is the text shown to the user.
class QelLoginItemError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;

  QString localizedDescription() const { return QString::fromUtf8(what()); }
};

class QelLoginItem {
 public:
  // The registration as the platform reports it.
  enum class Status { notRegistered, enabled, requiresApproval, notFound };

  virtual ~QelLoginItem() = default;

  virtual Status status() const = 0;
  // Registers (true) or unregisters (false) the application; throws QelLoginItemError.
  virtual void setEnabled(bool enabled) = 0;
  // Opens the system's settings of login items where the platform has them.
  virtual void openSystemSettings() = 0;
};

// The state the settings show for a login item, or for none: enabled is on, requires approval
// is needsApproval, not registered and not found are off; without a login item, unavailable.
inline QelLoginItemState qelLoginItemState(const QelLoginItem* loginItem) {
  if (!loginItem) return QelLoginItemState::unavailable;
  switch (loginItem->status()) {
    case QelLoginItem::Status::enabled: return QelLoginItemState::on;
    case QelLoginItem::Status::requiresApproval: return QelLoginItemState::needsApproval;
    case QelLoginItem::Status::notRegistered:
    case QelLoginItem::Status::notFound: return QelLoginItemState::off;
  }
  return QelLoginItemState::off;
}
