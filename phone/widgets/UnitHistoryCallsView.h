// TCallsView: the phone window's list of the call history (THistoryCalls). A row is one
// line: the kind of call as its handset picture, the time, the day, the party in bold,
// the number and the talk time or the outcome. The party, number and duration columns
// share the width left beside the narrow fixed ones, each as wide as its widest visible
// text or caption while they fit; short of room the party's name gives way first, then
// all three in proportion. An empty history says so.
#pragma once

#include <QTableView>

class QTimer;
class THistoryCalls;

class TCallsView : public QTableView {
 public:
  explicit TCallsView(QWidget *parent = nullptr);

  void SetHistory(THistoryCalls *history);
  // Fits the party, number and duration columns to the texts now visible.
  void FitColumns();
  static QString EmptyText();

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  int Need(int column, int firstRow, int lastRow) const;
  int NeedOfCaption(int column) const;

  QTimer *refit_ = nullptr;  // 200 ms after the last scroll
  bool fitting_ = false;
};
