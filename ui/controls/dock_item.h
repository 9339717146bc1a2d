#pragma once
// One icon-and-title item of the map dock: a 17-point symbol over an 11-point title, with a count
// badge (amber with dark ink, or the given colour with white ink; "999+" from 1000 on) or else a
// status dot in the symbol's top-right corner. An active item tints symbol and title amber. It
// is itself the dock's button, with the press feedback of the icon buttons.

#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>

#include <optional>
#include <string>

class QelPressFeedback;

class QelDockItem : public QAbstractButton {
  Q_OBJECT

 public:
  QelDockItem(const QString& title, std::string systemImage, std::optional<int> count = std::nullopt,
              std::optional<QColor> countColor = std::nullopt, std::optional<QColor> status = std::nullopt,
              bool isActive = false, QWidget* parent = nullptr);

  void setCount(std::optional<int> count, std::optional<QColor> countColor = std::nullopt);
  void setStatus(std::optional<QColor> status);
  void setActive(bool active);
  bool isActive() const { return isActive_; }

  // The badge's text for a count, or nothing when no badge shows (absent, 0 or negative).
  static std::optional<QString> badgeText(std::optional<int> count);
  // What the corner shows.
  enum class Corner { nothing, badge, statusDot };
  Corner corner() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string systemImage_;
  std::optional<int> count_;
  std::optional<QColor> countColor_;
  std::optional<QColor> status_;
  bool isActive_;
  QelPressFeedback* feedback_;
};
