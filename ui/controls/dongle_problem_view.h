#pragma once
// A card that explains one problem of a receiver's dongle set-up: a tile with the symbol of the
// fix (red for a serious problem, orange otherwise), the title and the message, and, when the
// caller offers one, a fix button lined up under the texts. The button is disabled while a fix
// runs (a busy indicator shows beside it) or when the fix may not start; the caller runs the fix
// and builds the card anew with its progress.

#include <functional>
#include <optional>
#include <string_view>

#include "model/records/dongle.h"
#include "ui/controls/group_box.h"

class QelCapsuleButton;
class QelIconTile;
class QelSettingsText;
class QProgressBar;

class QelDongleProblemView : public QelGroupBox {
  Q_OBJECT

 public:
  QelDongleProblemView(QelDongleProblemCard card, std::optional<QString> fixTitle, bool isWorking, bool isEnabled,
                       std::function<void()> onFix, QWidget* parent = nullptr);

  const QelDongleProblemCard& card() const { return card_; }
  // Null when the card offers no fix.
  // Null unless a fix is running.

  static std::string_view fixSymbol(QelDongleProblemCard::Fix fix);
  static QColor tileColor(const QelDongleProblemCard& card, const QPalette& palette);

  static constexpr double tileSize = 36;
  static constexpr double contentInset = 14;
  static constexpr double fixIndent = 48;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QelDongleProblemCard card_;
  std::function<void()> onFix_;
  QelIconTile* tile_;
  QelCapsuleButton* fixButton_ = nullptr;
  QProgressBar* busy_ = nullptr;
};
