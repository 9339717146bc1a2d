#pragma once
// Small building blocks shared by the dongles section, the dongle page and the set-up guide (the
// padded row and the failure alert serve the Sources window's other pages too): plain texts in the
// settings styles, the padded row of a group box, the card of a symbol tile beside a title and a
// message, and the alerts that report a failure or ask one question. Every text from the receiver
// is shown as plain text.

#include <QtGui/QColor>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QWidget>

#include <QtCore/QPointer>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/controls/settings_text.h"
#include "ui/theme/theme.h"

class QMessageBox;
class QelGroupBox;

namespace qel_dongles {

inline QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The palette's amber (the guide's tint), green, orange, red and blue of the dongle views.
inline constexpr QelThemeTint kAmber = QelTheme::aircraftTint;
inline constexpr QelThemeTint kGreen = QelTheme::goodTint;
inline constexpr QelThemeTint kOrange = QelTheme::warningTint;
inline constexpr QelThemeTint kRed = QelTheme::badTint;
inline constexpr QelThemeTint kBlue = QelTheme::gpsTint;
inline constexpr QelThemeTint kGrey = QelTheme::neutralTint;

QelSettingsText* text(std::string_view value, const QFont& font,
                      QelSettingsText::Tone tone = QelSettingsText::Tone::primary, QWidget* parent = nullptr);
// A caption set in a colour of its own (status texts, notes).
QelSettingsText* tintedText(std::string_view value, const QFont& font, const QelThemeTint& tint,
                            QWidget* parent = nullptr);

// A horizontal layout on `row` inset 14 at the sides and 11 above and below, parts `spacing` apart.
QHBoxLayout* paddedRow(QWidget* row, int spacing = 12);

// A tile of `symbol` beside a column of the title (headline) and the message (subheadline,
// secondary), in a group box inset `inset` on every side; `below` (may be null) goes under the row,
// indented to the texts. The guide's step header uses a bold title 3 instead of the headline.
struct CardLook {
  double tileSize = 36;
  int inset = 14;
  int gap = 12;
  int textSpacing = 3;
  bool isStepHeader = false;
};
QelGroupBox* card(const std::string& symbol, const QColor& color, std::string_view title, std::string_view message,
                  QWidget* below = nullptr, CardLook look = {});

// An indeterminate progress indicator, small.
QWidget* spinner(QWidget* parent = nullptr);

// A window-modal alert, deleted on close, with plain texts; `onClose` runs however it closes.
QMessageBox* alert(QWidget* parent, const QString& objectName, const QString& title, const QString& message,
                   std::function<void()> onClose = {});

// Tells that a request failed: the "Couldn't Do That" warning with `text` and OK, in place of one
// still open. `failure` holds the text and `shown` the alert until that alert closes; both are
// members of `owner`, the alert's parent.
void showFailure(QWidget* owner, const std::string& text, std::optional<std::string>& failure,
                 QPointer<QMessageBox>& shown);

}  // namespace qel_dongles

#include <optional>
#include <unordered_map>

#include "common/date.h"
#include "common/uuid.h"
#include "model/records/dongle.h"
#include "world/world_receivers.h"

// When data of a job's feeds last arrived from the receiver's sources (enabled or not); nothing
// without a job or without any date.
std::optional<QelDate> qelDongleJobLastHeard(const QelReceiver& receiver,
                                             const std::unordered_map<QelUuid, QelDate>& lastHeard,
                                             std::optional<QelDongleRole> job);
