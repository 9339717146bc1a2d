#pragma once
// The panel a dock entry opens while the panel's own view is not part of the window: its titled
// header with the close button, nothing under it. Closing it clears the window's open panel.

#include <QtWidgets/QWidget>

class QelMapController;
class QelPanelHeader;

class QelDockEmptyPanel : public QWidget {
  Q_OBJECT

 public:
  QelDockEmptyPanel(const QString& title, QelMapController& controller, QWidget* parent = nullptr);

  QelPanelHeader* header() const { return header_; }
  QSize sizeHint() const override { return QSize(360, 120); }
  QSize minimumSizeHint() const override { return QSize(300, 80); }

 private:
  QelPanelHeader* header_;
};
