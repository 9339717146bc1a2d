#pragma once
// The rows of the History window's result lists. QelHistoryResultRow shows one stored sighting:
// its kind badge, its name (or its sender with the internet escaping undone), a red "Emergency"
// capsule, its detail, when it was heard and a second line of facts (or the kind's word when there
// are none). QelHistoryMessageRow shows one stored message or event: the type's symbol, its
// subject (or the type's name), the type and the peer, the time and up to two lines of summary.
// Both are buttons (a click opens the record), drawn selected on an aircraft-tinted background.
// Everything that came from outside is drawn as plain text. Main thread.

#include <QtWidgets/QAbstractButton>

#include <optional>
#include <string>

#include "common/location.h"
#include "history/history_event_type.h"
#include "history/history_search.h"
#include "history/history_sighting.h"
#include "history/history_sighting_flags.h"
#include "model/track_kind.h"
#include "ui/theme/theme.h"

// The word for a kind in a result row without facts ("Vessel", "Radiosonde", "Transit Vehicle").
std::string historyKindWord(QelTrackKind kind);
// A message row's vocabulary for an event type; no type: "Message", neutral grey, "text.bubble".
std::string historyEventTypeName(std::optional<QelHistoryEventType> type);
QelThemeTint historyEventTypeTint(std::optional<QelHistoryEventType> type);
std::string historyEventTypeSymbol(std::optional<QelHistoryEventType> type);

class QelHistoryResultRow : public QAbstractButton {
  Q_OBJECT

 public:
  QelHistoryResultRow(QelHistorySighting sighting, std::optional<QelLocation> receiver, bool isSelected,
                      QWidget* parent = nullptr);

  const QelHistorySighting& sighting() const { return sighting_; }
  bool isSelected() const { return isSelected_; }
  void setSelected(bool selected);

  // The name, or the sender without its internet escaping.
  QString titleText() const;
  // The sighting's own detail, when it has one.
  QString detailText() const;
  // "14:05–15:10" in the system's time zone.
  QString timeText() const;
  // The facts of the second line, or the kind's word.
  QString factsText() const;
  bool isEmergency() const { return sighting_.flags & QelHistorySightingFlags::emergency; }
  bool isInternet() const;

  // The first line as it is drawn at `width`: the time range is never cut, the title and the
  // capsule come next, and the detail is cut first (each cut text ends in an ellipsis).
  struct FirstLine {
    QString title;
    bool showsCapsule = false;
    QString detail;
  };
  FirstLine firstLine(int width) const;
  // The width at which the first line shows its title, capsule and detail whole.
  int wholeWidth() const;
  // The width a row of a typical sighting needs to be shown whole in the current fonts: a
  // callsign, an aircraft type with its registration, and a time range. The History sidebar opens
  // at least that wide.
  static int typicalWholeWidth();

  // As wide as its texts and as tall as its two lines need in the current fonts.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QelHistorySighting sighting_;
  std::optional<QelLocation> receiver_;
  bool isSelected_;
};

class QelHistoryMessageRow : public QAbstractButton {
  Q_OBJECT

 public:
  QelHistoryMessageRow(QelHistoryMessage message, bool isSelected, QWidget* parent = nullptr);

  const QelHistoryMessage& message() const { return message_; }
  bool isSelected() const { return isSelected_; }
  void setSelected(bool selected);

  // The subject (even an empty one), else the type's name.
  QString titleText() const;
  // "ACARS · to N123", the parts that exist.
  QString metaText() const;
  // "HH:mm" in the system's time zone.
  QString timeText() const;
  QString summaryText() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QelHistoryMessage message_;
  bool isSelected_;
};
