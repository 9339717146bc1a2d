#pragma once
// The "Details" block of an open message row: a plain header with a chevron, the title and the
// number of sections, and below it, while open, the message's detail sections in a scroll area at
// most 240 points high. Whether it is open is one setting shared by every row (opening it in one
// row opens it in all of them, now and after a restart); the block follows the setting's changes.
// Labels and values are plain text; values can be selected.
//
// Main thread only.

#include <QtWidgets/QWidget>

#include <vector>

#include "texts/detail_section.h"

class QAbstractButton;
class QScrollArea;
class QelSettings;

class QelMessageDetailsBlock : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaximumHeight = 240;

  QelMessageDetailsBlock(std::vector<QelDetailSection> sections, QString storageKey, QelSettings& settings,
                         QWidget* parent = nullptr);

  bool isExpanded() const;
  QAbstractButton* toggle() const { return toggle_; }
  QScrollArea* content() const { return content_; }

 Q_SIGNALS:
  // The block opened or closed, so its height changed.
  void expandedChanged();

 private:
  void follow();

  QString key_;
  QelSettings& settings_;
  QAbstractButton* toggle_;
  QScrollArea* content_;
};
