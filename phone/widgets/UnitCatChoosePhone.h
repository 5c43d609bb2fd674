// The soft-phone's two input controls. TCatChoosePhone is the dial field of the phone
// window and the transfer dialog: an edit that suggests numbers of the phone book, the
// directory and the recent calls as the user types, and resolves the typed number to its
// contact. TFindContacts is the contact window's search box over the directory's users,
// which also understands a name typed in the wrong keyboard layout.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "catalogs/UnitBaseCatView.h"
#include "controls/UnitEditLastList.h"

class TADOSimpleBridge;
class TBaseElement;
class TCommandElement;
class TElementList;
class TPhoneNumbers;
class TWTSpeedButton;

class TCatChoosePhone : public TBaseCatView {
 public:
  explicit TCatChoosePhone(QWidget *parent = nullptr);
  ~TCatChoosePhone() override;

  TDDEdit *Edit() const { return edit_.data(); }
  // Sets text and element without either recomputing the other.
  void SetNumberAndElement(const QString &number, TBaseElement *element);
  void SetNumberText(const QString &text);
  QString GetNumberText() const;
  int PhoneKind() const { return phoneKind_; }
  const TPhoneNumbers &Numbers() const { return *numbers_; }
  bool ShowNameSuffix = true;
  // The user's call history the recent numbers come from; not owned.
  std::function<TADOSimpleBridge *()> HistoryDatabase;

  // The suggestion lines "catalog:element;number" for the dial text as it stands.
  void FillSuggestions(QStringList &lines);
  // What a line shows: the number and the caption of its contact.
  QString SuggestionCaption(const QString &line);
  // Up to the limit of distinct lines of the latest calls.
  void RecentCallNumbers(QStringList &lines, int limit);
  // A chosen line: -1 deselects.
  void ApplySuggestion(int index);

  void DoSelect(QObject *sender, TBaseElement *element) override;
  void ShowElements(TElementList &list) override;
  // The drop-down: the chosen contact's other numbers (or the command to make a contact
  // of a typed number), the phone book, the recent calls, then the other elements.
  void PreparePickList(TPopupTreeView *tree, const TElementList &list) override;
  void BuildElementTree(TPopupTreeView *tree, TTreeElementObject *parent, const TElementList &list) override;
  void ClosePopup(bool accept) override;
  void DoSelectedCommand(QObject *sender, TCommandElement *command) override;
  TCommandElement *AddToContactsCommand() const { return addToContacts_.get(); }

 protected:
  void ClientAreaChanged() override;

 private:
  void NumberTextChanged();
  void UpdatePhoneKind();

  QPointer<TDDEdit> edit_;
  std::unique_ptr<TPhoneNumbers> numbers_;
  std::unique_ptr<TElementList> elements_;  // the shown elements, by caption
  QStringList lines_;                       // what the open suggestion list offers
  std::unique_ptr<TCommandElement> addToContacts_;
  std::unique_ptr<TCommandElement> phoneBookGroup_;
  std::unique_ptr<TCommandElement> historyGroup_;
  std::unique_ptr<TCommandElement> historyNumber_;  // a recent call's row without a contact
  QString pickedNumber_;                             // the number of the row chosen in the drop-down
  int phoneKind_ = 0;
  int selectDepth_ = 0;
  int textChangeDepth_ = 0;
};

// The element a suggestion line's reference names, none for "0:0".
TBaseElement *SuggestionElement(const QString &line);
QString SuggestionNumber(const QString &line);

class TFindContacts : public QFrame {
 public:
  explicit TFindContacts(QWidget *parent = nullptr);

  TDDEdit *Edit() const { return edit_; }
  void ShowSearch();
  // The lines the search offers for the typed text, each with its user (none for the
  // "not found" line).
  void FindLines(const QString &typed, QStringList &lines, std::vector<TBaseElement *> &users);

  std::function<void(TElementList &list)> OnGetContacts;
  std::function<void(TBaseElement *element)> OnFound;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void Close();

  TDDEdit *edit_;
  std::vector<TBaseElement *> shownUsers_;  // not owned
};
