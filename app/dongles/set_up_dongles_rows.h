#pragma once
// The building blocks the set-up guide's steps share: a step's column, boxes of rows, a row of a
// badge, lines and a trailing part, the step header and the error card.

#include <QtGui/QPalette>
#include <QtWidgets/QVBoxLayout>

#include <string>
#include <vector>

#include "model/records/receiver_admin_state.h"
#include "ui/controls/settings_text.h"

class QelGroupBox;

namespace qel_set_up_dongles {

QWidget* stepColumn(QVBoxLayout** layout);
// A box of rows, a divider of `inset` before every row but the first.
QelGroupBox* rowsBox(const std::vector<QWidget*>& rows, double inset);
// A badge, a column of lines, a flexible space and a trailing part.
QWidget* listRow(QWidget* badge, QWidget* texts, QWidget* trailing);
QWidget* lines(const std::vector<QWidget*>& parts, int spacing);
// Lines whose last part keeps its own width (a badge under the texts).
QWidget* linesWithBadge(const std::vector<QWidget*>& parts, QWidget* badge, int spacing);
QWidget* titleAndCaption(const std::string& title, const std::string& caption);
QelSettingsText* caption(const std::string& value, const QString& name = {});
const QelReceiverAdminState::Role* entryOf(const QelReceiverAdminState& state, const std::string& key);

// The card that opens a step, in the guide's tint, and the card of a failure.
QWidget* stepHeader(const QPalette& palette, const std::string& symbol, const std::string& title,
                    const std::string& message);
QWidget* errorCard(const QPalette& palette, const std::string& title, const std::string& message);

}  // namespace qel_set_up_dongles
