#pragma once
// What the traffic panel shows in place of its list when no row is left: "No Traffic Yet" with the
// airplane and a word on what will appear, while the world offers no track at all; otherwise (the
// filter or the search hides every track) a search without results, naming the query as typed.
// A symbol over a title over a description, centred; the query is shown as plain text.

#include <QtCore/QString>

#include "ui/controls/empty_state.h"

class QelTrafficEmptyState : public QelEmptyState {
  Q_OBJECT

 public:
  enum class Kind { noTraffic, noResults };

  explicit QelTrafficEmptyState(QWidget* parent = nullptr);

  // Shows the placeholder of `kind`; `query` is the search text as typed (untrimmed).
  void present(Kind kind, const QString& query);

  Kind kind() const { return kind_; }

  static QString noTrafficTitle();
  static QString noTrafficDescription();
  static QString noResultsTitle(const QString& query);
  static QString noResultsDescription();

 private:
  Kind kind_ = Kind::noTraffic;
};
