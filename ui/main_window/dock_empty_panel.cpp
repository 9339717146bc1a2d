/*
 * Lays out a header over empty stretch and turns its close request into clearing the controller's
 * panel.
 */
#include "ui/main_window/dock_empty_panel.h"

#include <QtWidgets/QBoxLayout>

#include "map/map_controller.h"
#include "ui/controls/panel_header.h"

QelDockEmptyPanel::QelDockEmptyPanel(const QString& title, QelMapController& controller, QWidget* parent)
    : QWidget(parent), header_(new QelPanelHeader(title, std::nullopt, this)) {
  setObjectName(QStringLiteral("dockEmptyPanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->addWidget(header_);
  layout->addStretch(1);
  // The controller is captured by reference, so it must outlive this panel.
  connect(header_, &QelPanelHeader::closeRequested, this, [&controller] { controller.setPanel(std::nullopt); });
}
