#pragma once
// The rows of a settings group box. QelGroupActionRow is a full-width button with a symbol and a
// title in semibold body text, red for a destructive action and amber otherwise, 14 points in
// from the sides and 11 above and below. QelGroupValueRow shows a title on the left and its value
// on the right in the secondary tone; a long value wraps with its lines right-aligned while the
// title keeps the first line.

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <string>

#include "ui/controls/row_button_style.h"

class QelSettingsText;

// What a button does, as far as its look is concerned.
enum class QelButtonRole { destructive, cancel };

class QelGroupActionRow : public QelRowButton {
  Q_OBJECT

 public:
  QelGroupActionRow(const QString& title, std::string systemImage, std::optional<QelButtonRole> role,
                    std::function<void()> action, QWidget* parent = nullptr);

  const std::string& systemImage() const { return systemImage_; }
  std::optional<QelButtonRole> role() const { return role_; }
  // Red for a destructive row, amber for every other.
  QColor inkColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static constexpr double verticalInset = 11;
  static constexpr double horizontalInset = 14;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string systemImage_;
  std::optional<QelButtonRole> role_;
  std::function<void()> action_;
};

class QelGroupValueRow : public QWidget {
  Q_OBJECT

 public:
  QelGroupValueRow(const QString& title, const QString& value, QWidget* parent = nullptr);

  QelSettingsText* valueText() const { return value_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  static constexpr int verticalInset = 11;
  static constexpr int horizontalInset = 14;
  // 12 on each side of a spacer at least 8 wide.
  static constexpr int gap = 12 + 8 + 12;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The widths the title and the value get in a row `width` wide.
  std::pair<int, int> widths(int width) const;

  QelSettingsText* title_;
  QelSettingsText* value_;
};
