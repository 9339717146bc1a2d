#pragma once
// One chip of the Weather panel's category strip: the category's title and, from 1 up, its count,
// on a capsule filled with the accent while selected (dark ink, the count at 70 %) and with a
// faint wash of the text colour otherwise (the count in the tertiary ink).

#include <QtWidgets/QAbstractButton>

#include <cstdint>

class QelPressFeedback;

class QelCategoryChip : public QAbstractButton {
  Q_OBJECT

 public:
  explicit QelCategoryChip(const QString& title, QWidget* parent = nullptr);

  void setCount(int64_t count);
  int64_t count() const { return count_; }
  // The count as shown: empty under 1.
  QString countText() const;
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static QFont chipFont();

  int64_t count_ = 0;
  bool selected_ = false;
  QelPressFeedback* feedback_;
};
