/*
 * Flattens the live and earlier sections into one run of rows for a Qt list view. Each replacement
 * rebuilds the rows and the index from message id to row between the model's reset calls. Views
 * read a message through a pointer into the rows, so such a pointer must not be kept across a
 * reset.
 */
#include "ui/messages/messages_model.h"

QelMessagesModel::QelMessagesModel(QObject* parent) : QAbstractListModel(parent) {}

void QelMessagesModel::setSections(const QelMessagesList::Sections& sections) {
  beginResetModel();
  rows_.clear();
  rowById_.clear();
  // The two extra places are for the section headers.
  rows_.reserve(sections.live.size() + sections.earlier.size() + 2);
  const auto add = [this](const QString& title, const QelMessagesList::Entries& entries) {
    if (entries.empty()) return;
    rows_.push_back({title, {}});
    for (const auto& entry : entries) {
      // The header is already in place, so the current size is this message's row. With two live
      // messages and one earlier, the headers take rows 0 and 3 and the messages rows 1, 2 and 4.
      // If an id repeats, emplace keeps its first row.
      rowById_.emplace(entry.message->id, int(rows_.size()));
      rows_.push_back({QString(), entry});
    }
  };
  add(QStringLiteral("Live"), sections.live);
  add(QStringLiteral("Earlier"), sections.earlier);
  endResetModel();
}

// A flat list has no children, so a valid parent gets 0.
int QelMessagesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant QelMessagesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const Row& r = rows_[size_t(index.row())];
  // The pointer travels as an integer, and 0 stands for a header.
  if (role == kEntryRole) return QVariant::fromValue(reinterpret_cast<quintptr>(r.entry.message ? &r.entry : nullptr));
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
    if (!r.entry.message) return r.header;
    if (role == Qt::AccessibleTextRole && accessibleText_) return accessibleText_(r.entry);
    const QelDatalinkMessage& m = *r.entry.message;
    return QString::fromStdString(qelDatalinkSenderTitle(m) + ", " + qelDatalinkKindTag(m));
  }
  return {};
}

std::optional<int> QelMessagesModel::rowOf(const QelUuid& id) const {
  const auto found = rowById_.find(id);
  if (found == rowById_.end()) return std::nullopt;
  return found->second;
}

// Counts distinct message ids, leaving out the headers, so 0 means an empty list.
int QelMessagesModel::messageCount() const {
  return int(rowById_.size());
}
