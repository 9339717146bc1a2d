#pragma once
// The page of one internet source, as the live world has it now: its badge, name and switch, its
// status with the figures the world keeps for it, the server it reached and the credit line its
// data requires, whether it is recorded in History, and the actions to edit or remove it. It
// keeps no copy of the source: it finds it by id in the configured list at every rebuild, and
// turns into "Source Removed" once the source has gone (from here or from anywhere else). Every
// change goes through the world's source bookkeeping; editing goes back to the Sources window
// through `onEdit`, and a confirmed removal is reported through `onRemoved`.
//
// Main thread only.

#include <functional>
#include <optional>
#include <vector>

#include "app/sources_window/source_removal.h"
#include "app/sources_window/sources_context.h"
#include "app/sources_window/sources_page.h"
#include "common/uuid.h"
#include "model/source_config.h"

class QMessageBox;
class QelPageColumn;
class QelSourceStatusLine;
class QelSwitchToggle;

class QelInternetSourcePage : public QelSourcesPage {
  Q_OBJECT

 public:
  QelInternetSourcePage(const QelUuid& configId, std::function<void(const QelNetworkConfig&)> onEdit,
                        std::function<void()> onRemoved, QelSourcesContext context, QWidget* parent = nullptr);

  const QelUuid& configId() const { return configId_; }
  // The source now, or nothing once it is gone.
  std::optional<QelNetworkConfig> config() const;

  QString title() const override;
  bool canEdit() const override { return config().has_value(); }
  void edit() override;
  // "Remove Source…": asks first.
  void askToRemove();
  const std::optional<QelSourceRemoval>& removing() const { return removing_; }
  QMessageBox* confirmation() const { return confirmation_; }

  bool isRemovedPlaceholder() const { return removedPlaceholder_; }
  QelSourceStatusLine* statusLine() const { return statusLine_; }
  QelSwitchToggle* enabledSwitch() const { return enabledSwitch_; }
  QelSwitchToggle* historySwitch() const { return historySwitch_; }
  QelPageColumn* column() const { return column_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  void refresh();

  QelUuid configId_;
  std::function<void(const QelNetworkConfig&)> onEdit_;
  std::function<void()> onRemoved_;
  QelSourcesContext context_;
  std::optional<QelSourceRemoval> removing_;
  QMessageBox* confirmation_ = nullptr;
  std::vector<std::function<void()>> updaters_;
  QelPageColumn* column_;
  bool removedPlaceholder_ = false;
  QString title_;
  QelSourceStatusLine* statusLine_ = nullptr;
  QelSwitchToggle* enabledSwitch_ = nullptr;
  QelSwitchToggle* historySwitch_ = nullptr;
};

// The content-unavailable view of a page whose source has gone: a symbol and a title.
QWidget* qelSourceGonePlaceholder(const QString& title, const char* systemImage);
