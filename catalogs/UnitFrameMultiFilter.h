// TFrameMultiFilter: the side frame of a multi-element filter: its caption with a close
// button, the "Выбор" switch, the full catalog tree and, in list mode, the hand-made
// list of chosen elements with its add, remove and clear buttons and menus. The frame
// keeps the chosen list; the owning filter turns it into the resolved elements.
#pragma once

#include "catalogs/UnitElementList.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class TBaseElement;
class TCatTree;
class TFSPanel;
class TImageListBox;
class TMultiFilter;
class TWTCheckBox;
class TWTSpeedButton;
class TWTSystemButton;

class TFrameMultiFilter : public QWidget {
 public:
  explicit TFrameMultiFilter(QWidget *parent = nullptr);
  ~TFrameMultiFilter() override;

  TMultiFilter *Filter() const { return filter_; }
  void SetFilter(TMultiFilter *filter) { filter_ = filter; }
  QObject *Terminal() const { return terminal_.data(); }
  void SetTerminal(QObject *terminal) { terminal_ = terminal; }

  TElementList &ChosenElements() { return chosenElements_; }
  // Nil or an element already chosen: nothing; a negative index appends.
  void AddElement(TBaseElement *element, int index);
  void RefreshElementList();
  void ListChanged();
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  void ElementRepainted(TBaseElement *element);

  void sbAsGroupClick();
  void tbAddElementClick();
  void tbRemoveElementClick();
  void tbClearGroupElClick();
  void OnCompDblClick(QObject *sender);
  void PrepareTreeMenu();

  std::function<void(QObject *sender)> OnListChanged;

  // The form's parts.
  QWidget *pDevider;
  QWidget *Panel1;
  TFSPanel *pNameFilter;
  TWTSystemButton *CloseButton;
  QWidget *pAllClient;
  QWidget *ToolBar1;
  TWTCheckBox *cbVisible;
  TWTSpeedButton *sbAsGroup;
  QWidget *pClient;
  QWidget *pGroup;
  TImageListBox *ImageListBox1;
  QWidget *ToolBarGroupAction;
  TWTSpeedButton *tbAddElement;
  TWTSpeedButton *tbRemoveElement;
  TWTSpeedButton *tbClearGroupEl;
  TCatTree *CatTreeFilter;
  QMenu *pMenuMFilter;
  QMenu *pMenuGroup;
  QAction *mipOpenInCalc, *mipfOpenCatalog, *mipfSendMsgToUser, *mipfViewMsgHistory,
      *miSendEmail, *miCopyEmail, *miNewRequest, *mipfApplyFilterElement, *mipfSearchElm,
      *miShowHideGroup, *mipfAddElement, *mipfRemoveElement, *mipClearList,
      *mipfTogleExpandAll, *miDelFromGroup;

 private:
  void RemoveSelectedRow();
  void DeleteFromGroup();

  TMultiFilter *filter_ = nullptr;  // owns nothing here; lives as long as the frame
  QPointer<QObject> terminal_;
  TElementList chosenElements_;     // not owning
  int updateCount_ = 0;
  int refreshRequests_ = 0;
};
