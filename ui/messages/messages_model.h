#pragma once
// The rows of the Messages panel's list: a section header ("Live", "Earlier") before the messages
// of each section that has any. Each reload replaces the rows whole, without animation.
//
// Main thread only.

#include <QtCore/QAbstractListModel>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/uuid.h"
#include "ui/messages/messages_list.h"

class QelMessagesModel : public QAbstractListModel {
  Q_OBJECT

 public:
  // The message entry of a row, as a const QelMessagesList::Entry* (null for a header), valid
  // until the rows are replaced.
  static constexpr int kEntryRole = Qt::UserRole + 1;

  struct Row {
    QString header;                // a section header's title, else empty
    QelMessagesList::Entry entry;  // a message, else one without a message
  };

  explicit QelMessagesModel(QObject* parent = nullptr);

  void setSections(const QelMessagesList::Sections& sections);
  // What assistive technology reads for a message row (Qt::AccessibleTextRole); without it, the
  // row's display text.
  void setAccessibleText(std::function<QString(const QelMessagesList::Entry&)> text) { accessibleText_ = std::move(text); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  const Row& row(int index) const { return rows_.at(size_t(index)); }
  // The row of a message, or nothing when it is not listed.
  std::optional<int> rowOf(const QelUuid& id) const;
  int messageCount() const;

 private:
  std::vector<Row> rows_;
  std::unordered_map<QelUuid, int> rowById_;
  std::function<QString(const QelMessagesList::Entry&)> accessibleText_;
};
