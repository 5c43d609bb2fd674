// TFrameViewMsg: the messages page of the history window. It shows the user's stored
// messages page by page under a contact/organisation filter and a search text, previews
// the focused one, deletes, exports and copies the selected ones, and names the person
// of the focused row to the shared actions. The message controller drives its reloads.
#pragma once

#include "messenger/UnitMsgController.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QCheckBox;
class QMenu;
class QAction;
class QSplitter;
class QToolButton;
class QTreeView;
class TBaseCatContainer;
class TBaseElement;
class TCatEdit;
class TCommandElement;
class TDragBaseObj;
class TExActionList;
class TFSEdit;
class TFilterList;
class TMsgHistoryModel;
class TOneElementFilter;
class TProgressReport;
class TSearchFilter;
class TWTRichView;
struct TFVMRec;

class TFrameViewMsg : public QWidget, public TMsgHistoryView {
 public:
  explicit TFrameViewMsg(QWidget *owner = nullptr);
  ~TFrameViewMsg() override;

  // Once, after creation: the picker's container and the status line; neither owned.
  void Bind(TBaseCatContainer *container, TProgressReport *status);

  bool IsActive() const override { return active_; }
  void SetActive(bool on) override;
  void ReloadAll() override;
  void LoadNewRows() override;

  int Order() const { return order_; }
  void SetOrder(int order);
  void SetShowEllipsis(bool on);
  // Every filter off, then the element's messages only (all messages for none).
  void ShowElement(TBaseElement *element);
  // The search box takes the text and its filter is switched on.
  void ShowSearch(const QString &text);

  void LoadSettings();
  void SaveSettings();

  // The selected rows in grid order.
  std::vector<int> SelectedRows() const;
  // Deletes the selected rows, asking first when the user wants that.
  void DeleteSelected();
  // Asks for a file, then ExportToFile.
  void ExportSelected();
  bool ExportToFile(const QString &fileName);
  void CopySelectedToClipboard();
  QString SuggestedExportName() const;
  QString SelectedLines() const;
  // The grid cell's hint at a point of its viewport; empty for none.
  QString HintAt(const QPoint &viewportPos) const { return CellHint(viewportPos); }
  void CancelFilters();

  TMsgHistoryModel *Model() const { return model_; }
  TFilterList *Filters() const { return filters_.get(); }
  TOneElementFilter *UserFilter() const { return userFilter_; }
  TSearchFilter *SearchFilter() const { return searchFilter_; }

  QWidget *PanelViewMsg = nullptr;
  QWidget *pToolMsg = nullptr;
  QToolButton *tbtnSendMsg = nullptr;
  QToolButton *tbtnDelMsg = nullptr;
  QCheckBox *chCatMsgUser = nullptr;
  TCatEdit *CatMsgUser = nullptr;
  QCheckBox *chSearch = nullptr;
  TFSEdit *eSearch = nullptr;
  QSplitter *SplitterMsg = nullptr;
  QTreeView *VTree = nullptr;
  QWidget *pCurrMsg = nullptr;
  TWTRichView *Preview = nullptr;
  QMenu *pMenuAll = nullptr;
  QAction *miSendMsg = nullptr;
  QAction *miViewHisMes = nullptr;
  QAction *miCallTo = nullptr;
  QAction *miEmailTo = nullptr;
  QAction *miCopyEmail = nullptr;
  QAction *miDelMsg = nullptr;
  QAction *miExportMsgs = nullptr;
  QAction *miCopyMsgsToClipboard = nullptr;
  QAction *miCancelFilters = nullptr;
  QAction *miShowInfo = nullptr;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void BuildTools();
  void BuildMenu();
  void ApplyFilters();
  void FitColumnsToContents();
  void FocusChanged();
  void HeaderClicked(int column);
  void CellDoubleClicked(int row, int column);
  void MenuPopup();
  void SendMessageToFocused();
  void StatusForCell(const QPoint &viewportPos);
  QString CellHint(const QPoint &viewportPos) const;
  int FocusedRow() const;
  void FocusRow(int row);
  void ScrollMoved(int value);
  TBaseElement *CellElement(const TFVMRec &rec, int column) const;
  void DetectTarget(QWidget *control, bool &result, std::unique_ptr<TDragBaseObj> &target);
  QString OwnCaption() const;

  TMsgController *controller_;                 // acquired
  TExActionList *actions_;                     // acquired
  TProgressReport *status_ = nullptr;          // not owned
  TMsgHistoryModel *model_;                    // owned as a Qt child
  std::unique_ptr<TCommandElement> allCommand_;
  std::unique_ptr<TFilterList> filters_;
  TOneElementFilter *userFilter_ = nullptr;    // owned by filters_
  TSearchFilter *searchFilter_ = nullptr;      // owned by filters_
  std::optional<std::pair<std::int32_t, std::int32_t>> focused_;  // kept across reloads
  int order_ = 0;
  int sortColumn_ = 2;
  bool descending_ = false;
  bool active_ = false;
  bool ellipsis_ = false;
  bool reloading_ = false;
};
