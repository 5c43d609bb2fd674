/*
 * Shows the requests of one kind as a flat list of text lines, buys first and sales after them.
 * The list model holds the terminal's own request pointers, and the terminal drives the frame as
 * one of its views: a removal takes out a single row, while a change reloads both sides. Since the
 * rows are not owned, a removed request has to leave the model before the list reads its text
 * again.
 */
#include "terminal/widgets/UnitRequestListFrame.h"

#include "terminal/UnitBaseElements.h"
#include "terminal/UnitBaseRequest.h"

#include <QAbstractListModel>
#include <QListView>
#include <QVBoxLayout>

#include <algorithm>

class TRequestListFrame::TModel : public QAbstractListModel {
 public:
  int rowCount(const QModelIndex &parent) const override {
    return parent.isValid() ? 0 : int(rows.size());
  }
  QVariant data(const QModelIndex &index, int role) const override {
    if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= int(rows.size())) return {};
    return Text(*rows[size_t(index.row())]);
  }
  static QString Text(const TBaseRequest &request) {
    return QStringLiteral("%1 №%2 %3")
        .arg(request.Operation == opBuy ? QStringLiteral("Покупка") : QStringLiteral("Продажа"),
             request.GetNumberText(), request.Comment);
  }
  void SetRows(std::vector<TBaseRequest *> list) {
    beginResetModel();
    rows = std::move(list);
    endResetModel();
  }

  void Remove(TBaseRequest *request) {
    const auto it = std::find(rows.begin(), rows.end(), request);
    // A request that this list does not show is passed over.
    if (it == rows.end()) return;
    const int row = int(it - rows.begin());
    // Qt wants the removal announced before the rows change; the view then keeps its selection and
    // scroll position, which a reset would lose.
    beginRemoveRows(QModelIndex(), row, row);
    rows.erase(it);
    endRemoveRows();
  }

  std::vector<TBaseRequest *> rows;  // the terminal's, dropped when it removes one
};

TRequestListFrame::TRequestListFrame(TBaseTerminal &terminal, std::uint8_t viewKind, QWidget *parent)
    : QWidget(parent), terminal_(terminal), viewKind_(viewKind), model_(std::make_unique<TModel>()) {
  setObjectName(QStringLiteral("FrameViewRequests"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  list_ = new QListView(this);
  // Every row is one line: the view need not measure a hundred thousand of them.
  list_->setUniformItemSizes(true);
  list_->setModel(model_.get());
  layout->addWidget(list_);
  // Registered only once the model and the list exist, because the terminal's calls use both.
  terminal_.RegisterView(this);
  Refresh();
}

TRequestListFrame::~TRequestListFrame() {
  terminal_.UnregisterView(this);
  // The model is a member and dies before QWidget deletes the child list, so the list lets go of
  // it here.
  list_->setModel(nullptr);
}

int TRequestListFrame::RowCount() const { return int(model_->rows.size()); }

QString TRequestListFrame::RowText(int row) const {
  return row >= 0 && row < RowCount() ? TModel::Text(*model_->rows[size_t(row)]) : QString();
}

void TRequestListFrame::Refresh() {
  std::vector<TBaseRequest *> rows, sale;
  terminal_.GetRequests(rows, viewKind_, opBuy);
  terminal_.GetRequests(sale, viewKind_, opSale);
  rows.insert(rows.end(), sale.begin(), sale.end());
  model_->SetRows(std::move(rows));
}

void TRequestListFrame::RepaintRequests() { list_->viewport()->update(); }

void TRequestListFrame::RequestRemoved(TBaseRequest *request) { model_->Remove(request); }

// Loads everything again instead of repainting one row, so a request that no longer belongs to
// this kind or side does not stay in its old place.
void TRequestListFrame::RequestChanged(TBaseRequest *) { Refresh(); }

void TRequestListFrame::RequestsChanged(const std::vector<TBaseRequest *> &) { Refresh(); }

void TRequestListFrame::ScrollToNewest() { list_->scrollToBottom(); }
