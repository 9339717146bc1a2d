#pragma once
// The grouping blocks of settings forms. QelGroupBox stacks rows without spacing on a faint
// rounded box (corner radius 10, text colour at 0.045, a 0.5 hairline at 0.08) and clips them to
// it; QelGroupDivider separates two rows; QelGroupSection puts an upper-case title with an
// optional trailing accessory above any content and an optional footnote below it.

#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

#include <optional>

class QVBoxLayout;
class QelSettingsText;

class QelGroupBox : public QWidget {
  Q_OBJECT

 public:
  explicit QelGroupBox(QWidget* parent = nullptr);

  // Rows are stacked top to bottom, leading-aligned, with no space between them.
  void addWidget(QWidget* row);
  QVBoxLayout* contentLayout() const { return layout_; }

  static constexpr double cornerRadius = 10;
  static constexpr double fillOpacity = 0.045;
  static constexpr double strokeOpacity = 0.08;
  static constexpr double strokeWidth = 0.5;

  static QPainterPath outline(const QRectF& rect);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  QWidget* border_ = nullptr;  // drawn over the rows; set before any child arrives
  QVBoxLayout* layout_;
};

class QelGroupDivider : public QWidget {
  Q_OBJECT

 public:
  explicit QelGroupDivider(double inset = 0, QWidget* parent = nullptr);

  double inset() const { return inset_; }
  QSize sizeHint() const override;

  static QColor lineColor(const QPalette& palette);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double inset_;
};

class QelGroupSection : public QWidget {
  Q_OBJECT

 public:
  // An absent title shows no header row; an empty one still does (with the accessory). The
  // section takes ownership of `content` and `accessory`; either may be null.
  QelGroupSection(std::optional<QString> title, std::optional<QString> footer, QWidget* content,
                  QWidget* accessory = nullptr, QWidget* parent = nullptr);

  // Null when the part is not shown.
  QWidget* header() const { return header_; }
  QelSettingsText* footerText() const { return footer_; }
  QWidget* content() const { return content_; }

  static constexpr double spacing = 7;
  static constexpr double sideInset = 6;
  static constexpr double titleTracking = 0.6;

 private:
  QWidget* header_ = nullptr;
  QelSettingsText* title_ = nullptr;
  QelSettingsText* footer_ = nullptr;
  QWidget* content_;
};
