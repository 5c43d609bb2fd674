/*
 * Checks how user elements turn catalog content, presence text and live messages into captions,
 * hints, picture marks and change notices. The Presence tests call the parsing functions directly;
 * the others work on a users catalog, filled either by AddElement or by change records passed to
 * Receive, which can also link a user to an organisation. A listener gathers the notices, and
 * tests compare the tally after a call with what they expect. New content replaces the old as a
 * whole, while the live message and the attention mark outlast it.
 */
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitElementList.h"
#include "core/UnitOvantHandler.h"
#include "tests/catalogs/CatalogStoreFixture.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Records notices so that tests can count them. stateEvents keeps both parameters of a state
// change because the second tells one user's notice from a batch; elementEvents is a bare count,
// limited to the users catalog.
class UsersCatalog : public CatalogStoreFixture {
 protected:
  void SetUp() override {
    CatalogStoreFixture::SetUp();
    // Set after the base SetUp, so notices sent while the store is being prepared are not
    // recorded.
    listener.OnEvent = [this](QObject *, TMessage &message) {
      if (message.Msg == evElementStateChanged)
        stateEvents.emplace_back(message.WParam, message.LParam);
      if (message.Msg == evCatalogElementsChanged && message.WParam == cidUsers) ++elementEvents;
    };
  }

  // Both tallies are reset after the element is added, so a test sees only what its later calls
  // cause. The reset is not per user: a second call also wipes what the first user caused. The
  // result is null if the catalog holds some other element type.
  TUserElement *User(std::int32_t id, const QString &name, const QString &content) {
    auto *user = dynamic_cast<TUserElement *>(Users().AddElement(id, name, 0, content));
    stateEvents.clear();
    elementEvents = 0;
    return user;
  }

  TOvantEvents listener;
  std::vector<std::pair<std::intptr_t, std::intptr_t>> stateEvents;
  int elementEvents = 0;
};

// The words are matched without regard to case, the status comes first in these samples, and empty
// text means offline without flags.
TEST(Presence, TextGivesStatusAndFlags) {
  struct TCase {
    const char *text;
    int status;
    std::uint8_t flags;
  } cases[] = {
      {"", usOffline, 0},
      {"Away sipvoip", usAway, kContactFlagSipVoip},
      {"NA", usNotAvailable, 0},
      {"dnd linebusy SIPVOIP", usDoNotDisturb, kContactFlagSipVoip | kContactFlagLineBusy},
      {"OnLine", usOnline, 0},
  };
  for (const TCase &c : cases) {
    // Starts with every bit set, so a parser that only added flags, or left them alone when there
    // are none, would fail the rows that expect 0.
    std::uint8_t flags = 0xFF;
    EXPECT_EQ(ParsePresenceText(QLatin1String(c.text), flags), c.status) << c.text;
    EXPECT_EQ(flags, c.flags) << c.text;
  }
}

TEST(Presence, LiveMessageRecords) {
  std::int64_t time = 0;
  QString text;
  EXPECT_TRUE(ParseLiveMessage(
      QStringLiteral("<dategmt>1700000000</dategmt><livemsg>На элеваторе</livemsg>"), time, text));
  EXPECT_EQ(time, 1700000000);
  EXPECT_EQ(text, QStringLiteral("На элеваторе"));
  // text still holds the message parsed above, so the check after this one proves that a record
  // without a date also clears the output.
  EXPECT_FALSE(ParseLiveMessage(QStringLiteral("<livemsg>без даты</livemsg>"), time, text));
  EXPECT_TRUE(text.isEmpty());
  QString formatted;
  // A zero time gives an empty result even though there is a message text.
  FormatLiveMessage(0, QStringLiteral("x"), QStringLiteral(" - "), formatted);
  EXPECT_TRUE(formatted.isEmpty());
  // Only the end is compared, since the part before the separator depends on the clock.
  FormatLiveMessage(QDateTime::currentSecsSinceEpoch(), QStringLiteral("x"), QStringLiteral(" - "),
                    formatted);
  EXPECT_TRUE(formatted.endsWith(QLatin1String(" - x")));
}

// The system user is found although the test adds nothing. Demo mode holds with no current user
// set and with 10000, and ends with 20001.
TEST_F(UsersCatalog, SystemUserAndDemoMode) {
  const TBaseElement *system = Users().FindByID(TCatalogUsers::kSystemUserID);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->Name(), QStringLiteral("Система"));
  EXPECT_TRUE(system->IsHidden());
  EXPECT_TRUE(Users().IsDemoMode());
  client->SetCurrentUserID(10000);
  EXPECT_TRUE(Users().IsDemoMode());
  client->SetCurrentUserID(20001);
  EXPECT_FALSE(Users().IsDemoMode());
  EXPECT_EQ(Users().GetCurrentUser(), Users().FindByID(20001));
  // GetUser answers for an id that was never added with an element whose name is built from that
  // id.
  EXPECT_EQ(Users().GetUser(20002)->Name(), QStringLiteral("Неизвестный 20002"));
}

// Without separate name fields the full name is split into surname, first name and patronymic, and
// the double blank after the surname yields no empty part. A fire date that is no number reads as
// 0.
TEST_F(UsersCatalog, ContentFieldsAndTheNameSplit) {
  TUserElement *user = User(
      20001, QStringLiteral("Иванов"),
      QStringLiteral("<name>Иванов  Пётр Сергеевич</name><user_position>Трейдер</user_position>"
                     "<user_email>pi@grain.test</user_email><fire_date>x</fire_date>"
                     "<defaultphone>cellular</defaultphone><cellular>8916</cellular>"));
  EXPECT_EQ(user->LastName(), QStringLiteral("Иванов"));
  EXPECT_EQ(user->FirstName(), QStringLiteral("Пётр"));
  EXPECT_EQ(user->Patronymic(), QStringLiteral("Сергеевич"));
  EXPECT_EQ(user->Alias(), QStringLiteral("Иванов")) << "no alias: the element name";
  EXPECT_EQ(user->Position(), QStringLiteral("Трейдер"));
  EXPECT_EQ(user->FireDate(), 0);
  EXPECT_EQ(user->DefaultPhoneKind(), 3);
  QString email;
  GetElementEmail(user, email);
  EXPECT_EQ(email, QStringLiteral("pi@grain.test"));

  // The new content has no cellular field, so the number given before is gone and the phone kind
  // falls from 3 to 1.
  user->UpdateNameContent(QStringLiteral("Иванов"),
                          QStringLiteral("<defaultphone>cellular</defaultphone>"));
  EXPECT_EQ(user->DefaultPhoneKind(), 1) << "a default key without a value keeps the default";
  // Here the named key does have a value, yet the result is 0, not the 1 of the case above: an
  // unknown key and a missing number are told apart.
  user->UpdateNameContent(QStringLiteral("Иванов"),
                          QStringLiteral("<defaultphone>dacha</defaultphone><dacha>1</dacha>"));
  EXPECT_EQ(user->DefaultPhoneKind(), 0) << "a key of no phone kind";

  // A user reads the keys every element has in the same walk as its own.
  user->UpdateNameContent(
      QStringLiteral("Иванов"),
      QStringLiteral("<lastname>Петров</lastname><el_priority> 4</el_priority><hide>1</hide>"
                     "<el_style>catFontColor:clRed;</el_style>"));
  EXPECT_EQ(user->LastName(), QStringLiteral("Петров"));
  // The blank before the digit in the content does not matter: " 4" reads as 4.
  EXPECT_EQ(user->Priority(), 4);
  EXPECT_TRUE(user->IsHidden());
  ASSERT_NE(user->GetStyle(), nullptr);
  EXPECT_EQ(user->GetStyle()->Cat.FontColor, clRed);
}

// One user with an alias, all three name parts and an organisation is shown in each mode, so that
// every part a mode can use is present.
TEST_F(UsersCatalog, NameModes) {
  Receive(B().Element(B::Insert, cidOrgs, 7, QStringLiteral("ООО Зерно"), QString())
              .Element(B::Insert, cidUsers, 45000, QStringLiteral("pivanov"),
                       QStringLiteral("<alias>Петя</alias><lastname>Иванов</lastname>"
                                      "<firstname>Пётр</firstname><patronymic>Сергеевич"
                                      "</patronymic>"))
              .Link(B::Insert, cidOrgs, 7, cidUsers, 45000, 1));
  auto *user = dynamic_cast<TUserElement *>(Users().FindByID(45000));
  ASSERT_NE(user, nullptr);
  // The index is the mode number, so the order matters: entry 5, for example, is the surname
  // followed by the initials of the other two parts.
  const char *expected[] = {
      "Петя",
      "Петя, ООО Зерно",
      "Иванов Пётр",
      "Пётр Иванов",
      "Иванов Пётр Сергеевич",
      "Иванов П. С.",
      "Петя, Иванов П. С.",
      "Иванов П. С., Петя",
      "Иванов Пётр, ООО Зерно",
  };
  // The same element goes through all the modes, so a caption kept from the previous mode would
  // fail the next comparison.
  for (int mode = 0; mode <= 8; ++mode) {
    Users().SetNameMode(mode);
    EXPECT_EQ(user->GetCaption(), QString::fromUtf8(expected[mode])) << "mode " << mode;
  }
  // A contact name takes the place of the caption in whatever mode is set. GetDisplayName with
  // true still gives the catalog's own form, here that of mode 8, the last one the loop set.
  user->SetContactName(QStringLiteral("Петька"));
  EXPECT_EQ(user->GetCaption(), QStringLiteral("Петька"));
  QString catalogName;
  user->GetDisplayName(true, catalogName);
  EXPECT_EQ(catalogName, QStringLiteral("Иванов Пётр, ООО Зерно"));

  Users().SetNameMode(0);
  // The delete record does not remove the element from memory: the pointer is used further on, and
  // the name now carries the deletion mark.
  Receive(B().Element(B::Delete, cidUsers, 45000), 2);
  QString marked;
  user->GetAliasMarked(marked);
  EXPECT_EQ(marked, QStringLiteral("Петя (удален)"));
  Users().SetNameMode(1);
  // The contact name has to be cleared first, or it would hide the caption. The mark belongs to
  // the alias and so stands before the organisation, not at the end.
  user->SetContactName(QString());
  EXPECT_EQ(user->GetCaption(), QStringLiteral("Петя (удален), ООО Зерно"));
}

// In mode 5 a missing name part leaves neither a stray blank nor a lone dot: a surname alone stays
// bare, and initials alone start without a gap.
TEST_F(UsersCatalog, InitialsAndRemovedServiceAccounts) {
  Users().SetNameMode(5);
  TUserElement *lastOnly =
      User(20001, QStringLiteral("x"), QStringLiteral("<lastname>Иванов</lastname>"));
  EXPECT_EQ(lastOnly->GetCaption(), QStringLiteral("Иванов"));
  TUserElement *noLast =
      User(20002, QStringLiteral("x"),
           QStringLiteral("<firstname>Пётр</firstname><patronymic>Сергеевич</patronymic>"));
  EXPECT_EQ(noLast->GetCaption(), QStringLiteral("П. С."));

  Users().SetNameMode(0);
  TUserElement *service =
      User(300, QStringLiteral("Биржа"), QStringLiteral("<alias>Робот биржи</alias>"));
  // Once deleted, user 300 goes by its element name instead of the alias from its content, unlike
  // user 45000 in NameModes, which keeps the alias and gains a mark.
  service->SetDeleted(1);
  EXPECT_EQ(service->Alias(), QStringLiteral("Биржа"));
  QString marked;
  service->GetCaptionMarked(marked);
  EXPECT_EQ(marked, QStringLiteral("Биржа")) << "service accounts carry no mark";
}

// Two users have had their captions read when the mode changes, yet the catalog sends one notice
// rather than one for each user.
TEST_F(UsersCatalog, NameModeChangeIsOneNotice) {
  User(20001, QStringLiteral("a"), QStringLiteral("<lastname>А</lastname>"))->GetCaption();
  User(20002, QStringLiteral("b"), QStringLiteral("<lastname>Б</lastname>"))->GetCaption();
  Users().SetNameMode(4);
  EXPECT_EQ(elementEvents, 1);
  Users().SetNameMode(4);
  EXPECT_EQ(elementEvents, 1) << "an unchanged mode changes nothing";
}

TEST_F(UsersCatalog, PresenceIsBatched) {
  TUserElement *a = User(20001, QStringLiteral("a"), QString());
  TUserElement *b = User(20002, QStringLiteral("b"), QString());
  a->SetPresence(QStringLiteral("online"));
  ASSERT_EQ(stateEvents.size(), 1u);
  // The first value is the catalog id and the second the user id, which is given when a single
  // user changed.
  EXPECT_EQ(stateEvents[0], std::make_pair(std::intptr_t(2), std::intptr_t(20001)));
  a->SetPresence(QStringLiteral("online"));
  EXPECT_EQ(stateEvents.size(), 1u) << "no change, no notice";

  stateEvents.clear();
  // Notices are held back until EndPresenceUpdate, which then sends one for both users; its second
  // value is 0 because no single id would fit.
  Users().BeginPresenceUpdate();
  a->SetPresence(QStringLiteral("away"));
  b->SetPresence(QStringLiteral("dnd"));
  EXPECT_TRUE(stateEvents.empty());
  Users().EndPresenceUpdate();
  ASSERT_EQ(stateEvents.size(), 1u);
  EXPECT_EQ(stateEvents[0].second, 0) << "several users: one notice without an id";

  stateEvents.clear();
  // The flags are 0 after the plain "away", so this makes them 1 and the next call makes them 9;
  // only the second step is announced.
  a->SetContactFlags(a->ContactFlags() | 1);
  EXPECT_TRUE(stateEvents.empty()) << "the presence-requested bit is the contact list's own";
  a->SetContactFlags(a->ContactFlags() | 8);
  EXPECT_EQ(stateEvents.size(), 1u);
  // Presence text rebuilds the flags but keeps bit 8: from 9, bit 1 is dropped, 8 stays and the
  // flag named in the text is added.
  a->SetPresence(QStringLiteral("online sipvoip"));
  EXPECT_EQ(a->ContactFlags(), 8 | kContactFlagSipVoip) << "typing stays, the request bit goes";
}

// A user with a fire date keeps the unknown status whatever is set, and since nothing changes, no
// notice goes out.
TEST_F(UsersCatalog, StatusLiveMessageAndReset) {
  TUserElement *fired =
      User(20001, QStringLiteral("a"), QStringLiteral("<fire_date>1600000000</fire_date>"));
  fired->SetStatus(usOffline);
  EXPECT_EQ(fired->Status(), usUnknown);
  EXPECT_TRUE(stateEvents.empty());

  TUserElement *me = User(20002, QStringLiteral("me"), QString());
  // Makes 20002 the current user, which is what spares its live message in the reset below; the
  // other user has the same record and loses it.
  client->SetCurrentUserID(20002);
  const QString record = QStringLiteral("<dategmt>1700000000</dategmt><livemsg>Привет</livemsg>");
  EXPECT_TRUE(fired->SetLiveMessage(record));
  // The return value tells whether anything changed, so the same record a second time gives false.
  EXPECT_FALSE(fired->SetLiveMessage(record));
  me->SetLiveMessage(record);
  me->SetPresence(QStringLiteral("online"));
  fired->SetReminderTime(5);
  EXPECT_TRUE(fired->ReminderSet());

  stateEvents.clear();
  // However many users it touches, the reset sends a single notice. It puts the current user
  // offline but leaves the dismissed one unknown.
  Users().ResetAllPresence();
  EXPECT_EQ(stateEvents.size(), 1u);
  EXPECT_EQ(me->Status(), usOffline);
  EXPECT_EQ(me->LiveMessage(), QStringLiteral("Привет")) << "the own live message stays";
  EXPECT_TRUE(fired->LiveMessage().isEmpty());
  EXPECT_EQ(fired->Status(), usUnknown);
}

TEST_F(UsersCatalog, HintsAndPictures) {
  Receive(B().Element(B::Insert, cidOrgs, 7, QStringLiteral("ООО Зерно"), QString())
              .Element(B::Insert, cidUsers, 20001, QStringLiteral("a"),
                       QStringLiteral("<lastname>Иванов</lastname><firstname>Пётр</firstname>"))
              .Element(B::Insert, cidUsers, 20002, QStringLiteral("b"),
                       QStringLiteral("<lastname>Петров</lastname>"))
              .Link(B::Insert, cidOrgs, 7, cidUsers, 20001, 1));
  auto *ivanov = dynamic_cast<TUserElement *>(Users().FindByID(20001));
  auto *petrov = dynamic_cast<TUserElement *>(Users().FindByID(20002));
  QString hint;
  petrov->GetHintText(hint);
  // The name parts are joined with blanks that are not trimmed: with first name and patronymic
  // both missing, two blanks remain at the end. The other user lacks only the patronymic and ends
  // with one.
  EXPECT_EQ(hint, QStringLiteral("Петров  ")) << "the full name alone";

  ivanov->SetPresence(QStringLiteral("away"));
  // The message is 70 characters with a blank at index 30, so it cannot fit in one line of 60 but
  // can be broken between words of 30 and 39.
  ivanov->SetLiveMessage(QStringLiteral("<dategmt>%1</dategmt><livemsg>%2</livemsg>")
                             .arg(QDateTime::currentSecsSinceEpoch())
                             .arg(QString(70, QLatin1Char('z')).replace(30, 1, QLatin1Char(' '))));
  ivanov->GetHintText(hint);
  const QStringList lines = hint.split(QStringLiteral("\r\n"));
  ASSERT_GE(lines.size(), 4);
  EXPECT_EQ(lines[0], QStringLiteral("Отошел "));
  EXPECT_EQ(lines[1], QStringLiteral("Иванов Пётр "));
  EXPECT_EQ(lines[2], QStringLiteral("ООО Зерно"));
  for (const QString &line : lines) EXPECT_LE(line.size(), 60);

  // The marks go over the presence strip in a fixed order, whatever order they came in.
  const auto overlays = [](const TUserElement *user) {
    // Lists the marks as name:frame in drawing order; a user without marks gives an empty string.
    TLayeredPicture picture;
    user->GetImageName(picture);
    EXPECT_EQ(picture.Base, QStringLiteral("LINE_STATUSES"));
    QStringList names;
    for (const TPictureOverlay &overlay : picture.Overlays)
      names << QStringLiteral("%1:%2").arg(overlay.Name).arg(overlay.Frame);
    return names.join(QLatin1Char(' '));
  };
  EXPECT_EQ(overlays(petrov), QString());
  petrov->SetAttention(true);
  EXPECT_EQ(overlays(petrov), QStringLiteral("BTN_ATTENTION_ON:1"));
  EXPECT_EQ(overlays(ivanov), QStringLiteral("LIVE_MESSAGE_INSTATUS:0"));
  ivanov->SetAttention(true);
  // Replaces the content only: the live message and the attention mark stay, and the fire date
  // adds a third mark.
  ivanov->SetContent(
      QStringLiteral("<lastname>Иванов</lastname><fire_date>1600000000</fire_date>"));
  EXPECT_EQ(overlays(ivanov),
            QStringLiteral("LIVE_MESSAGE_INSTATUS:0 BTN_ATTENTION_ON:1 MARK_UNDER:4"));
}

TEST_F(UsersCatalog, InfoLineReadsTheStore) {
  Receive(B().Element(B::Insert, cidOrgs, 7, QStringLiteral("ООО Зерно"),
                      QStringLiteral("<phone>111</phone><rem>склад</rem>"))
              .Element(B::Insert, cidUsers, 20001, QStringLiteral("Иванов"),
                       QStringLiteral("<name_initials>Иванов П.</name_initials>"
                                      "<user_phone>222</user_phone>"))
              .Link(B::Insert, cidOrgs, 7, cidUsers, 20001, 1));
  const TBaseElement *user = Users().FindByID(20001);
  QString line;
  // The line joins the user's initials, the organisation, the user's own phone and the
  // organisation's remark. With true, as below, the user's name is left out and the organisation's
  // phone 111 replaces 222.
  GetElementInfoLine(user, false, line);
  EXPECT_EQ(line, QStringLiteral("Иванов П. ООО Зерно 222 склад"));
  GetElementInfoLine(user, true, line);
  EXPECT_EQ(line, QStringLiteral("ООО Зерно 111 склад"));
}

}  // namespace
