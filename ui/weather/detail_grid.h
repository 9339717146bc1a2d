#pragma once
// Detail sections as compact two-column grids: per section its title in small capitals over a
// grid of labels (secondary, as wide as the widest) and values (selectable, wrapping into the
// remaining width). Shows exactly what it is given, in the given order; outside text stays plain.

#include <QtWidgets/QWidget>

#include <vector>

#include "texts/detail_section.h"

class QGridLayout;
class QLabel;
class QVBoxLayout;

class QelDetailGrid : public QWidget {
  Q_OBJECT

 public:
  explicit QelDetailGrid(std::vector<QelDetailSection> sections = {}, QWidget* parent = nullptr);

  // Rebuilds the grid only when the sections differ, so a selection survives an equal update.
  void setSections(std::vector<QelDetailSection> sections);
  const std::vector<QelDetailSection>& sections() const { return sections_; }

  // The parts, for tests: the title label of a section, the label and value of a row.
  QLabel* titleLabel(int section) const;
  QLabel* rowLabel(int section, int row) const;
  QLabel* valueLabel(int section, int row) const;

 private:
  void rebuild();

  std::vector<QelDetailSection> sections_;
  QVBoxLayout* column_;
  std::vector<QWidget*> parts_;
};
