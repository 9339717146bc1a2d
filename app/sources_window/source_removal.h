#pragma once
// A removal of configured sources waiting for the user's word, and the confirmation every view
// that offers removal shows for it: the removal's title, one destructive button named by its
// action and a cancel button, and the message "Tolvane stops listening to it. Traffic it already
// reported stays until it ages off the map." Confirming removes the sources from the world and
// then calls `onRemoved`; whatever the choice, `dismissed` runs once the confirmation has gone.

#include <QtCore/QPointer>

#include <functional>
#include <string>
#include <vector>

#include "common/uuid.h"
#include "model/source_config.h"
#include "world/world_receivers.h"

class QMessageBox;
class QString;
class QWidget;
class QelWorld;

struct QelSourceRemoval {
  std::string title;   // "Remove Kitchen?"
  std::string action;  // "Remove Receiver", "Remove Source"
  std::vector<QelUuid> ids;

  // Every source of the receiver, in its order.
  static QelSourceRemoval forReceiver(const QelReceiver& receiver);
  static QelSourceRemoval forInternetSource(const QelNetworkConfig& config);

  static constexpr const char* kMessage =
      "Tolvane stops listening to it. Traffic it already reported stays until it ages off the map.";
};

// Sets a message box's informative text as plain text: names and a box's own messages come from
// outside and are never read as markup.
void qelSetPlainInformativeText(QMessageBox& box, const QString& text);

// Shows the confirmation over `parent` (modal to its window, returning at once).
QMessageBox* qelShowSourceRemovalConfirmation(QWidget* parent, const QelSourceRemoval& removal, QelWorld& world,
                                              std::function<void()> onRemoved, std::function<void()> dismissed);
