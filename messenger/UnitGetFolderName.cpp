/*
 * Asks which contact group a set of directory users should go into, then puts them there.
 * ShowForUsers collects the users, fills the combo box with the group names and has a proposal
 * made before anything is shown. The OK handler reads the checked radio button, finds or creates
 * the group, and moves or adds the users within one list update. With groups hidden, the same
 * handler runs at once on a dialog that is not shown. The list and users are plain pointers and
 * must outlive the dialog.
 */
#include "messenger/UnitGetFolderName.h"

#include "catalogs/UnitCatalogUsers.h"
#include "core/UnitErrorGuard.h"
#include "messenger/UnitContactList.h"
#include "messenger/UnitContactTreeView.h"

#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <algorithm>
#include <initializer_list>
#include <unordered_set>

namespace {

constexpr int kClientWidth = 290;
constexpr int kClientHeight = 115;
const QString kDefaultGroupName = QStringLiteral("Сотрудники");

TBaseElement *OrganisationOf(const TUserElement *user) {
  return user && user->HasOrganization() ? user->GetOrganization() : nullptr;
}

// Every user element below the element, through any depth of children.
void CollectUsersBelow(const TBaseElement &element, std::unordered_set<const TBaseElement *> &seen,
                       std::unordered_set<const TUserElement *> &users) {
  // Users may have children too, so the walk goes on below them. The seen set keeps an element
  // reachable by two paths from being walked twice and ends the recursion if the children form a
  // cycle.
  for (int i = 0; i < element.ChildCount(); ++i) {
    const TBaseElement *child = element.GetChild(i);
    if (!child || !seen.insert(child).second) continue;
    if (const auto *user = dynamic_cast<const TUserElement *>(child)) users.insert(user);
    CollectUsersBelow(*child, seen, users);
  }
}

}  // namespace

TBaseElement *CommonOrganisation(const std::vector<TUserElement *> &users) {
  TBaseElement *common = nullptr;
  for (const TUserElement *user : users) {
    TBaseElement *organisation = OrganisationOf(user);
    if (!common) {
      common = organisation;
      continue;
    }
    if (organisation != common) return nullptr;
  }
  return common;
}

TFormGetFolder::TFormGetFolder(QWidget *owner, TBaseContactList *list)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), list_(list) {
  setObjectName(QStringLiteral("FormGetFolder"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Выберите группу"));
  setFixedSize(kClientWidth, kClientHeight);

  rbExsisted_ = new QRadioButton(QStringLiteral("из списка"), this);
  rbExsisted_->setObjectName(QStringLiteral("rbExsisted"));
  rbExsisted_->setGeometry(8, 8, 110, 21);
  rbExsisted_->setChecked(true);
  cbFolder_ = new QComboBox(this);
  cbFolder_->setObjectName(QStringLiteral("cbFolder"));
  cbFolder_->setGeometry(122, 8, 160, 21);
  rbNew_ = new QRadioButton(QStringLiteral("альтернативная"), this);
  rbNew_->setObjectName(QStringLiteral("rbNew"));
  rbNew_->setGeometry(8, 40, 110, 21);
  eFolder_ = new QLineEdit(this);
  eFolder_->setObjectName(QStringLiteral("eFolder"));
  eFolder_->setGeometry(122, 40, 160, 21);
  // A group name the list would refuse on renaming is not accepted here either.
  eFolder_->setMaxLength(kMaxContactNameLength);
  eFolder_->installEventFilter(this);
  bOk_ = new QPushButton(QStringLiteral("OK"), this);
  bOk_->setObjectName(QStringLiteral("bOk"));
  bOk_->setGeometry(122, 80, 75, 25);
  bOk_->setDefault(true);
  bCancel_ = new QPushButton(QStringLiteral("Отмена"), this);
  bCancel_->setObjectName(QStringLiteral("bCancel"));
  bCancel_->setGeometry(207, 80, 75, 25);
  // The captions keep their whole text in a font wider than the one the sizes were made
  // for: the fields and buttons move right and the dialog widens by as much.
  const int captions = std::max(rbExsisted_->sizeHint().width(), rbNew_->sizeHint().width());
  // The space for a caption is 122 - 4 - 8 = 110 pixels. A caption needing 130 gives wider = 20,
  // so the fields start at 142 and the dialog becomes 310 wide.
  if (const int wider = captions - (cbFolder_->x() - 4 - rbNew_->x()); wider > 0) {
    for (QRadioButton *caption : {rbExsisted_, rbNew_}) caption->resize(captions, caption->height());
    for (QWidget *moved : std::initializer_list<QWidget *>{cbFolder_, eFolder_, bOk_, bCancel_})
      moved->move(moved->x() + wider, moved->y());
    setFixedSize(kClientWidth + wider, kClientHeight);
  }

  // Only the user's own pick in the list chooses it; proposals made in code do not.
  connect(cbFolder_, &QComboBox::activated, this, [this] { rbExsisted_->setChecked(true); });
  connect(bOk_, &QPushButton::clicked, this,
          [this] { GuardBoundary("TFormGetFolder.bOkClick", [this] { bOkClick(); }, this); });
  connect(bCancel_, &QPushButton::clicked, this, &QWidget::close);
}

TFormGetFolder *TFormGetFolder::ShowForUsers(QWidget *owner, TBaseContactList *list,
                                             TBaseElement *organisation,
                                             const std::vector<TBaseUser *> &users) {
  std::vector<TUserElement *> elements;
  for (const TBaseUser *user : users)
    if (user && user->Element()) elements.push_back(user->Element());
  return ShowForUsers(owner, list, organisation, elements);
}

TFormGetFolder *TFormGetFolder::ShowForUsers(QWidget *owner, TBaseContactList *list,
                                             TBaseElement *organisation,
                                             const std::vector<TUserElement *> &users) {
  if (!list) return nullptr;
  auto *form = new TFormGetFolder(owner, list);
  for (TUserElement *user : users)
    if (user) form->users_.push_back(user);
  QStringList names;
  list->GetGroupNames(names, false);
  form->cbFolder_->addItems(names);
  // addItems selects the first name by itself; clearing that leaves the choice to ProposeName,
  // which falls back to index 0 when its name is not in the list.
  form->cbFolder_->setCurrentIndex(-1);
  form->ProposeGroups(organisation ? organisation : CommonOrganisation(form->users_));

  if (list->ShowGroups) {
    if (QScreen *screen = QGuiApplication::primaryScreen())
      form->move(screen->availableGeometry().center() - form->rect().center());
    form->show();
    form->raise();
    form->activateWindow();
    return form;
  }
  // The close() that ends bOkClick only posts the deletion, so the form is still alive here;
  // deleting it directly also drops the posted deletion.
  form->bOkClick();
  delete form;
  return nullptr;
}

// With an organisation, a group named like it is chosen first, then the group holding most of its
// users, then its caption as a new name. In the second case the caption also stays in the edit
// field as an alternative, and the list button must be checked again because proposing the caption
// switched to the new-name button.
void TFormGetFolder::ProposeGroups(TBaseElement *organisation) {
  if (organisation) {
    const QString caption = organisation->GetCaption();
    if (IsGroupName(caption)) {
      ProposeName(caption);
    } else if (TBaseGroup *found = GroupWithMostOf(*organisation)) {
      ProposeName(caption);
      ProposeName(found->Name());
      rbExsisted_->setChecked(true);
    } else {
      ProposeName(caption);
    }
    return;
  }
  const QString focused = FocusedGroupName();
  QString name = focused.isEmpty() ? kDefaultGroupName : focused;
  // The first user's organisation name takes precedence over the focused group. If it is no group
  // yet, it stays as the checked new name, and the proposal below merely points the list at the
  // focused group. ShowForUsers keeps nulls out of users_, so front() can be used directly.
  if (!users_.empty() && users_.front()->HasOrganization()) users_.front()->GetOrganizationName(name);
  ProposeName(name);
  // Without a focused group there is nothing more to offer; an empty proposal would
  // only wipe the name offered above.
  if (!focused.isEmpty()) ProposeName(focused);
}

// A name found in the list is selected without touching the radio buttons; a name not found goes
// into the edit field and checks the new-name button. The match is case-sensitive. With no groups
// at all the second path is taken.
void TFormGetFolder::ProposeName(const QString &name) {
  if (cbFolder_->count() == 0) {
    rbNew_->setChecked(true);
  } else if (cbFolder_->currentIndex() < 0) {
    cbFolder_->setCurrentIndex(0);
  }
  const int index = cbFolder_->findText(name, Qt::MatchExactly);
  if (index >= 0) {
    cbFolder_->setCurrentIndex(index);
  } else {
    eFolder_->setText(name);
    rbNew_->setChecked(true);
  }
}

bool TFormGetFolder::IsGroupName(const QString &name) const {
  return cbFolder_->findText(name, Qt::MatchExactly) >= 0;
}

// A focused contact stands for its group. The outside group counts as no focus, so it is not
// proposed from here.
QString TFormGetFolder::FocusedGroupName() const {
  const auto *tree = dynamic_cast<const TContactTreeView *>(list_->View());
  TBaseContact *focused = tree ? tree->GetFocusedItem() : nullptr;
  const TBaseGroup *group = dynamic_cast<const TBaseGroup *>(focused);
  if (const auto *user = dynamic_cast<const TBaseUser *>(focused)) group = user->Group();
  if (!group || group->ID() == kOutsideGroupID) return QString();
  return group->Name();
}

TBaseGroup *TFormGetFolder::GroupWithMostOf(const TBaseElement &organisation) const {
  std::unordered_set<const TBaseElement *> seen;
  std::unordered_set<const TUserElement *> below;
  CollectUsersBelow(organisation, seen, below);
  TBaseGroup *best = nullptr;
  int bestCount = 0;
  for (const auto &group : list_->Groups()) {
    // The outside group holds the very users about to be added; it is no place for them.
    if (group->ID() == kOutsideGroupID) continue;
    int count = 0;
    for (const TBaseUser *member : group->Members())
      if (member->Element() && below.count(member->Element())) ++count;
    // The strict comparison lets the first group win a tie and leaves the result null when no
    // group holds such a user: counts of 2, 5 and 5 give the second group.
    if (count > bestCount) {
      bestCount = count;
      best = group.get();
    }
  }
  return best;
}

void TFormGetFolder::bOkClick() {
  QString name = rbExsisted_->isChecked() ? cbFolder_->currentText().trimmed() : eFolder_->text().trimmed();
  // With groups hidden the dialog's fields do not count: the default group's name replaces
  // whatever was proposed.
  if (!list_->ShowGroups) name = list_->GetDefaultGroup()->Name();
  TBaseGroup *group = name.isEmpty() ? nullptr : list_->FindGroupByName(name);
  if (!group && !name.isEmpty()) group = list_->AddGroup(name, 0);
  // Typing the outside group's name would leave the users outside the contacts.
  if (!group || group->ID() == kOutsideGroupID) group = list_->GetDefaultGroup();
  list_->BeginUpdate();
  {
    // The inner scope ends the list update before close() and on every way out of the loop.
    TScopeExit end([this] { list_->EndUpdate(); });
    for (TUserElement *user : users_) {
      if (!list_->CanAddUser(user)) continue;
      // A user already in the list is moved to the group, one not yet there is added, and the
      // user's own entry matches neither branch, so it stays as it is.
      if (TBaseUser *entry = list_->FindUser(user->ID()); entry && entry != &list_->OwnEntry()) {
        entry->SetGroup(group);
      } else if (!entry) {
        list_->AddUser(user->ID(), QString(), group);
      }
    }
  }
  close();
}

void TFormGetFolder::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // With no groups to pick from, ProposeName has already checked the new-name button, so disabling
  // the list side does not disable the current choice.
  const bool any = cbFolder_->count() > 0;
  rbExsisted_->setEnabled(any);
  cbFolder_->setEnabled(any);
}

void TFormGetFolder::changeEvent(QEvent *event) {
  QDialog::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  // Like a drop-down, the dialog goes when the user turns to another window.
  if (isActiveWindow()) {
    // Only a dialog that has been active once may close on losing activation; otherwise an
    // activation change while it is still coming up could close it. The visibility test below
    // keeps the hiding done by close() from starting another close.
    wasActive_ = true;
  } else if (wasActive_ && isVisible()) {
    close();
  }
}

bool TFormGetFolder::eventFilter(QObject *watched, QEvent *event) {
  // Entering the field by mouse or Tab is enough to choose the typed name; the event is passed on
  // so that the field still takes the focus.
  if (watched == eFolder_ && event->type() == QEvent::FocusIn) rbNew_->setChecked(true);
  return QDialog::eventFilter(watched, event);
}
