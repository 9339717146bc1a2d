#pragma once
// One ACARS or VDL2 message as a row that opens and closes. Closed, it tells the direction, the
// sender, the kind of message, a short summary and the age; open, it adds the message's text (a
// free-text message's only after "Show Text" while the setting hides them), the detail sections
// and one action line: "Show Aircraft" for a message whose aircraft is on the map, or the reason
// there is none. The compact form (the inspector's) has no sender title, matched mark or action
// line.
//
// The caller owns whether the row is open and what its actions do; the row owns only whether the
// user revealed its free text. Message text from the air is shown as plain text.
//
// Main thread only.

#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "common/date.h"
#include "model/records/datalink_message.h"
#include "model/track_snapshot.h"
#include "texts/datalink_texts.h"
#include "ui/messages/message_row_header.h"

class QLabel;
class QMenu;
class QVBoxLayout;
class QelCapsuleButton;
class QelSettings;
class QelTrackDetails;
class QelWrapAnywhereLabel;

class QelMessageRow : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kDetailsExpandedKey = "messageDetailsExpanded";
  static constexpr const char* kShowFreeTextKey = "showFreeTextMessages";

  struct Actions {
    std::function<void()> onToggle;
    // Without it the row offers no "Show Aircraft".
    std::function<void(const QelTrack&)> onShowAircraft;
    // Without it the kind tag's menu has no "ACARS Label Research".
    std::function<void(const QUrl&)> onOpenLink;
  };

  QelMessageRow(QelDatalinkMessage message, QelDate now, QelTrackRef track, bool isExpanded, bool isCompact,
                bool showsClockTime, Actions actions, QelSettings& settings, QWidget* parent = nullptr);

  // The kind tag's menu: the label with its meaning, and the label research page.
  static void fillKindTagMenu(QMenu& menu, const QelDatalinkMessage& message,
                              const std::function<void(const QUrl&)>& onOpenLink);

  const QelDatalinkMessage& message() const { return message_; }
  void setNow(QelDate now);
  void setTrack(QelTrackRef track);
  bool isExpanded() const { return isExpanded_; }
  // The caller opened or closed the row; a revealed text stays revealed.
  void setExpanded(bool expanded);
  bool revealsText() const { return revealsText_; }
  // What "Show Text" does: the row shows its free text from now on.
  void revealText();
  bool hidesText() const;
  QString summaryText() const { return headerButton_->header().summary; }

  // The parts, for the list and for tests; absent where the row does not show them.
  QelMessageRowHeaderButton* headerButton() const { return headerButton_; }
  QelWrapAnywhereLabel* textLabel() const { return text_; }
  QelCapsuleButton* showTextButton() const { return showText_; }
  QelTrackDetails* details() const { return details_; }
  QelCapsuleButton* showAircraftButton() const { return showAircraft_; }
  QLabel* explanationLabel() const { return explanation_; }

 Q_SIGNALS:
  // The row's height may have changed (opened, closed, details shown, text revealed).
  void heightChanged();
  // The user asked to see this row's free text.
  void textRevealed();

 private:
  void rebuild();
  void refreshHeader();
  bool showFreeText() const;

  QelDatalinkMessage message_;
  QelDatalinkCategory category_;
  QelDate now_;
  QelTrackRef track_;
  bool isExpanded_;
  bool isCompact_;
  bool showsClockTime_;
  Actions actions_;
  QelSettings& settings_;
  bool revealsText_ = false;

  QVBoxLayout* column_;
  QelMessageRowHeaderButton* headerButton_;
  QWidget* body_ = nullptr;
  QelWrapAnywhereLabel* text_ = nullptr;
  QelCapsuleButton* showText_ = nullptr;
  QelTrackDetails* details_ = nullptr;
  QelCapsuleButton* showAircraft_ = nullptr;
  QLabel* explanation_ = nullptr;
};
