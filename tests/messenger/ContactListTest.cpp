/*
 * Checks a contact list that lives in a Windows-1251 text file and is merged with a copy kept on a
 * server. A typical test writes bytes to a temporary file, loads them into a list, merges a copy
 * or edits the list, and then compares the list's text, the file on disk and the number of
 * uploads. The fixture supplies the user catalog and counts uploads through the list's change
 * callback, so "sent to the server" means here that the callback ran. Lists made by the fixture
 * share one file path and one counter, which lets a second list reread what the first one stored.
 */
#include "messenger/UnitContactList.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogUsers.h"
#include "core/base/Exception.h"
#include "core/base/UnitOvantSystem.h"
#include "core/base/UnitStrUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

// A file that cannot be opened gives an empty array, the same result as an empty file, so a wrong
// path shows up only in the comparison that follows.
QByteArray ReadBytes(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Fixture(const char *name) {
  return ReadBytes(QStringLiteral(OVANT_TEST_DATA_DIR "/") + QLatin1String(name));
}

// A text in the list's format from readable source lines.
QByteArray Text(const QString &lines) {
  QString text = lines;
  // The source lines must use a bare \n: a \r\n already present would become \r\r\n.
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return WideToAnsi1251(text);
}

// Users belong to the group header above them: 20005 to group 1, 20001 and 20002 to group 2, 20003
// to 533000001. The items inside a header stand in the order the list writes them, because tests
// compare this text with Body() character by character.
const QString kLocalBody = QStringLiteral(
    "[ID=1;FCLR=clGray;]Вне Контактов\n"
    "20005=\n"
    "[ID=2;]Сотрудники\n"
    "20001=Петя с элеватора\n"
    "20002=\n"
    "[ID=533000001;FCLR=clRed;BGCLR=$00CCEEFF;CBGCLR=$00E0FFFF;FSTL=bi;ICON=3;]Трейдеры Ростова\n"
    "20003=Ковалёв — опт\n"
    "[ID=533000002;FSTL=;]Пустая группа\n");

// Differs from kLocalBody in ways a merge must show: 20005, 20002 and group 533000002 are absent,
// 20004 is new, 20003 has a shorter name, styles differ and the groups come in another order.
const QString kCopyBody = QStringLiteral(
    "[ID=1;]Вне Контактов\n"
    "[ID=533000001;FSTL=u;]Трейдеры Ростова\n"
    "20003=Ковалёв\n"
    "20004=Оля (бухгалтерия)\n"
    "[ID=2;BGCLR=clYellow;]Сотрудники\n"
    "20001=Петя с элеватора\n");

// The line must be given up to its end. "20002=" matches only because that user has no name after
// the equals sign; otherwise nothing is removed and the text comes back unchanged.
QString Without(QString text, const QString &line) {
  return text.remove(line + QLatin1Char('\n'));
}

// Holds the catalog, the list under test and the upload log. Tests may replace the list through
// NewList(), but the catalog stays the same for the whole test, so contact names set on its
// elements can outlive a list.
class ContactList : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    client = std::make_unique<TBaseCatalogClient>();
    users = dynamic_cast<TCatalogUsers *>(client->GetOrCreateCatalog(cidUsers));
    ASSERT_NE(users, nullptr);
    const char *names[] = {"Я", "Петров", "Сидоров", "Коваленко", "Ольховская", "Незнакомов"};
    // Gives ids 20000 to 20005 in the order of the names: 20000 is the list's owner and 20005 the
    // stranger used as the outside member.
    for (int i = 0; i < 6; ++i)
      users->AddElement(20000 + i, QString::fromUtf8(names[i]), 0,
                        QStringLiteral("<lastname>%1</lastname>").arg(QString::fromUtf8(names[i])));
    list = NewList();
  }

  // The callback belongs to the fixture, so a list made only for rereading would also raise the
  // upload count if it reported a change.
  std::unique_ptr<TBaseContactList> NewList() {
    auto result = std::make_unique<TBaseContactList>(users);
    result->SetOwnUser(20000);
    result->SetFileName(FilePath());
    result->OnChange = [this](TBaseContactList *sender) {
      ++uploads;
      // The note is taken while the callback runs, so it is the reason that belonged to this very
      // upload.
      uploadNotes << sender->MergeNote();
    };
    return result;
  }

  QString FilePath() const { return dir.filePath(QStringLiteral("profile.dat")); }

  void WriteFile(const QByteArray &bytes) {
    QFile file(FilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // Returns void because ASSERT_TRUE needs that in a helper. The file is written first, since the
  // list reads from its own path and not from the bytes.
  void Load(const QByteArray &bytes) {
    WriteFile(bytes);
    ASSERT_TRUE(list->LoadFromFile()) << list->LastError().toStdString();
  }

  // The list as its server copy, after the first line.
  QString Body() const {
    QString text = AnsiToWide1251(list->GetText(true));
    // Cuts the line with the dates and version, which tests check separately. Without any line
    // break indexOf gives -1, so zero characters are removed and the whole text stays.
    text.remove(0, text.indexOf(QLatin1Char('\n')) + 1);
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  }

  // Members are destroyed in reverse order: the list goes before the client whose catalog it was
  // given, and the directory goes last.
  QTemporaryDir dir;
  std::unique_ptr<TBaseCatalogClient> client;
  TCatalogUsers *users = nullptr;
  std::unique_ptr<TBaseContactList> list;
  int uploads = 0;
  QStringList uploadNotes;
};

TEST_F(ContactList, FileRoundTripsHandWrittenFixture) {
  const QByteArray fixture = Fixture("profile.dat");
  Load(fixture);
  EXPECT_EQ(list->DATE(), 1700000500u);
  EXPECT_EQ(list->RCV(), 1700000400u);
  EXPECT_EQ(list->SavedVersion(), 2u);

  const TBaseGroup *traders = list->FindGroup(533000001);
  ASSERT_NE(traders, nullptr);
  EXPECT_EQ(traders->Name(), QStringLiteral("Трейдеры Ростова"));
  EXPECT_EQ(traders->Style(), (TGroupStyle{clRed, 0x00CCEEFF, fsBold | fsItalic, 0x00E0FFFF}));
  EXPECT_EQ(traders->ExtraStyle(), QStringLiteral("ICON=3"));
  // Font style 0 is an explicit choice written as "FSTL=;" and differs from the default of a
  // header that has no FSTL item.
  EXPECT_EQ(list->FindGroup(533000002)->Style().FontStyle, 0);
  EXPECT_EQ(list->FindGroup(kOutsideGroupID)->Style().FontColor, clGray);

  const TBaseUser *kovalev = list->FindUser(20003);
  ASSERT_NE(kovalev, nullptr);
  EXPECT_EQ(kovalev->Group(), traders);
  EXPECT_EQ(kovalev->Element()->ContactName(), QStringLiteral("Ковалёв — опт"));
  EXPECT_EQ(list->FindUser(20005)->GetContactState(), 1);
  EXPECT_EQ(list->FindUser(20002)->Name(), QString());
  EXPECT_EQ(list->ListedUsers().size(), 4u);

  // Reading is no change: nothing goes to the server for it.
  EXPECT_EQ(uploads, 0);
  // Saving straight after loading must give the same bytes, so item order, unknown items such as
  // ICON and line ends all have to survive.
  list->SaveToFile();
  EXPECT_EQ(ReadBytes(FilePath()), fixture);
}

TEST_F(ContactList, ServerCopyRoundTripsWithByteOrderMark) {
  ASSERT_TRUE(list->LoadFromFile());  // no file yet: an empty list
  ASSERT_TRUE(list->Merge(1700000900, Fixture("server_copy.txt"), 20000));
  EXPECT_EQ(Body(), kCopyBody);
  // The server form carries no RCV item. DATE stays 0 because taking over a copy moves RCV, not
  // the date of the user's own changes.
  EXPECT_EQ(AnsiToWide1251(list->GetText(true)).section(QStringLiteral("\r\n"), 0, 0),
            QStringLiteral("DATE=0;VER=2;"));
  EXPECT_EQ(list->RCV(), 1700000900u);
  // A copy in the current format is kept, not sent back.
  EXPECT_EQ(uploads, 0);
  auto reread = NewList();
  ASSERT_TRUE(reread->LoadFromFile());
  EXPECT_EQ(reread->GetText(true), list->GetText(true));
  EXPECT_EQ(reread->FindUser(20004)->Element()->ContactName(),
            QStringLiteral("Оля (бухгалтерия)"));
}

// The outcome depends on the local DATE and RCV, the date passed to Merge, and the format
// versions. With DATE=500 and RCV=400 there are unsent changes: a copy dated 450 loses because 500
// > 450, one dated 900 wins. With both at 400, a copy dated 300 is still refused as older.
TEST_F(ContactList, MergeRule) {
  // DATE=1 inside the copy shows that Merge goes by its date argument: judged by this line, a copy
  // could never beat a local date of 400.
  const QString copyFirst = QStringLiteral("DATE=1;VER=2;\n");
  // Expected text after a copy is applied: the outside group takes the copy's header, without the
  // local FCLR, but keeps its local member 20005. section() then adds the copy from its second
  // line on.
  const QString applied = QStringLiteral("[ID=1;]Вне Контактов\n20005=\n") +
                          kCopyBody.section(QLatin1Char('\n'), 1);
  struct TCase {
    const char *name;
    // VER here is the format the local file was saved in. It decides what happens with an
    // old-format copy: saved as 2, the local list is kept and uploaded; saved as 1, the copy is
    // applied and then uploaded in the current format.
    QString localFirst, localBody;
    QString copy;
    std::uint32_t date;
    QString expectBody;
    QString expectNote;  // empty: nothing uploaded
  } cases[] = {
      {"server newer", "DATE=400;RCV=400;VER=2;", kLocalBody, copyFirst + kCopyBody, 900, applied,
       {}},
      {"local newer", "DATE=500;RCV=400;VER=2;", kLocalBody, copyFirst + kCopyBody, 400,
       kLocalBody, "были offline изменения 500 > 400 "},
      {"both changed, server later", "DATE=500;RCV=400;VER=2;", kLocalBody,
       copyFirst + kCopyBody, 900, applied, {}},
      {"both changed, local later", "DATE=500;RCV=400;VER=2;", kLocalBody, copyFirst + kCopyBody,
       450, kLocalBody, "были offline изменения 500 > 450 "},
      {"older than the copy applied", "DATE=400;RCV=400;VER=2;", kLocalBody,
       copyFirst + kCopyBody, 300, kLocalBody, "дата 400 > 300 "},
      {"user removed on the server", "DATE=400;RCV=400;VER=2;", kLocalBody,
       copyFirst + Without(kLocalBody, "20002="), 900, Without(kLocalBody, "20002="), {}},
      {"user removed here", "DATE=500;RCV=400;VER=2;", Without(kLocalBody, "20002="),
       copyFirst + kLocalBody, 450, Without(kLocalBody, "20002="),
       "были offline изменения 500 > 450 "},
      {"newer format on the server", "DATE=400;RCV=400;VER=2;", kLocalBody,
       "DATE=1;VER=3;\n" + kCopyBody, 900, kLocalBody, {}},
      {"newer format, local newer", "DATE=500;RCV=400;VER=2;", kLocalBody,
       "DATE=1;VER=3;\n" + kCopyBody, 450, kLocalBody, {}},
      {"old format, local saved in the new one", "DATE=400;RCV=400;VER=2;", kLocalBody,
       "DATE=1;\n" + kCopyBody, 900, kLocalBody, "версия на сервере старая 0 < 2 saved 2"},
      {"old format over an old file", "DATE=400;RCV=400;VER=1;", kLocalBody,
       "DATE=1;VER=1;\n" + kCopyBody, 900, applied, "версия на сервере старая 1 < 2 saved 1"},
      {"empty copy", "DATE=400;RCV=400;VER=2;", kLocalBody, "", 900, kLocalBody,
       "на сервере пустой"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A new list for each case, since a copy in a newer format stops later uploads from the list
    // that met it.
    list = NewList();
    uploads = 0;
    uploadNotes.clear();
    Load(Text(c.localFirst + QLatin1Char('\n') + c.localBody));
    ASSERT_TRUE(list->Merge(c.date, Text(c.copy), 20000));
    EXPECT_EQ(Body(), c.expectBody);
    EXPECT_EQ(uploads, c.expectNote.isEmpty() ? 0 : 1);
    // value(0) gives an empty string when nothing was uploaded, so cases without a note pass the
    // same comparison.
    EXPECT_EQ(uploadNotes.value(0), c.expectNote);
    // The file always holds what the list holds.
    auto reread = NewList();
    ASSERT_TRUE(reread->LoadFromFile());
    EXPECT_EQ(reread->GetText(true), list->GetText(true));
  }
}

TEST_F(ContactList, AppliedCopyKeepsOutsideMembersAndUnchangedNames) {
  Load(Text("DATE=400;RCV=400;VER=2;\n" + kLocalBody));
  ASSERT_TRUE(list->Merge(900, Text("DATE=1;VER=2;\n" + kCopyBody), 20000));
  // Not listed in the copy, but he wrote to the user: stays outside.
  EXPECT_EQ(list->FindUser(20005)->GetContactState(), 1);
  // In a group the copy does not know: out of the list, still known.
  EXPECT_EQ(list->FindUser(20002)->GetContactState(), 2);
  // A group the copy does not contain is dropped, so pointers to groups must not be kept across a
  // merge that applies a copy.
  EXPECT_EQ(list->FindGroup(533000002), nullptr);
  EXPECT_EQ(list->FindUser(20001)->Element()->ContactName(), QStringLiteral("Петя с элеватора"));
  EXPECT_EQ(list->FindUser(20003)->Element()->ContactName(), QStringLiteral("Ковалёв"));
  // The rule behind both loops: a user is listed exactly when he has a group, and the outside
  // group counts as one.
  for (const auto &user : list->ListedUsers()) EXPECT_NE(user->Group(), nullptr);
  for (const auto &user : list->OtherUsers()) EXPECT_EQ(user->Group(), nullptr);
}

// The owner, 0 and 101 are accepted as senders, another user is not. Own id 10000 is refused even
// when the sender is the same id, so matching ids alone are not enough.
TEST_F(ContactList, MergeTakesCopiesOnlyFromTheUserOrTheService) {
  struct TCase {
    std::int32_t own, sender;
    bool accepted;
  } cases[] = {
      {20000, 20000, true}, {20000, 0, true},         {20000, 101, true},
      {20000, 20001, false}, {10000, 10000, false}, {0, 20001, false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "own " << c.own << " sender " << c.sender);
    list = NewList();
    list->SetOwnUser(c.own);
    Load(Text("DATE=400;RCV=400;VER=2;\n" + kLocalBody));
    EXPECT_EQ(list->Merge(900, Text("DATE=1;VER=2;\n" + kCopyBody), c.sender), c.accepted);
    // The copy's text differs from the local one, so an unchanged body means the copy was not
    // applied. RCV must then stay at 400 as well.
    EXPECT_EQ(Body() == kLocalBody, !c.accepted);
    EXPECT_EQ(list->RCV(), c.accepted ? 900u : 400u);
  }
}

// Covers two situations: a list already in memory survives a failed reload, and a new list that
// never loaded must not overwrite the damaged file with its nearly empty content.
TEST_F(ContactList, FileCutInHalfIsRefusedAndTheListKept) {
  const QByteArray fixture = Fixture("profile.dat");
  Load(fixture);
  const QByteArray cut = fixture.left(fixture.size() / 2);
  WriteFile(cut);
  EXPECT_FALSE(list->LoadFromFile());
  EXPECT_TRUE(list->LastError().contains(QStringLiteral("повреждён")));
  EXPECT_EQ(AnsiToWide1251(list->GetText(false)), AnsiToWide1251(fixture));

  // A fresh start on the damaged file: nothing is stored over it until a full list
  // comes from the server.
  list = NewList();
  EXPECT_FALSE(list->LoadFromFile());
  EXPECT_FALSE(list->Loaded());
  list->AddGroup(QStringLiteral("Новая"), 0);
  EXPECT_EQ(ReadBytes(FilePath()), cut);
  EXPECT_EQ(uploads, 0);
}

TEST_F(ContactList, FailedWriteIsReportedAndLeavesNoPartialFile) {
  Load(Fixture("profile.dat"));
  WriteFile("x");  // a plain file where the folder would have to be
  // The path is changed only after a successful load, because a list whose load failed stores
  // nothing and AddGroup would never reach the write.
  list->SetFileName(FilePath() + QStringLiteral("/profile.dat"));
  EXPECT_THROW(list->AddGroup(QStringLiteral("Новая"), 0), Exception);
  EXPECT_EQ(ReadBytes(FilePath()), QByteArray("x"));
}

TEST_F(ContactList, ChangeIsStoredDatedAndUploaded) {
  Load(Fixture("profile.dat"));
  // Taken before the change, so the comparison also holds when the clock moves to the next second
  // in between.
  const std::int64_t before = GetUtcUnixTime();
  TBaseGroup *group = list->AddGroup(QStringLiteral("Элеваторы"), 0);
  EXPECT_GE(std::int64_t(list->DATE()), before);
  EXPECT_EQ(uploads, 1);
  EXPECT_TRUE(AnsiToWide1251(ReadBytes(FilePath()))
                  .contains(QStringLiteral("[ID=%1;]Элеваторы\r\n").arg(group->ID())));

  // After a copy in a newer format the list is still kept here but never sent.
  list->Merge(list->DATE() + 10, Text("DATE=1;VER=3;\n" + kCopyBody), 20000);
  // The group pointer is still good here because the newer-format copy was not applied; an applied
  // copy without this group would have removed it.
  list->AddUser(20004, QString(), group);
  EXPECT_EQ(uploads, 1);
  EXPECT_TRUE(AnsiToWide1251(ReadBytes(FilePath())).contains(QStringLiteral("\r\n20004=\r\n")));
}

// Putting someone into the outside group is stored in the file but leaves DATE alone, so it does
// not count as a user's change when Merge compares dates. Asking again returns the same entry.
TEST_F(ContactList, EnsureUserStoresWithoutDatingOrUploading) {
  Load(Fixture("profile.dat"));
  TBaseUser *user = list->EnsureUser(20004, true);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->GetContactState(), 1);
  EXPECT_EQ(list->DATE(), 1700000500u);
  EXPECT_EQ(uploads, 0);
  EXPECT_TRUE(AnsiToWide1251(ReadBytes(FilePath())).contains(QStringLiteral("20005=\r\n20004=")));
  EXPECT_EQ(list->EnsureUser(20004, true), user);

  // The hidden system user is known to the list but never put into it.
  TBaseUser *system = list->EnsureUser(TCatalogUsers::kSystemUserID, true);
  EXPECT_EQ(system->GetContactState(), 2);
  // The owner is found through the same lookup, but his entry is the list's own one.
  EXPECT_EQ(list->FindUser(20000), &list->OwnEntry());
}

TEST_F(ContactList, NameRules) {
  Load(Fixture("profile.dat"));
  TBaseGroup *traders = list->FindGroup(533000001);
  // Sixty Cyrillic letters take 120 bytes in UTF-8, so accepting them shows that the limit counts
  // characters. One more character is refused.
  const QString sixty(60, QChar(u'ж'));
  struct TCase {
    QString name;
    bool accepted;
  } cases[] = {
      {QStringLiteral("Сотрудники"), false}, {QString(), false}, {QStringLiteral("   "), false},
      {sixty + QLatin1Char('x'), false},     {sixty, true},      {QStringLiteral(" Опт "), true},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // Read anew in each pass, because accepted names stay in place for the following cases.
    const QString old = traders->Name();
    EXPECT_EQ(traders->SetName(c.name), c.accepted);
    EXPECT_EQ(traders->Name(), c.accepted ? c.name.trimmed() : old);
  }
  EXPECT_FALSE(list->OutsideGroup()->SetName(QStringLiteral("Прочие")));

  // A renamed default group becomes the user's own; the next user without a group gets
  // a new default group.
  TBaseGroup *staff = list->FindGroup(kDefaultGroupID);
  // The rename gives the same group object a new id, which frees both the default id and the
  // default name for the group that AddUser creates below.
  ASSERT_TRUE(staff->SetName(QStringLiteral("Зерно")));
  EXPECT_NE(staff->ID(), kDefaultGroupID);
  TBaseUser *user = list->AddUser(20004, QString(), nullptr);
  EXPECT_EQ(user->Group()->ID(), kDefaultGroupID);
  EXPECT_EQ(user->Group()->Name(), QStringLiteral("Сотрудники"));

  // An empty name removes the user's own; one equal to his caption is not kept.
  TBaseUser *petrov = list->FindUser(20001);
  EXPECT_TRUE(petrov->SetName(QString()));
  EXPECT_TRUE(petrov->Element()->ContactName().isEmpty());
  EXPECT_FALSE(petrov->SetName(petrov->GetCaption()));
  EXPECT_TRUE(petrov->Name().isEmpty());
}

TEST_F(ContactList, DeletingGroupsAndClearingKeepTheOutsideGroup) {
  Load(Fixture("profile.dat"));
  // Deleting the outside group only empties it: its member drops to state 2, known but not listed,
  // and the group itself remains.
  list->DeleteGroup(list->OutsideGroup());
  ASSERT_NE(list->OutsideGroup(), nullptr);
  EXPECT_TRUE(list->OutsideGroup()->Members().empty());
  EXPECT_EQ(list->FindUser(20005)->GetContactState(), 2);
  list->DeleteGroup(list->FindGroup(533000001));
  EXPECT_EQ(list->FindGroup(533000001), nullptr);
  EXPECT_EQ(list->FindUser(20003)->GetContactState(), 2);
  EXPECT_TRUE(list->FindUser(20003)->Element()->ContactName().isEmpty());
  // Four users were listed; 20005 and 20003 left with their groups, so two remain. Each deletion
  // caused one upload.
  EXPECT_EQ(list->ListedUsers().size(), 2u);
  EXPECT_EQ(uploads, 2);

  // Goes further than deleting groups: users are forgotten altogether, so FindUser gives null
  // instead of an entry in state 2, and the list counts as not loaded.
  list->Clear();
  EXPECT_FALSE(list->Loaded());
  EXPECT_EQ(list->DATE(), 0u);
  EXPECT_EQ(list->Groups().size(), 1u);
  EXPECT_EQ(list->OutsideGroup()->Name(), QStringLiteral("Вне Контактов"));
  EXPECT_EQ(list->FindUser(20001), nullptr);
}

TEST(GroupStyle, WrittenItemsAndReadBack) {
  struct TCase {
    // The values run font colour, background, font style, contact background, while the text puts
    // CBGCLR before FSTL. Items equal to their default are left out, and colours with a name are
    // written by it.
    TGroupStyle style;
    const char *text;
  } cases[] = {
      {{}, ""},
      {{0, clNone, 0, clNone}, "FSTL=;"},
      {{0, clNone, fsBold | fsItalic | fsUnderline | fsStrikeOut, clNone}, "FSTL=buis;"},
      {{clNavy, 0x00123456, fsUnderline, clInfoBk},
       "FCLR=clNavy;BGCLR=$00123456;CBGCLR=clInfoBk;FSTL=u;"},
  };
  TBaseGroup group(nullptr, 5, QStringLiteral("г"));
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.text);
    group.SetStyle(c.style.FontColor, c.style.Background, c.style.FontStyle,
                   c.style.ContactBackground);
    EXPECT_EQ(group.GetStyleText(), QLatin1String(c.text));
    TBaseGroup reread(nullptr, 5, QStringLiteral("г"));
    // ParseStyle gets the header without its closing bracket and passes over the ID item. A new
    // group is used so that values left out of the text must come from the defaults.
    reread.ParseStyle(QStringLiteral("[ID=5;") + QLatin1String(c.text));
    EXPECT_EQ(reread.Style(), c.style);
  }
  // A colour that does not convert keeps its default; unknown items are kept in order.
  group.ParseStyle(QStringLiteral("[ID=5; FCLR=никакой ;X=1;;Y"));
  // The group still had clNavy and the other values from the last case, so this shows that
  // ParseStyle starts from the defaults. The empty item between two semicolons vanishes, and Y
  // without a value is written back as "Y=".
  EXPECT_EQ(group.Style(), TGroupStyle{});
  EXPECT_EQ(group.GetStyleText(), QStringLiteral("X=1;Y=;"));
}

// An id is the seconds since the epoch below plus the random part: 5000 + 77 = 5077. A clock
// before the epoch gives 1001, and a time beyond the positive 32-bit range wraps, so 0x7FFFFFFF +
// 20000 gives 20000.
TEST_F(ContactList, NewGroupIdsFollowTheClockAndDifferBetweenInstallations) {
  constexpr std::int64_t epoch = 1257022800;
  EXPECT_EQ(list->NewGroupIdAt(epoch + 5000, 0), 5000);
  EXPECT_EQ(list->NewGroupIdAt(epoch + 5000, 77), 5077);
  EXPECT_EQ(list->NewGroupIdAt(300, 0), 1001);
  EXPECT_EQ(list->NewGroupIdAt(epoch + 0x7FFFFFFFLL + 20000, 0), 20000);
  list->AddGroup(QStringLiteral("а"), 5000);
  // Id 5000 is now taken by the group just added, so the next free number is given.
  EXPECT_EQ(list->NewGroupIdAt(epoch + 5000, 0), 5001);

  // Two installations asking in the same second: the random part sets them apart.
  std::set<std::int32_t> ids;
  for (int i = 0; i < 8; ++i) ids.insert(NewList()->NewGroupId());
  // Only two different values are required, since random parts may coincide by chance.
  EXPECT_GT(ids.size(), 1u);
}

}  // namespace
