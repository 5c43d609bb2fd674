// TRequestListFrame: the plain frame of a request window until the request grids come:
// one list of the terminal's buy and sale requests of the window's kind, kept in step as
// the terminal tells its views.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>

#include "terminal/UnitTerminalView.h"

class QListView;
class TBaseTerminal;

class TRequestListFrame : public QWidget, public TTerminalView {
  Q_OBJECT
 public:
  // Registers with the terminal, which outlives the frame.
  TRequestListFrame(TBaseTerminal &terminal, std::uint8_t viewKind, QWidget *parent);
  ~TRequestListFrame() override;

  int RowCount() const;
  QString RowText(int row) const;
  QListView *List() const { return list_; }

  std::uint8_t ViewKind() const override { return viewKind_; }
  void SetSaleAreaOnTop(bool) override {}
  void Refresh() override;
  void RepaintRequests() override;
  void RequestRemoved(TBaseRequest *request) override;
  void RequestChanged(TBaseRequest *request) override;
  void RequestsChanged(const std::vector<TBaseRequest *> &requests) override;
  void ScrollToNewest() override;

 private:
  class TModel;

  TBaseTerminal &terminal_;
  std::uint8_t viewKind_;
  std::unique_ptr<TModel> model_;
  QListView *list_ = nullptr;
};
