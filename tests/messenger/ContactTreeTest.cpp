// The contact tree over a real contact list file and users catalog: which rows exist and
// in which order under the filters, the status fade and the notification picture, renaming
// in place with the keyboard, drags inside the tree and from another view, the recipients'
// check tree, and a picture of the tree for the eye.
#include "messenger/UnitContactTreeView.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitElementList.h"
#include "controls/UnitResImages.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitStrUtils.h"
#include "messenger/UnitContactsFilter.h"

#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr std::int32_t kPetrov = 20001, kSidorov = 20002, kKovalenko = 20003, kOlkhovska = 20004,
                       kStranger = 20005, kNew = 20006;

// Typed as the keyboard delivers it, Cyrillic letters included.
void TypeText(QWidget *widget, const QString &text) {
  for (const QChar c : text)
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

class ContactTree : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    client = std::make_unique<TBaseCatalogClient>();
    users = dynamic_cast<TCatalogUsers *>(client->GetOrCreateCatalog(cidUsers));
    const char *names[] = {"Я",          "Петров",     "Сидоров",  "Коваленко",
                           "Ольховская", "Незнакомов", "Новиков"};
    for (int i = 0; i < 7; ++i)
      users->AddElement(20000 + i, QString::fromUtf8(names[i]), 0,
                        QStringLiteral("<lastname>%1</lastname>").arg(QString::fromUtf8(names[i])));
    users->GetUser(kPetrov)->SetStatus(usOnline);
    users->GetUser(kSidorov)->SetStatus(usOffline);
    users->GetUser(kKovalenko)->SetStatus(usAway);
    users->GetUser(kOlkhovska)->SetStatus(usOffline);
    users->GetUser(kStranger)->SetStatus(usOnline);
    users->GetUser(kNew)->SetStatus(usOnline);

    list = std::make_unique<TBaseContactList>(users);
    list->SetOwnUser(20000);
    list->SetFileName(dir.filePath(QStringLiteral("profile.dat")));
    ASSERT_TRUE(list->LoadFromFile());
    list->BeginUpdate();
    staff = list->GetDefaultGroup();
    list->AddUser(kPetrov, QStringLiteral("Петя с элеватора"), staff);
    list->AddUser(kSidorov, QString(), staff);
    list->AddUser(kKovalenko, QString(), staff);
    traders = list->AddGroup(QStringLiteral("Трейдеры Ростова"), 0);
    traders->SetStyle(0x000000C0, 0x00E0F0FF, fsBold | fsItalic, 0x00F4FAFF);
    list->AddUser(kOlkhovska, QString(), traders);
    empty = list->AddGroup(QStringLiteral("Пустая группа"), 0);
    list->EndUpdate();
    list->EnsureUser(kStranger, true);

    tree = std::make_unique<TContactTreeView>(list.get());
    tree->resize(280, 320);
  }

  void TearDown() override {
    tree.reset();
    list.reset();
  }

  // One line a row, children indented, a group's counts after its name.
  QStringList Rows() const {
    QStringList lines;
    for (PVirtualNode node = tree->GetFirst(); node; node = tree->GetNext(node)) {
      const bool child = node->Parent != tree->Nodes()->RootNode();
      QString line = (child ? QStringLiteral("  ") : QString()) + tree->Text(node, 0);
      const QString counts = tree->Nodes()->Text(node, 0, ttStatic);
      if (!counts.isEmpty()) line += QLatin1Char(' ') + counts;
      lines << line;
    }
    return lines;
  }

  QRect RowRect(const TBaseContact *entry) const {
    return tree->visualRect(tree->Nodes()->IndexOf(tree->GetNode(entry)));
  }

  void Focus(const TBaseContact *entry) {
    tree->setCurrentIndex(tree->Nodes()->IndexOf(tree->GetNode(entry)));
  }

  // A drag arriving at the middle of the entry's row, as the desktop delivers it.
  bool DropOn(const QMimeData *data, const TBaseContact *target) {
    const QPointF at = RowRect(target).center();
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &enter);
    QDragMoveEvent move(at.toPoint(), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &move);
    if (!move.isAccepted()) return false;
    QDropEvent drop(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &drop);
    return drop.isAccepted();
  }

  QString ServerText() const { return AnsiToWide1251(list->GetText(true)); }

  QTemporaryDir dir;
  TOvantEvents bus;  // keeps the application event bus for the whole test
  std::unique_ptr<TBaseCatalogClient> client;
  TCatalogUsers *users = nullptr;
  std::unique_ptr<TBaseContactList> list;
  std::unique_ptr<TContactTreeView> tree;
  TBaseGroup *staff = nullptr;
  TBaseGroup *traders = nullptr;
  TBaseGroup *empty = nullptr;
};

TEST_F(ContactTree, RowsOrderAndCountsFollowTheFilters) {
  // Online users (away counts as online) first, then by caption; the outside group last.
  EXPECT_EQ(Rows(), QStringList({"Сотрудники (2,3)", "  Коваленко", "  Петя с элеватора",
                                 "  Сидоров", "Трейдеры Ростова (0,1)", "  Ольховская",
                                 "Пустая группа (0,0)", "Вне Контактов (1,1)", "  Незнакомов"}));

  tree->SetHideOffline(true);
  EXPECT_EQ(Rows(), QStringList({"Сотрудники (2,3)", "  Коваленко", "  Петя с элеватора",
                                 "Трейдеры Ростова (0,1)", "Пустая группа (0,0)",
                                 "Вне Контактов (1,1)", "  Незнакомов"}));
  tree->SetHideOffline(false);

  tree->SetSortByStatus(false);
  EXPECT_EQ(Rows().mid(1, 3), QStringList({"  Коваленко", "  Петя с элеватора", "  Сидоров"}));
  users->GetUser(kKovalenko)->SetStatus(usOffline);
  tree->SetSortByStatus(true);
  EXPECT_EQ(Rows().mid(0, 4), QStringList({"Сотрудники (1,3)", "  Петя с элеватора",
                                           "  Коваленко", "  Сидоров"}));

  // Without groups the users stand at the top level; the outside group keeps its row
  // while it has members.
  tree->SetShowCountInGroups(false);
  tree->SetShowGroups(false);
  EXPECT_EQ(Rows(), QStringList({"Вне Контактов", "  Незнакомов", "Петя с элеватора",
                                 "Коваленко", "Ольховская", "Сидоров"}));
  tree->SetShowGroups(true);
  EXPECT_EQ(Rows().first(), "Сотрудники");
  EXPECT_EQ(Rows().size(), 9);

  list->RemoveUser(kStranger);
  EXPECT_FALSE(Rows().contains("Вне Контактов"));
}

TEST_F(ContactTree, RowLooksComeFromTheGroupStyleAndStatus) {
  const TContactTreeRows &rows = tree->Rows();
  const TContactRowLook group = rows.Look(*traders, false, false, false);
  EXPECT_EQ(group.Background, 0x00E0F0FFu);
  EXPECT_EQ(group.TextColor, 0x000000C0u);
  EXPECT_EQ(group.FontStyle, fsBold | fsItalic);
  EXPECT_EQ(rows.Look(*staff, false, false, false).Background, kTreeOwnColor);

  TBaseUser *olkhovska = list->FindUser(kOlkhovska);
  EXPECT_EQ(rows.Look(*olkhovska, false, false, false).Background, 0x00F4FAFFu);
  EXPECT_EQ(rows.Look(*olkhovska, false, false, false).TextColor, kOfflineUserColor);
  EXPECT_EQ(rows.Look(*olkhovska, true, true, true).TextColor, kTreeOwnColor);
  EXPECT_EQ(rows.Look(*list->FindUser(kPetrov), false, false, false).TextColor, clBlack);

  EXPECT_EQ(rows.ImageIndex(*list->FindUser(kPetrov)),
            GetResImageIndex(QStringLiteral("LINE_STATUSES"), usOnline));
  // Expanded group with a member online: frame 2 * 2 + 1.
  EXPECT_EQ(rows.ImageIndex(*staff), GetResImageIndex(QStringLiteral("BTN_EXPAND_COLLAPS"), 5));
  EXPECT_EQ(rows.ImageIndex(*empty), GetResImageIndex(QStringLiteral("BTN_EXPAND_COLLAPS"), 1));
  EXPECT_EQ(rows.NewGroupName(), "Новая группа 1");
  EXPECT_EQ(CompareTextLatin(QStringLiteral("abc"), QStringLiteral("ABD")), -1);
  EXPECT_GT(CompareTextLatin(QStringLiteral("я"), QStringLiteral("Я")), 0);
}

TEST_F(ContactTree, StatusChangeFadesInAndAHiddenChangeDoesNot) {
  tree->SetHideOffline(true);
  TBaseUser *petrov = list->FindUser(kPetrov);
  TBaseUser *sidorov = list->FindUser(kSidorov);

  // Going offline with offline users hidden: the row stays while the new picture fades in.
  users->GetUser(kPetrov)->SetStatus(usOffline);
  EXPECT_EQ(petrov->FadeStep, 1);
  EXPECT_TRUE(tree->FadeRunning());
  EXPECT_NE(tree->GetNode(petrov), nullptr);
  EXPECT_EQ(tree->Rows().ImageIndex(*petrov),
            GetResImageIndex(QStringLiteral("LINE_STATUSES"), usOnline));
  EXPECT_EQ(tree->Rows().FadeImageIndex(*petrov),
            GetResImageIndex(QStringLiteral("LINE_STATUSES"), usOffline));

  // A change while the row is hidden is not shown as a fade later.
  users->GetUser(kSidorov)->SetStatus(usUnknown);
  EXPECT_EQ(sidorov->FadeStep, 0);
  EXPECT_EQ(tree->GetNode(sidorov), nullptr);

  EXPECT_TRUE(QTest::qWaitFor([&] { return tree->GetNode(petrov) == nullptr; }, 5000));
  EXPECT_EQ(petrov->FadeStep, 0);
  EXPECT_FALSE(tree->FadeRunning());
  tree->SetHideOffline(false);
  ASSERT_NE(tree->GetNode(sidorov), nullptr);
  EXPECT_EQ(sidorov->FadeStep, 0);
  EXPECT_EQ(sidorov->ImageIndex(), usUnknown);
}

TEST_F(ContactTree, PendingNotificationShowsAHiddenUserAndBlinks) {
  tree->SetHideOffline(true);
  TBaseUser *olkhovska = list->FindUser(kOlkhovska);
  ASSERT_EQ(tree->GetNode(olkhovska), nullptr);
  const int mail = GetResImageIndex(QStringLiteral("LINE_STATUSES"), usDoNotDisturb);
  SendAppEvent(evInformerChanged, kOlkhovska, mail);
  ASSERT_NE(tree->GetNode(olkhovska), nullptr);
  tree->InformerBlink(true);
  EXPECT_EQ(tree->Rows().ImageIndex(*olkhovska), mail);
  tree->InformerBlink(false);
  EXPECT_EQ(tree->Rows().ImageIndex(*olkhovska),
            GetResImageIndex(QStringLiteral("LINE_STATUSES"), usOffline));
  SendAppEvent(evInformerChanged, kOlkhovska, -1);
  EXPECT_EQ(tree->GetNode(olkhovska), nullptr);
}

// A group row carries its own expand picture; the view's branch arrow beside it would be a
// second marker. The picture and the keys still open and close the group.
TEST_F(ContactTree, GroupRowHasOneExpandMarkerThatTogglesWithTheKeys) {
  tree->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
  tree->setFocus();
  const QRect row = RowRect(staff);
  EXPECT_EQ(row.left(), 0) << "no room kept for a branch arrow";
  EXPECT_GT(RowRect(list->FindUser(kPetrov)).left(), row.left()) << "members stay indented";

  QPoint picture;
  TBaseContact *hit = nullptr;
  for (int x = row.left(); x < row.right() && picture.isNull(); ++x)
    if (tree->GetItemAt(QPoint(x, row.center().y()), hit) == kHitGroupImage)
      picture = QPoint(x + 2, row.center().y());
  ASSERT_FALSE(picture.isNull());
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, picture);
  EXPECT_FALSE(staff->Expanded());
  EXPECT_FALSE(tree->isExpanded(tree->Nodes()->IndexOf(tree->GetNode(staff))));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, picture);
  EXPECT_TRUE(staff->Expanded());
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 4, row.center().y()));
  EXPECT_TRUE(staff->Expanded()) << "a click on the name only selects";

  Focus(staff);
  QTest::keyClick(tree.get(), Qt::Key_Left);
  EXPECT_FALSE(staff->Expanded());
  QTest::keyClick(tree.get(), Qt::Key_Right);
  EXPECT_TRUE(staff->Expanded());
}

TEST_F(ContactTree, RenameInPlaceWithTheKeyboard) {
  tree->show();
  tree->setFocus();
  TBaseUser *sidorov = list->FindUser(kSidorov);
  Focus(sidorov);
  QTest::keyClick(tree.get(), Qt::Key_F2);
  auto *editor = tree->findChild<QLineEdit *>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "Сидоров");
  editor->selectAll();
  TypeText(editor, QStringLiteral("Сидоров (склад)"));
  QTest::keyClick(editor, Qt::Key_Return);
  // The editor hands its text over once control is back in the event loop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return sidorov->Name() == "Сидоров (склад)"; }));
  EXPECT_TRUE(ServerText().contains(QStringLiteral("20002=Сидоров (склад)\r\n")));
  EXPECT_TRUE(Rows().contains("  Сидоров (склад)"));

  // The outside group keeps its name: no editor opens on it.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    const auto open = tree->findChildren<QLineEdit *>();
    return std::none_of(open.begin(), open.end(), [](QLineEdit *e) { return e->isVisible(); });
  }));
  Focus(list->OutsideGroup());
  QTest::keyClick(tree.get(), Qt::Key_F2);
  const auto editors = tree->findChildren<QLineEdit *>();
  EXPECT_TRUE(std::none_of(editors.begin(), editors.end(),
                           [](QLineEdit *e) { return e->isVisible(); }));

  // A new group opens for its name at once.
  tree->NewGroup();
  TBaseGroup *added = list->FindGroupByName(QStringLiteral("Новая группа 1"));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(tree->GetFocusedItem(), added);
  QLineEdit *groupEditor = nullptr;
  for (QLineEdit *e : tree->findChildren<QLineEdit *>())
    if (e->isVisible()) groupEditor = e;
  ASSERT_NE(groupEditor, nullptr);
  groupEditor->selectAll();
  TypeText(groupEditor, QStringLiteral("Элеваторы"));
  QTest::keyClick(groupEditor, Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return added->Name() == "Элеваторы"; }));
}

TEST_F(ContactTree, DragInsideTheTreeMovesUsersAndGroups) {
  tree->show();
  TBaseUser *sidorov = list->FindUser(kSidorov);
  Focus(sidorov);
  std::unique_ptr<TContactDragData> data = tree->CreateDragData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), "Сидоров");
  EXPECT_EQ(data->data(QString::fromLatin1(kElementRefsMimeType)), "2:20002");

  // Onto his own group: refused; onto another group's user: into that group.
  EXPECT_FALSE(DropOn(data.get(), staff));
  EXPECT_TRUE(DropOn(data.get(), list->FindUser(kOlkhovska)));
  EXPECT_EQ(sidorov->Group(), traders);
  EXPECT_TRUE(ServerText().contains(QStringLiteral("]Трейдеры Ростова\r\n20004=\r\n20002=\r\n")));
  EXPECT_EQ(tree->GetNode(sidorov)->Parent, tree->GetNode(traders));

  // A group dropped onto another takes its place; none goes onto the outside group.
  Focus(empty);
  data = tree->CreateDragData();
  EXPECT_FALSE(DropOn(data.get(), list->OutsideGroup()));
  EXPECT_TRUE(DropOn(data.get(), staff));
  EXPECT_EQ(Rows().first(), "Пустая группа (0,0)");
  EXPECT_LT(ServerText().indexOf(QStringLiteral("]Пустая группа")),
            ServerText().indexOf(QStringLiteral("]Сотрудники")));

  // The outside group dropped onto a group hands it all its members.
  Focus(list->OutsideGroup());
  data = tree->CreateDragData();
  EXPECT_EQ(data->data(QString::fromLatin1(kElementRefsMimeType)), "2:20005");
  EXPECT_TRUE(DropOn(data.get(), traders));
  EXPECT_EQ(list->FindUser(kStranger)->Group(), traders);
  EXPECT_EQ(tree->GetNode(list->OutsideGroup()), nullptr);
}

TEST_F(ContactTree, DropFromAnotherViewAddsUsersByTheirReferences) {
  tree->show();
  QMimeData data;
  data.setData(QString::fromLatin1(kElementRefsMimeType), "2:20006,2:20001,2:99999");
  // Novikov is new to the list; Petrov is in a group of the user's already.
  EXPECT_TRUE(DropOn(&data, traders));
  ASSERT_NE(list->FindUser(kNew), nullptr);
  EXPECT_EQ(list->FindUser(kNew)->Group(), traders);
  EXPECT_EQ(list->FindUser(kPetrov)->Group(), staff);
  EXPECT_TRUE(ServerText().contains(QStringLiteral("20006=\r\n")));

  // Nothing addable, nothing taken; the signed-in user is never added.
  QMimeData none;
  none.setData(QString::fromLatin1(kElementRefsMimeType), "2:20001,2:20000");
  EXPECT_FALSE(DropOn(&none, traders));
  QMimeData plain;
  plain.setText(QStringLiteral("2:20005"));
  EXPECT_FALSE(DropOn(&plain, traders));
}

TEST_F(ContactTree, SelectedUserIsShownWhateverTheFilter) {
  tree->SetHideOffline(true);
  TBaseUser *sidorov = list->FindUser(kSidorov);
  ASSERT_EQ(tree->GetNode(sidorov), nullptr);
  tree->SelectUser(users->GetUser(kSidorov));
  ASSERT_NE(tree->GetNode(sidorov), nullptr);
  EXPECT_EQ(tree->GetFocusedItem(), sidorov);
  tree->SelectUser(nullptr);
  EXPECT_EQ(list->SelectedElement, nullptr);
  TElementList elements;
  tree->GetUserElements(elements);
  EXPECT_EQ(elements.Count(), 5);
}

TEST_F(ContactTree, EmptyListShowsItsHint) {
  TBaseContactList bare(users);
  bare.SetFileName(dir.filePath(QStringLiteral("other.dat")));
  ASSERT_TRUE(bare.LoadFromFile());
  TContactTreeView view(&bare);
  EXPECT_TRUE(view.EmptyText().startsWith(QStringLiteral("Чтобы добавить контакт")));
  bare.AddUser(kPetrov, QString(), nullptr);
  EXPECT_EQ(view.RootNodeCount(), 1);
}

TEST_F(ContactTree, CheckTreeMirrorsGroupsAndKeepsTicks) {
  TExVSTree checks;
  checks.resize(260, 300);
  checks.show();
  TBaseContactsFilter filter(list.get(), &checks);
  filter.Attach();
  QStringList rows;
  for (PVirtualNode node = checks.GetFirst(); node; node = checks.GetNext(node))
    rows << checks.Text(node, 0);
  // Groups with members only, in the list's order; members by their text.
  EXPECT_EQ(rows, QStringList({"Вне Контактов", "Незнакомов", "Сотрудники", "Коваленко",
                               "Петя с элеватора", "Сидоров", "Трейдеры Ростова", "Ольховская"}));

  const PVirtualNode staffRow = checks.GetFirst()->Parent->Children[1].get();
  const PVirtualNode petrovRow = staffRow->Children[1].get();
  QTest::mouseClick(checks.viewport(), Qt::LeftButton, {},
                    checks.visualRect(checks.Nodes()->IndexOf(petrovRow)).center());
  EXPECT_EQ(filter.CheckState(petrovRow), csCheckedNormal);
  EXPECT_EQ(filter.CheckState(staffRow), csMixedNormal);
  EXPECT_EQ(checks.Nodes()->IndexOf(staffRow).data(Qt::CheckStateRole), Qt::PartiallyChecked);
  filter.CollectChecked();
  ASSERT_EQ(filter.Checked().size(), 1u);
  EXPECT_EQ(filter.Checked()[0], users->GetUser(kPetrov));

  // The list changes: the tree is built anew, the tick stays.
  list->AddUser(kNew, QString(), traders);
  filter.CollectChecked();
  ASSERT_EQ(filter.Checked().size(), 1u);
  EXPECT_EQ(filter.Checked()[0], users->GetUser(kPetrov));

  // A double click on a group ticks all its members, the next one clears them.
  const PVirtualNode tradersRow = checks.GetFirst()->Parent->Children[2].get();
  filter.ToggleMembers(tradersRow);
  EXPECT_EQ(filter.CheckState(tradersRow), csCheckedNormal);
  filter.CollectChecked();
  EXPECT_EQ(filter.Checked().size(), 3u);
  filter.ToggleMembers(tradersRow);
  EXPECT_EQ(filter.CheckState(tradersRow), csUncheckedNormal);

  filter.Detach();
  EXPECT_EQ(checks.RootNodeCount(), 0);
  list->AddUser(kNew + 100, QString(), traders);  // no longer attached: nothing rebuilt
  EXPECT_EQ(checks.RootNodeCount(), 0);
}

TEST_F(ContactTree, RenderedPicture) {
  tree->SetHideOffline(false);
  users->GetUser(kKovalenko)->SetStatus(usDoNotDisturb);
  tree->show();
  Focus(list->FindUser(kPetrov));
  QDir().mkpath(QStringLiteral(OVANT_TEST_OUTPUT_DIR));
  const QImage picture = tree->grab().toImage();
  EXPECT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.save(QStringLiteral(OVANT_TEST_OUTPUT_DIR "/contact_tree.png")));
}

}  // namespace

// A list that arrives as the server's copy after the tree is shown gets its rows, users
// under their groups; users the directory does not know yet get their rows at once and
// their names when the directory brings them.
TEST_F(ContactTree, ServerCopyMergedIntoAnEmptyListShowsItsUsersAndLaterTheirNames) {
  TBaseContactList bare(users);
  bare.SetOwnUser(20000);
  bare.SetFileName(dir.filePath(QStringLiteral("merged.dat")));
  ASSERT_TRUE(bare.LoadFromFile());
  TContactTreeView view(&bare);
  const QByteArray copy = WideToAnsi1251(QStringLiteral(
      "DATE=1700000900;VER=2;\r\n[ID=2;]Сотрудники\r\n20001=\r\n30001=\r\n"));
  ASSERT_TRUE(bare.Merge(1700000900, copy, 20000));
  ASSERT_EQ(view.RootNodeCount(), 1);
  const PVirtualNode group = view.GetFirst();
  ASSERT_EQ(static_cast<int>(group->Children.size()), 2);
  EXPECT_EQ(bare.FindUser(30001)->Element(), nullptr);
  users->AddElement(30001, QStringLiteral("Позднов"), 0,
                    QStringLiteral("<lastname>Позднов</lastname>"));
  bare.BindMissingElements();
  ASSERT_NE(bare.FindUser(30001)->Element(), nullptr);
  QStringList names;
  for (const auto &row : group->Children) names << view.Text(row.get(), 0);
  EXPECT_TRUE(names.contains(QStringLiteral("Позднов"))) << names.join(',').toStdString();
  EXPECT_TRUE(names.contains(QStringLiteral("Петров"))) << names.join(',').toStdString();
}
