// The group chooser and the group style dialog offscreen over a real users and
// organisations catalog and a contact list kept in its file: the group proposed for an
// organisation's users, the straight add with groups hidden, a typed existing name, the
// style window kept per group, a group deleted meanwhile, and a reset background.
#include "messenger/UnitGetFolderName.h"
#include "messenger/UnitSetFolderStyle.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitCatalogUsers.h"
#include "controls/UnitChooseColor.h"
#include "controls/UnitColors.h"
#include "controls/UnitWTPanels.h"
#include "messenger/UnitContactList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr std::int32_t kOrg = 500;
// 601..605 work at the organisation, 701 elsewhere.
class ContactGroupDialogs : public testing::Test {
 protected:
  // Трейдеры gets 601 and the outsider 701, Элеватор gets 602 and 603. 604 and 605 exist in the
  // catalog but stay off the list, ready for the tests to add.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    users = dynamic_cast<TCatalogUsers *>(catalogs.GetOrCreateCatalog(cidUsers));
    TBaseElement *org = catalogs.GetOrCreateCatalog(cidOrgs)->AddElement(kOrg, QStringLiteral("ООО Колос"), 0, QString());
    const char *names[] = {"Иванов", "Петров", "Сидоров", "Орлов", "Быков"};
    for (int i = 0; i < 5; ++i) {
      TBaseElement *user = users->AddElement(601 + i, QString::fromUtf8(names[i]), 0,
                                             QStringLiteral("<lastname>%1</lastname>").arg(QString::fromUtf8(names[i])));
      // The parent link ties 601..605 to the organisation. 701 is added after the loop without
      // one, so a selection that contains it has no common organisation.
      user->AddParent(org, true);
    }
    users->AddElement(701, QStringLiteral("Чужой"), 0, QStringLiteral("<lastname>Чужой</lastname>"));
    list = std::make_unique<TBaseContactList>(users);
    list->SetFileName(dir.filePath(QStringLiteral("profile.dat")));
    // The temporary folder is new, so nothing is stored under this name yet and the load still has
    // to succeed. It comes before AddGroup so that the groups go into a loaded list.
    ASSERT_TRUE(list->LoadFromFile());
    traders = list->AddGroup(QStringLiteral("Трейдеры"), 0);
    elevator = list->AddGroup(QStringLiteral("Элеватор"), 0);
    list->AddUser(601, QString(), traders);
    list->AddUser(602, QString(), elevator);
    list->AddUser(603, QString(), elevator);
    list->AddUser(701, QString(), traders);
  }
  // The dialogs were given a raw pointer to the list, so they are deleted here, before the
  // fixture's members are destroyed. topLevelWidgets() returns its own list, which deleting a
  // window does not alter.
  void TearDown() override {
    for (QWidget *window : QApplication::topLevelWidgets())
      if (dynamic_cast<QDialog *>(window)) delete window;
  }
  std::vector<TUserElement *> Users(std::initializer_list<std::int32_t> ids) {
    std::vector<TUserElement *> result;
    for (std::int32_t id : ids) result.push_back(users->GetUser(id));
    return result;
  }
  // Null means the user is not listed at all, so comparing the result with a real group also
  // proves that the user was added.
  TBaseGroup *GroupOf(std::int32_t id) const { return list->FindUser(id) ? list->FindUser(id)->Group() : nullptr; }

  // Members are destroyed in reverse order: the list goes before the catalogs whose users it
  // refers to, and the folder holding its file goes last.
  QTemporaryDir dir;
  TBaseCatalogClient catalogs;
  TCatalogUsers *users = nullptr;
  std::unique_ptr<TBaseContactList> list;
  TBaseGroup *traders = nullptr;
  TBaseGroup *elevator = nullptr;
};

TEST_F(ContactGroupDialogs, OrganisationsUsersGetTheGroupHoldingMostOfThemAndItsNameOffered) {
  list->EnsureUser(604, true);
  list->EnsureUser(605, true);
  const std::vector<TUserElement *> added = Users({604, 605});
  ASSERT_EQ(CommonOrganisation(added), catalogs.GetCatalog(cidOrgs)->FindByID(kOrg));
  EXPECT_EQ(CommonOrganisation(Users({604, 701})), nullptr);

  TFormGetFolder *form = TFormGetFolder::ShowForUsers(nullptr, list.get(), nullptr, added);
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Выберите группу"));
  QStringList offered;
  for (int i = 0; i < form->CbFolder()->count(); ++i) offered << form->CbFolder()->itemText(i);
  EXPECT_FALSE(offered.contains(QStringLiteral("Вне Контактов")));
  // Of the organisation's people Элеватор holds 602 and 603 and Трейдеры just 601, so two against
  // one decides. A plain head count would tie at two, because 701 sits in Трейдеры.
  EXPECT_EQ(form->CbFolder()->currentText(), QStringLiteral("Элеватор"));
  EXPECT_TRUE(form->RbExsisted()->isChecked());
  EXPECT_EQ(form->EFolder()->text(), QStringLiteral("ООО Колос"));

  QTest::mouseClick(form->BOk(), Qt::LeftButton);
  EXPECT_EQ(GroupOf(604), elevator);
  EXPECT_EQ(GroupOf(605), elevator);
  // QTRY_VERIFY keeps the event loop running while it polls, so the dialog may close some time
  // after the click was handled.
  QTRY_VERIFY(!form->isVisible());
}

TEST_F(ContactGroupDialogs, GroupChoiceCaptionsAreNotCutByTheFieldsBesideThem) {
  list->EnsureUser(604, true);
  for (const int points : {8, 14}) {
    QWidget owner;
    QFont font = owner.font();
    font.setPointSize(points);
    // The font has to be on the owner before the dialog is created, since the owner is the
    // dialog's one link to the size under test.
    owner.setFont(font);
    TFormGetFolder *form = TFormGetFolder::ShowForUsers(&owner, list.get(), nullptr, Users({604}));
    ASSERT_NE(form, nullptr);
    for (QRadioButton *caption : {form->RbExsisted(), form->RbNew()}) {
      // sizeHint() is the width the caption needs for its whole text in the current font, so a
      // narrower widget would cut it.
      EXPECT_GE(caption->width(), caption->sizeHint().width()) << points;
      EXPECT_LE(caption->geometry().right(), form->CbFolder()->x()) << points;
    }
    EXPECT_LE(form->BCancel()->geometry().right(), form->width()) << points;
    EXPECT_EQ(form->EFolder()->x(), form->CbFolder()->x());
    // The owner is local to the loop body, so the dialog is deleted while its owner still exists.
    delete form;
  }
}

TEST_F(ContactGroupDialogs, WithGroupsHiddenUsersGoStraightIntoStaffWithoutADialog) {
  list->ShowGroups = false;
  // Null says that no dialog was opened. The users have already been added when the call returns,
  // as the next checks require.
  EXPECT_EQ(TFormGetFolder::ShowForUsers(nullptr, list.get(), nullptr, Users({604})), nullptr);
  ASSERT_NE(GroupOf(604), nullptr);
  EXPECT_EQ(GroupOf(604)->Name(), QStringLiteral("Сотрудники"));
  EXPECT_EQ(GroupOf(604), list->GetDefaultGroup());
  for (QWidget *window : QApplication::topLevelWidgets())
    EXPECT_EQ(dynamic_cast<TFormGetFolder *>(window), nullptr);
}

TEST_F(ContactGroupDialogs, TypedNameOfAnExistingGroupAddsToThatGroup) {
  const auto groups = list->Groups().size();
  TFormGetFolder *form = TFormGetFolder::ShowForUsers(nullptr, list.get(), nullptr, Users({604}));
  ASSERT_NE(form, nullptr);
  // setFocus() takes effect in an active window, and it is the focus, not a click, that has to
  // switch the choice to RbNew.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  form->EFolder()->setFocus();
  QTRY_VERIFY(form->RbNew()->isChecked());
  form->EFolder()->clear();
  // The blanks must not count in the comparison. Taken literally, the name would make a new group
  // and the count below would grow by one.
  form->EFolder()->insert(QStringLiteral("  Трейдеры "));
  form->bOkClick();
  EXPECT_EQ(GroupOf(604), traders);
  EXPECT_EQ(list->Groups().size(), groups);
  // The outside group is no choice: typed, the users land in the default group.
  list->EnsureUser(605, true);
  form = TFormGetFolder::ShowForUsers(nullptr, list.get(), nullptr, Users({605}));
  // Checking the button directly does the job of the focus above, so this dialog need not be the
  // active window.
  form->RbNew()->setChecked(true);
  form->EFolder()->setText(QStringLiteral("Вне Контактов"));
  form->bOkClick();
  EXPECT_EQ(GroupOf(605), list->GetDefaultGroup());
}

TEST_F(ContactGroupDialogs, StyleWindowIsOnePerGroupAndOkLeavesADeletedGroupAlone) {
  TFormSetStyleForGroup *first = TFormSetStyleForGroup::ShowGroupStyle(traders, list.get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->windowTitle(), QStringLiteral("Стиль группы"));
  EXPECT_EQ(first->BpResult()->Caption(), QStringLiteral("Трейдеры"));
  // SetUp gives the group no style, so the checked box shows what a new group starts with.
  EXPECT_TRUE(first->ChBold()->isChecked());
  EXPECT_EQ(TFormSetStyleForGroup::ShowGroupStyle(traders, list.get()), first);
  TFormSetStyleForGroup *other = TFormSetStyleForGroup::ShowGroupStyle(elevator, list.get());
  EXPECT_NE(other, first);
  EXPECT_EQ(TFormSetStyleForGroup::ShowGroupStyle(nullptr, list.get()), nullptr);

  first->ChItalic()->setChecked(true);
  EXPECT_TRUE(first->BpResult()->font().italic()) << "the preview follows the boxes";
  // The id is read while the group still exists; afterwards the lookup goes by number and not
  // through the old pointer.
  const std::int32_t id = traders->ID();
  list->DeleteGroup(traders);
  // The window outlives its group here. OK must neither touch the deleted group nor bring it back,
  // which is checked by id and by name.
  first->bOkClick();
  EXPECT_EQ(list->FindGroup(id), nullptr);
  EXPECT_EQ(list->FindGroupByName(QStringLiteral("Трейдеры")), nullptr);
}

TEST_F(ContactGroupDialogs, ResetBackgroundPreviewsTheWindowColourAndStoresNoBackground) {
  elevator->SetStyle(clRed, clYellow, fsBold | fsUnderline, clNone);
  // Without this the missing BGCLR at the end would prove nothing, as it might never have been
  // written.
  ASSERT_TRUE(elevator->GetStyleText().contains(QStringLiteral("BGCLR=")));
  TFormSetStyleForGroup *form = TFormSetStyleForGroup::ShowGroupStyle(elevator, list.get());
  EXPECT_EQ(form->BgColor()->Color(), clYellow);
  EXPECT_TRUE(form->ChUnderline()->isChecked());
  EXPECT_EQ(form->BpResult()->Color(), clYellow);
  form->BgColor()->SelectEntry(0);  // the chooser's reset entry
  EXPECT_EQ(form->BgColor()->Color(), clNone);
  // The chooser keeps clNone as the value to store, while the preview needs a real colour to paint
  // and falls back to clWindow.
  EXPECT_EQ(form->BpResult()->Color(), clWindow);
  form->ChStrikeOut()->setChecked(true);
  QTest::mouseClick(form->BOk(), Qt::LeftButton);
  EXPECT_EQ(elevator->Style().Background, clNone);
  EXPECT_EQ(elevator->Style().FontColor, clRed);
  // Bold and underline come from the style set at the start and strike-out from the box ticked in
  // the dialog, so the ticks are added to the old style rather than replacing it.
  EXPECT_EQ(elevator->Style().FontStyle, fsBold | fsUnderline | fsStrikeOut);
  EXPECT_FALSE(elevator->GetStyleText().contains(QStringLiteral("BGCLR")));
  // The stored file says the same.
  TBaseContactList reread(users);
  // A second list reads the same file. The test makes no save call of its own, so the new style
  // can be there only if OK led to the write.
  reread.SetFileName(list->FileName());
  ASSERT_TRUE(reread.LoadFromFile());
  EXPECT_EQ(reread.FindGroupByName(QStringLiteral("Элеватор"))->Style(), elevator->Style());
}

}  // namespace
