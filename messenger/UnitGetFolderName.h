// TFormGetFolder ("Выберите группу"), the small modeless dialog that asks into which
// contact group new contacts go: an existing group from the list or a name typed in. It
// proposes the group that already holds the users' organisation, and with groups hidden
// adds the users straight away. It keeps the users (not owned) and frees itself on close.
#pragma once

#include <QDialog>

#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TBaseContactList;
class TBaseElement;
class TBaseGroup;
class TBaseUser;
class TUserElement;

class TFormGetFolder : public QDialog {
 public:
  // The users go into the list chosen in the dialog; the organisation, when given, is the
  // one to propose a group for (else the users' common one). With groups shown the dialog
  // is returned, shown; otherwise the users are added to the default group at once and
  // none is returned. The owner, when given, owns the dialog.
  static TFormGetFolder *ShowForUsers(QWidget *owner, TBaseContactList *list,
                                      TBaseElement *organisation,
                                      const std::vector<TUserElement *> &users);
  // Contact-list entries stand for their directory users.
  static TFormGetFolder *ShowForUsers(QWidget *owner, TBaseContactList *list,
                                      TBaseElement *organisation,
                                      const std::vector<TBaseUser *> &users);

  QRadioButton *RbExsisted() const { return rbExsisted_; }
  QComboBox *CbFolder() const { return cbFolder_; }
  QRadioButton *RbNew() const { return rbNew_; }
  QLineEdit *EFolder() const { return eFolder_; }
  QPushButton *BOk() const { return bOk_; }
  QPushButton *BCancel() const { return bCancel_; }
  const std::vector<TUserElement *> &Users() const { return users_; }

  void bOkClick();

 protected:
  void showEvent(QShowEvent *event) override;
  void changeEvent(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  TFormGetFolder(QWidget *owner, TBaseContactList *list);
  void ProposeName(const QString &name);
  void ProposeGroups(TBaseElement *organisation);
  // The group (outside group excluded) with most users below the organisation; none when
  // none holds any.
  TBaseGroup *GroupWithMostOf(const TBaseElement &organisation) const;
  QString FocusedGroupName() const;
  bool IsGroupName(const QString &name) const;

  TBaseContactList *list_;  // not owned
  std::vector<TUserElement *> users_;  // elements not owned
  QRadioButton *rbExsisted_;  // children
  QComboBox *cbFolder_;
  QRadioButton *rbNew_;
  QLineEdit *eFolder_;
  QPushButton *bOk_;
  QPushButton *bCancel_;
  bool wasActive_ = false;
};

// The first user's organisation when every user has that same one; none otherwise.
TBaseElement *CommonOrganisation(const std::vector<TUserElement *> &users);
