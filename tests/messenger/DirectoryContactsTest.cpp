/*
 * Tests the adapter that answers a directory window's questions about users out of a real contact
 * list. The first fixture builds catalog, list and adapter, each on top of the one before, and its
 * tests question the adapter directly. The second loads the same list from a temporary profile and
 * puts a catalog viewer over it, so that a change in the list has to show on the window's add
 * button. Members are declared in building order, so destruction takes the adapter down before the
 * list and the list before the catalog.
 */
#include "messenger/UnitDirectoryContacts.h"

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitCatalogViewer.h"
#include "catalogs/UnitFormCatalogue.h"
#include "core/SDK/UnitIniFile.h"
#include "messenger/UnitContactList.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// The adapter over a real contact list: the signed-in user 30000, Петров in a group of
// his own, Сидоров in the outside group, Коваленко known to the list but in no group,
// Ольховская not listed, Скрытов hidden in the directory.
class DirectoryContacts : public ::testing::Test {
 protected:
  void SetUp() override {
    client = std::make_unique<TBaseCatalogClient>();
    users = dynamic_cast<TCatalogUsers *>(client->GetOrCreateCatalog(cidUsers));
    ASSERT_NE(users, nullptr);
    const char *names[] = {"Я", "Петров", "Сидоров", "Коваленко", "Ольховская", "Скрытов"};
    // The index in names is the offset that User() takes: Петров is 30001, Скрытов 30005, and 0 is
    // the signed-in user.
    for (int i = 0; i < 6; ++i) users->AddElement(kOwn + i, QString::fromUtf8(names[i]), 0, {});
    User(5)->SetHidden(true);
    list = std::make_unique<TBaseContactList>(users);
    list->SetOwnUser(kOwn);
    traders = list->AddGroup(QStringLiteral("Трейдеры"), 533000001);
    list->AddUser(kOwn + 1, QString(), traders);
    // The flag decides where a new entry lands: true puts 30002 in the outside group (state 1),
    // false leaves 30003 known but without a group (state 2).
    list->EnsureUser(kOwn + 2, true);
    list->EnsureUser(kOwn + 3, false);
    adapter = std::make_unique<TDirectoryContactsAdapter>(*list);
  }

  TUserElement *User(int n) { return dynamic_cast<TUserElement *>(users->FindByID(kOwn + n)); }
  // Looks through both collections of the list, so a user moved to one but left behind in the
  // other counts as 2.
  int EntriesOf(std::int32_t id) const {
    int count = 0;
    for (const auto *entries : {&list->ListedUsers(), &list->OtherUsers()})
      for (const auto &entry : *entries) count += entry->ID() == id;
    return count;
  }

  static constexpr std::int32_t kOwn = 30000;
  std::unique_ptr<TBaseCatalogClient> client;
  TCatalogUsers *users = nullptr;
  std::unique_ptr<TBaseContactList> list;
  TBaseGroup *traders = nullptr;
  std::unique_ptr<TDirectoryContactsAdapter> adapter;
};

TEST_F(DirectoryContacts, StateAndAddabilityFollowTheList) {
  // Checked on the list itself first, so that the 1 expected for this user below is the list's own
  // state.
  ASSERT_EQ(list->FindUser(kOwn + 2)->GetContactState(), 1);
  // State alone does not decide addability: users 4 and 5 both have state 2, but the hidden one is
  // refused.
  const struct {
    int user;
    int state;
    bool addable;
  } cases[] = {
      {1, 0, false},  // in a group of his own
      {2, 1, true},   // outside the contacts
      {3, 2, true},   // known, in no group
      {4, 2, true},   // not listed at all
      {5, 2, false},  // hidden in the directory
  };
  for (const auto &c : cases) {
    EXPECT_EQ(adapter->ContactState(kOwn + c.user), c.state) << c.user;
    EXPECT_EQ(adapter->CanAddUser(User(c.user)), c.addable) << c.user;
  }
  EXPECT_FALSE(adapter->CanAddUser(nullptr));
  EXPECT_EQ(adapter->ContactState(99999), 2);

  EXPECT_TRUE(adapter->IsOwnUser(kOwn));
  EXPECT_FALSE(adapter->IsOwnUser(kOwn + 1));
  // With the own ID at 0, a bare comparison would find 0 equal to 0 and answer true.
  list->SetOwnUser(0);
  EXPECT_FALSE(adapter->IsOwnUser(0)) << "nobody signed in is nobody's own user";
}

TEST_F(DirectoryContacts, KnownPresenceIsTheListedElementsStatusAndPhoneFlags) {
  User(1)->SetStatus(usAway);
  // Bits 1 and 8 are the contact list's own; only the phone flags are presence.
  User(1)->SetContactFlags(1 | kContactFlagSipVoip | kContactFlagLineBusy | 8);
  const TDirectoryPresence listed = adapter->KnownPresence(kOwn + 1);
  EXPECT_EQ(listed.Status, usAway);
  EXPECT_EQ(listed.Flags, kContactFlagSipVoip | kContactFlagLineBusy);

  // Set in the same catalog as for the listed user, so the zeros below come from his having no
  // entry in the list, not from his having no status.
  User(4)->SetStatus(usOnline);
  const TDirectoryPresence unlisted = adapter->KnownPresence(kOwn + 4);
  EXPECT_EQ(unlisted.Status, 0) << "the list knows nothing of him";
  EXPECT_EQ(unlisted.Flags, 0);
}

TEST_F(DirectoryContacts, StatusTableReadsKeysNamesAndTexts) {
  EXPECT_EQ(adapter->StatusKey(usOnline), QStringLiteral("OnLine"));
  EXPECT_EQ(adapter->StatusKey(usAway), QStringLiteral("AWAY"));
  // Indexes outside the table give an empty string.
  EXPECT_EQ(adapter->StatusKey(-1), QString());
  EXPECT_EQ(adapter->StatusKey(6), QString());
  EXPECT_EQ(adapter->StatusName(usDoNotDisturb), QStringLiteral("Не беспокоить"));
  EXPECT_EQ(adapter->StatusIndexOf(QString()), 0) << "an empty answer says nothing is known";
  // Letter case and the words after the first do not count: "away sipvoip" finds the index whose
  // key is "AWAY".
  EXPECT_EQ(adapter->StatusIndexOf(QStringLiteral("away sipvoip")), usAway);
  EXPECT_EQ(adapter->StatusIndexOf(QStringLiteral("OnLine linebusy")), usOnline);
}

TEST_F(DirectoryContacts, AddingGoesThroughTheGroupChoiceWhenTheProgramWiredIt) {
  QWidget owner;
  TBaseElement *organisation =
      client->GetOrCreateCatalog(cidOrgs)->AddElement(5, QStringLiteral("Элеватор"), 0, {});
  // Counted outside the hook, because the checks inside it prove nothing if it is not called.
  int calls = 0;
  adapter->ChooseGroup = [&](QWidget *from, std::vector<TUserElement *> chosen,
                             TBaseElement *group) {
    ++calls;
    EXPECT_EQ(from, &owner);
    EXPECT_EQ(group, organisation);
    // A failed ASSERT leaves only the lambda, which is enough to keep chosen[0] and chosen[1] from
    // being read out of range.
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0], User(2));
    EXPECT_EQ(chosen[1], User(4));
  };
  adapter->AddUsersToContacts({User(2), User(4)}, organisation, &owner);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(list->FindUser(kOwn + 4), nullptr) << "the dialog decides, not the adapter";

  adapter->AddUsersToContacts({}, organisation, &owner);
  EXPECT_EQ(calls, 1) << "nobody to add opens nothing";
}

TEST_F(DirectoryContacts, WithoutTheGroupChoiceUsersGoToTheDefaultGroupOnce) {
  // One call with each kind of user: grouped, outside, without a group, unlisted, hidden and the
  // own one. ChooseGroup stays unset, which is what sends them to the default group.
  adapter->AddUsersToContacts({User(1), User(2), User(3), User(4), User(5), User(0)}, nullptr,
                              nullptr);
  TBaseGroup *defaultGroup = list->FindGroup(kDefaultGroupID);
  ASSERT_NE(defaultGroup, nullptr);
  EXPECT_EQ(list->FindUser(kOwn + 1)->Group(), traders) << "already in a group of his own";
  // 2 and 3 had entries before the call and 4 had none; all three must end with exactly one.
  for (int n : {2, 3, 4}) {
    EXPECT_EQ(list->FindUser(kOwn + n)->Group(), defaultGroup) << n;
    EXPECT_EQ(EntriesOf(kOwn + n), 1) << n << ": an entry the list had is moved, not doubled";
  }
  EXPECT_EQ(list->FindUser(kOwn + 5), nullptr) << "hidden users are not added";
  // The own entry is held apart from the two collections, so both places are checked.
  EXPECT_EQ(list->OwnEntry().Group(), nullptr) << "the user is never his own contact";
  EXPECT_EQ(EntriesOf(kOwn), 0);
}

// The same list loaded, as after signing in (only a loaded list tells of its changes), and
// the directory window over it through the adapter.
class DirectoryWindowOverTheList : public DirectoryContacts {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Set before the base fixture builds its objects, so that settings are kept in the temporary
    // directory from the start.
    SetSettingsFilePath(dir.filePath(QStringLiteral("profile.ini")));
    DirectoryContacts::SetUp();
    list->SetFileName(dir.filePath(QStringLiteral("profile.dat")));
    // Nothing here has written profile.dat, yet loading must succeed and leave the group behind
    // traders usable, as the tests go on adding users to it.
    ASSERT_TRUE(list->LoadFromFile());
    client->SetCurrentUserID(kOwn);
    container.SetCatalogClient(client.get());
    TCatalogViewerServices services;
    services.Catalogs = client.get();
    services.Container = &container;
    viewer = std::make_unique<TCatalogViewer>(services);
    contactsUp.emplace(*viewer, *adapter);
  }
  // The install refers to both viewer and adapter, so it ends first; the viewer then goes while
  // the catalog and container it points to still exist.
  void TearDown() override {
    contactsUp.reset();
    viewer.reset();
  }

  TFormCatalogue *Form() { return viewer->Form(); }
  // Needs a form, so ShowElement comes first. EXPECT_NE does not stop the test, hence the null
  // check on item before it is used.
  bool AddOffered() {
    QAction *item = Form()->PMenuCat()->findChild<QAction *>(QStringLiteral("MIAddContact"));
    EXPECT_NE(item, nullptr);
    EXPECT_EQ(item && item->isEnabled(), Form()->BAdd()->isEnabled()) << "the menu item and its Insert key";
    return Form()->BAdd()->isEnabled();
  }

  QTemporaryDir dir;
  TBaseCatContainer container;
  std::unique_ptr<TCatalogViewer> viewer;
  std::optional<TDirectoryContactsInstall> contactsUp;
};

TEST_F(DirectoryWindowOverTheList, AddButtonFollowsTheListWhileTheUserStaysSelected) {
  // The only selection in this test: whatever the button does after it must come from changes in
  // the list.
  viewer->ShowElement(kOwn + 4);
  ASSERT_NE(Form(), nullptr);
  ASSERT_EQ(Form()->CurrentElement(), User(4));
  EXPECT_TRUE(AddOffered());

  // Added by the window itself (no group choice wired: the default group).
  QTest::mouseClick(Form()->BAdd(), Qt::LeftButton);
  ASSERT_EQ(adapter->ContactState(kOwn + 4), 0);
  EXPECT_FALSE(AddOffered()) << "he is in the contacts now";

  list->RemoveUser(kOwn + 4);
  EXPECT_TRUE(AddOffered()) << "removed, he may be added again";

  // Added elsewhere, as the group choice does, straight into one of the user's groups.
  list->AddUser(kOwn + 4, QString(), traders);
  EXPECT_FALSE(AddOffered());
  // Moves the entry without removing it: the state goes from 0 to 1, which can be added again.
  list->FindUser(kOwn + 4)->SetGroup(list->OutsideGroup());
  EXPECT_TRUE(AddOffered()) << "the outside group is not the contacts";
}

TEST_F(DirectoryWindowOverTheList, ChangesAreToldOnceAndNeverToAViewerOrAdapterThatIsGone) {
  // Same order as in TearDown, which later finds both empty and does nothing more.
  contactsUp.reset();
  viewer.reset();
  list->AddUser(kOwn + 4, QString(), traders);  // the gone viewer's hook would run here

  int changes = 0;
  adapter->OnChange = [&](TDirectoryContacts *sender) {
    EXPECT_EQ(sender, adapter.get());
    EXPECT_EQ(adapter->ContactState(kOwn + 3), 0) << "told once the list holds the change";
    ++changes;
  };
  // Two changes inside one update make a single call, and it comes late enough for 30003 to have
  // state 0 already.
  list->BeginUpdate();
  list->RemoveUser(kOwn + 4);
  list->AddUser(kOwn + 3, QString(), traders);
  list->EndUpdate();
  EXPECT_EQ(changes, 1);

  adapter.reset();
  list->RemoveUser(kOwn + 3);  // and the gone adapter's here
  // Removal leaves the entry in the list without a group, so FindUser still returns it.
  EXPECT_EQ(list->FindUser(kOwn + 3)->GetContactState(), 2);
}

}  // namespace
