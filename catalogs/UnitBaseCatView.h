// TBaseCatView and TSpeedButtonCatalog: the base of every element picker: a slim panel
// with a client area for the concrete view's controls, a right-aligned row of small
// buttons (pick from the directory, search, favourites, one on/off button per
// switchable catalog) and the container's drop-down pick list opened under it. The
// catalog rules live in TCatViewCatalogs and the pick list's rows in UnitPickListRows;
// the view applies them to its widgets.
//
// Pick list:  closed --pick/favourites button down--> open
//             open --Enter / click on a row--> closed, the row chosen
//             open --Esc / focus lost / press outside / press on its button--> closed
#pragma once

#include "catalogs/UnitCatViewCatalogs.h"
#include "catalogs/UnitElementList.h"
#include "catalogs/UnitPanelClBounds.h"
#include "catalogs/UnitPickListRows.h"
#include "controls/UnitColors.h"
#include "controls/UnitWTSpeedButton.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

class TBaseCatContainer;
class TBaseElement;
class TCommandElement;
class TImageList;
class TPopupTreeView;
class TSpeedButtonElement;

// A search panel marks itself so that views can tell its selections from others.
void MarkAsSearchPanel(QObject *panel);
bool IsSearchPanelSender(const QObject *sender);

// A catalog's on/off button.
class TSpeedButtonCatalog : public TWTSpeedButton {
 public:
  TSpeedButtonCatalog(QWidget *parent, std::int32_t catalogID);
  std::int32_t CatalogID() const { return catalogID_; }

 private:
  std::int32_t catalogID_;
};

class TBaseCatView : public QWidget {
 public:
  // Owner: where the selection came from (the pick list, an inner control, the sender
  // of a drag); none for a programmatic selection.
  using TNotifyElementSelected =
      std::function<void(QObject *sender, QObject *owner, TBaseElement *element)>;
  using TNotifyCorrectElement = std::function<void(QObject *sender, TBaseElement *&element)>;
  using TNotifyPickListEvent =
      std::function<void(QObject *sender, TTreeRowObjects &rows, const TElementList &list)>;
  using TNotifyListEvent = std::function<void(QObject *sender, TElementList &list)>;
  using TNotifyCorrectInt = std::function<void(QObject *sender, TBaseElement *element, int &value)>;
  using TNotifyEvent = std::function<void(QObject *sender)>;
  using TCanSelectEvent = std::function<void(QObject *sender, TBaseElement *element, bool &allowed)>;

  explicit TBaseCatView(QWidget *parent = nullptr);
  ~TBaseCatView() override;

  TBaseCatContainer *CatalogContainer() const;
  void SetCatalogContainer(TBaseCatContainer *container);
  TImageList *ImageList() const;
  virtual void SetImageList(TImageList *images);
  int OwnImageIndex() const { return ownImageIndex_; }
  void SetOwnImageIndex(int index);

  const TCatalogIDSet &Catalogs() const { return catalogs_.Catalogs(); }
  const TCatalogIDSet &EnabledCatalogs() const { return catalogs_.EnabledCatalogs(); }
  const TCatalogIDSet &SwitchableCatalogs() const { return catalogs_.SwitchableCatalogs(); }
  void SetCatalogs(const TCatalogIDSet &value);
  void SetEnabledCatalogs(const TCatalogIDSet &value);
  void SetSwitchableCatalogs(const TCatalogIDSet &value);
  // The three sets taken as they are, without the setters' narrowing (a case tab's own
  // sets); the buttons are not rebuilt.
  void AssignCatalogSets(const TCatalogIDSet &catalogs, const TCatalogIDSet &enabled,
                         const TCatalogIDSet &switchable);
  const TIntArray &ActiveCatalogIds() const { return activeCatalogIds_; }
  void RebuildCatalogButtons();
  void UpdateActiveCatalogs();
  TSpeedButtonCatalog *FindCatalogButton(std::int32_t catalogID) const;
  bool PressCatalogButton(std::int32_t catalogID);
  bool IsCatalogActive(std::int32_t catalogID) const;
  bool AcceptsElement(const TBaseElement *element) const;
  void FollowCatalogsOf(TBaseCatView *tree);
  bool FollowsTree() const { return followsTree_; }
  int GetCatalogImage(std::int32_t catalogID) const;
  int GetElementImage(TBaseElement *element);
  void GetFavoritesHint(QString &text) const;

  void Refresh();
  void SearchElements(const QString &text, TElementList &list);
  void ListForPick(TElementList &list, bool filter);
  void ListFavorites(TElementList &list, bool filter);
  bool CanSelectElement(TBaseElement *element);
  void CorrectSelectedElement(TBaseElement *&element);
  void SetCheckBox(QWidget *checkBox);
  QWidget *CheckBox() const { return checkBox_; }
  TPopupTreeView *GetOwnPopupTree() const;
  void ButtonClick(TSpeedButton *button);
  // Drags over and onto the concrete views' inner controls.
  void TreeDragOver(QWidget *sender, QWidget *source, bool &accept);
  void TreeDragDrop(QWidget *sender, QWidget *source);

  TWTSpeedButton *PickButton() const { return pickButton_; }
  TWTSpeedButton *SearchButton() const { return searchButton_; }
  TWTSpeedButton *FavoritesButton() const { return favoritesButton_; }
  TPanelClBounds *ClientPanel() const { return clientPanel_; }
  // The part of the client panel left of the buttons (and right of the check box).
  QRect ClientAreaRect() const;
  // Keeps this many pixels at the client panel's right free of the area and the buttons,
  // for a control the owner lays over the view there.
  void SetRightReserve(int width);
  TBaseElement *SelectedElement() const { return selectedElement_; }
  bool Busy() const { return busy_; }

  // Buttons whose down state follows the selection; they add themselves.
  const std::vector<QPointer<TSpeedButtonElement>> &ElementButtons() const {
    return elementButtons_;
  }
  void AddElementButton(TSpeedButtonElement *button);
  void RemoveElementButton(TSpeedButtonElement *button);
  void UpdateElementButtons(QObject *except);

  virtual void SelectElement(TBaseElement *element);
  virtual void ContainerChanged() {}
  virtual void DoDragOver(QWidget *sender, QWidget *source, bool &accept);
  virtual void DoDragDrop(QWidget *sender, QWidget *source);
  virtual void RepaintElement(TBaseCatContainer *container, TBaseElement *element,
                              std::int32_t catalogID);
  virtual void ShowElements(TElementList &) {}
  virtual void ClosePopup(bool accept);
  virtual void BuildElementTree(TPopupTreeView *tree, TTreeElementObject *parent,
                                const TElementList &list);
  virtual void DoCorrectElementList(TElementList &list, bool filter);
  virtual void PreparePickList(TPopupTreeView *tree, const TElementList &list);
  virtual void DoSelectedCommand(QObject *sender, TCommandElement *command);
  virtual void DoRefresh() { Refresh(); }
  virtual void ShowPopup(TWTSpeedButton *button);
  virtual void DoSelect(QObject *sender, TBaseElement *element);
  virtual bool CanShowGroup(TBaseElement *group);

  TNotifyElementSelected OnSelected;
  TNotifyCorrectElement OnCorrectSelectedElement;
  TNotifyPickListEvent OnCorrectPickList;
  TNotifyListEvent OnCorrectElementList;
  TNotifyListEvent OnFilterElementList;
  std::function<void(TCommandElement *command)> OnSelectedCommand;
  TNotifyCorrectInt OnGetImageForElement;
  TNotifyElementSelected OnElementRepaint;
  TCanSelectEvent OnCanSelectElement;
  TNotifyEvent OnCatalogsChanged;
  // Drag handlers of the owner; without them the virtual ones decide.
  std::function<void(QWidget *sender, QWidget *source, bool &accept)> OnDragOver;
  std::function<void(QWidget *sender, QWidget *source)> OnDragDrop;

  bool OwnShowEditCommand = true;
  int DropDownCount = 20;
  bool ShowRecentPath = false;
  std::uint8_t PickListHeadRows = 0;
  TColor DropDownColor = clWindow;
  bool PopupClosedByButton = false;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void SetBusy(bool value) { busy_ = value; }
  // Where the client panel lies in the view: all of it unless a view keeps room below.
  virtual QRect ClientPanelGeometry() const { return rect(); }
  void ArrangeButtons();
  // A press on it while the list is open closes the list as a press on its button does.
  virtual bool TogglesPickList(const QWidget *) const { return false; }
  // The buttons or the check box moved: the concrete view lays its controls out again.
  virtual void ClientAreaChanged() {}

 private:
  TWTSpeedButton *MakeButton(int width, int groupIndex, const QString &hint);
  void WatchPickList(bool on);
  bool InsideView(const QWidget *widget) const;

  TCatViewCatalogs catalogs_;
  TIntArray activeCatalogIds_;
  QPointer<TBaseCatContainer> container_;
  QPointer<TImageList> images_;
  TPanelClBounds *clientPanel_;
  TWTSpeedButton *searchButton_;
  TWTSpeedButton *pickButton_;
  TWTSpeedButton *favoritesButton_ = nullptr;
  std::vector<TSpeedButtonCatalog *> catalogButtons_;  // children of the client panel
  std::vector<QPointer<TSpeedButtonElement>> elementButtons_;  // not owned
  QPointer<QWidget> checkBox_;
  TBaseElement *selectedElement_ = nullptr;
  int ownImageIndex_ = -1;
  int rightReserve_ = 0;
  bool followsTree_ = false;
  bool busy_ = false;
  bool watching_ = false;
  TPickListExtras pickExtras_;
  QMetaObject::Connection focusWatch_;
};
