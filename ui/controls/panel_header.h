#pragma once
// The title row of a panel: the title (and an optional subtitle under it) on the left, the close
// button on the right. Escape in the window closes the panel through the button.

#include <QtWidgets/QWidget>

#include <optional>

class QLabel;
class QelCloseButton;

class QelPanelHeader : public QWidget {
  Q_OBJECT

 public:
  QelPanelHeader(const QString& title, std::optional<QString> subtitle, QWidget* parent = nullptr);

  QLabel* subtitleLabel() const { return subtitle_; }  // null without a subtitle

 Q_SIGNALS:
  void closeRequested();

 private:
  QLabel* title_;
  QLabel* subtitle_ = nullptr;
  QelCloseButton* close_;
};
