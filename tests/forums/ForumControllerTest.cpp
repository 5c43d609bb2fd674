// The forum controller against a test message service: what it subscribes and fetches,
// what it counts, the tray notice, the stored subscriptions and the forums menu.
#include "core/UnitOvantHandler.h"
#include "core/widgets/UnitExActions.h"
#include "forums/widgets/UnitForumActions.h"
#include "tests/forums/ForumServiceFixture.h"

#include <QMenu>

namespace {

// Two notices in the important board (one of them important), one in the other and one
// in the board the user has no right to.
QByteArray In(std::int32_t forum, const char *subject, const char *body, bool important = false) {
  return NoticeText(subject, body, important, {}, {}, {}, forum);
}

void FillBoards(ForumService &service) {
  service.AddNotice({1, 10, 501, BoardWord(1), kDay, -1, In(1, "Пшеница", "[b]Продам[/b]")});
  service.AddNotice({1, 11, 502, BoardWord(1), kDay + 5, -1, In(1, "Срочно", "[i]Ячмень[/i]", true)});
  service.AddNotice({1, 12, 503, BoardWord(2), kDay + 7, -1, In(2, "", "Куплю овёс")});
  service.AddNotice({1, 13, 504, BoardWord(3), kDay + 9, -1, In(3, "", "Обзор рынка")});
}

int Notices(ForumInstallation &at) {
  return at.Count(QStringLiteral("SELECT COUNT(*) FROM FORUM_MESGLIST"));
}

TEST(ForumController, SubscribesFetchesStoresAndCountsTheBoardsTheUserMayRead) {
  ForumService service;
  FillBoards(service);
  ForumInstallation here(service);
  ASSERT_TRUE(here.Connect()) << here.peer.Failures().toStdString();
  ASSERT_TRUE(PumpUntil([&] { return Notices(here) == 3; })) << Notices(here);
  EXPECT_EQ(service.Subscriptions(),
            (std::vector<std::pair<std::uint8_t, std::int32_t>>{{cmdSubscribePM, 1},
                                                                {cmdSubscribePM, 2}}))
      << "the board the user has no right to is not subscribed";
  // A brand-new database asks for everything of each readable board by time.
  std::vector<std::int32_t> fetched;
  for (const PeerClientUnit &u : service.Fetches()) {
    EXPECT_EQ(u.Command, cmdGetInfoT);
    EXPECT_EQ(u.Words[1], 0);
    fetched.push_back(u.Words[0]);
  }
  EXPECT_EQ(fetched, (std::vector<std::int32_t>{BoardWord(1), BoardWord(2)}));
  EXPECT_FALSE(here.Forum(3).IsVisible());
  ASSERT_TRUE(PumpUntil([&] { return here.Forum(1).NewCount() == 2; }));
  EXPECT_EQ(here.Forum(1).NewImportantCount(), 1);
  EXPECT_EQ(here.Forum(2).NewCount(), 1);
  EXPECT_EQ(here.Forum(3).NewCount(), 0);
  ASSERT_TRUE(PumpUntil([&] { return here.tray.shown == std::set<std::int32_t>{1}; }));

  // A pushed notice of a subscribed board is stored and counted; one of a board nobody
  // subscribed is not taken.
  EXPECT_FALSE(here.controller.AcceptsMessageType(4103));
  here.peer.Push({1, 20, 505, BoardWord(2), kDay + 30, -1, In(2, "", "Ещё куплю")});
  ASSERT_TRUE(PumpUntil([&] { return here.Forum(2).NewCount() == 2; }));
  // Counting again finds no new important notice: raising the tray notice once more would
  // put it in front of a chat's notice that came since.
  const int raised = here.tray.raised;
  here.controller.UpdateImportantInformer(1);
  EXPECT_EQ(here.tray.raised, raised);

  // Reading the important notice takes the tray notice away.
  ASSERT_TRUE(here.controller.ReadMarks().MarkRead(1, 11));
  here.controller.RecountUnread();
  EXPECT_EQ(here.Forum(1).NewImportantCount(), 0);
  ASSERT_TRUE(PumpUntil([&] { return here.tray.shown.empty(); }));
}

// The next session asks only for what follows the numbers stored by the last one.
TEST(ForumController, LaterFetchAsksOnlyForTheMissingNumbers) {
  ForumService service;
  FillBoards(service);
  QTemporaryDir keep;
  const QString file = keep.filePath(QStringLiteral("history.mdb"));
  {
    ForumInstallation first(service, {}, file);
    ASSERT_TRUE(first.Connect());
    ASSERT_TRUE(PumpUntil([&] { return Notices(first) == 3; }));
  }
  service.AddNotice({1, 30, 501, BoardWord(1), kDay + 60, -1, In(1, "", "Новое")});
  const std::size_t before = service.Fetches().size();
  ForumInstallation second(service, {}, file);
  ASSERT_TRUE(second.Connect());
  ASSERT_TRUE(PumpUntil([&] { return Notices(second) == 4; }));
  const std::vector<PeerClientUnit> fetches = service.Fetches();
  ASSERT_EQ(fetches.size(), before + 2);
  const PeerClientUnit &important = fetches[before];
  EXPECT_EQ(important.Command, cmdGetInfoN);
  EXPECT_EQ(std::vector<std::int32_t>(important.Words.begin(), important.Words.end()),
            (std::vector<std::int32_t>{BoardWord(1), 8, 1, 11}));
  EXPECT_EQ(fetches[before + 1].Words, (std::vector<std::int32_t>{BoardWord(2), 8, 1, 12}));
  EXPECT_TRUE(PumpUntil([&] { return second.Forum(1).NewCount() == 3; }));
}

// A subscription changed here is kept in the stored object, so a "0" survives a board
// subscribed by default, and goes to the server; subscribing again fetches the board.
TEST(ForumController, SubscriptionChangesAreStoredAndSent) {
  ForumService service;
  FillBoards(service);
  ForumInstallation here(service, QStringLiteral("vip"));
  ASSERT_TRUE(here.Connect());
  ASSERT_TRUE(PumpUntil([&] { return Notices(here) == 4; })) << "the right vip opens board 3";
  here.controller.SetSubscribed(2, false);
  ASSERT_TRUE(PumpUntil([&] {
    const auto uploads = service.Uploads();
    return !uploads.empty() && uploads.back().contains("<2>0</2>");
  }));
  ASSERT_TRUE(PumpUntil([&] { return service.Subscriptions().back() ==
                                     std::pair<std::uint8_t, std::int32_t>{cmdUnSubscribePM, 2}; }));
  EXPECT_FALSE(here.controller.AcceptsMessageType(kBoards[1].MsgType));
  const std::size_t fetches = service.Fetches().size();
  here.controller.SetSubscribed(2, true);
  ASSERT_TRUE(PumpUntil([&] {
    return service.Subscriptions().back() == std::pair<std::uint8_t, std::int32_t>{cmdSubscribePM, 2} &&
           service.Fetches().size() == fetches + 1;
  }));
  ASSERT_TRUE(PumpUntil([&] {
    const auto uploads = service.Uploads();
    return uploads.back().contains("<2>1</2>");
  }));
}

// Rights that come while the boards are being subscribed and fetched open the board
// they grant once that is done.
TEST(ForumController, RightsThatComeWhileItIsBusyOpenTheirBoardAfterwards) {
  ForumService service;
  FillBoards(service);
  ForumInstallation here(service);
  here.online.SetOnlineKey(QStringLiteral("OnLine"));
  ASSERT_TRUE(PumpUntil([&] { return here.online.IsOnline(); }));
  here.objects.SetClient(&here.online);
  here.controller.SetDatabase(&here.db);
  ASSERT_TRUE(here.controller.IsBusy());
  here.registration.ActiveTrader()->Rights = QStringLiteral("vip");
  SendAppEvent(evRightsChanged, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return Notices(here) == 4; })) << "board 3 fetched too";
  EXPECT_TRUE(here.Forum(3).Available());
}

// The forums menu of the contact window and the hot bar, through the named action.
TEST(ForumController, FillsTheForumsMenuThroughItsAction) {
  ForumService service;
  FillBoards(service);
  ForumInstallation here(service);
  std::vector<std::int32_t> opened;
  TForumActions actions(here.controller, [&](std::int32_t id, TBaseElement *) { opened.push_back(id); });
  QMenu open;
  QAction *boards = open.addAction(QStringLiteral("Форумы"));
  ASSERT_TRUE(BindMenuItemAction(QString::fromLatin1(actFillMenuForums), boards));
  ASSERT_TRUE(here.Connect());
  ASSERT_TRUE(PumpUntil([&] { return here.Forum(1).NewCount() == 2 && here.Forum(2).NewCount() == 1; }));
  ASSERT_TRUE(UpdateMenuItemAction(QString::fromLatin1(actFillMenuForums), boards));
  ASSERT_TRUE(boards->menu());
  QStringList items;
  for (QAction *item : boards->menu()->actions()) items << (item->isSeparator() ? QStringLiteral("-") : item->text());
  EXPECT_EQ(items, (QStringList{QStringLiteral("Покупка зерна (1)"), QStringLiteral("Продажа зерна (2)"),
                                QStringLiteral("-"), QStringLiteral("Подписка")}));
  EXPECT_TRUE(boards->isVisible() && boards->isEnabled());
  boards->menu()->actions().at(1)->trigger();
  boards->menu()->actions().at(3)->trigger();
  EXPECT_EQ(opened, (std::vector<std::int32_t>{1, -1}));
  // The hot bar's menu asks the same way.
  QMenu hot;
  SendAppEvent(evFillHotMenu, kForumsHotButton, 0, TEventData::Of(hot));
  EXPECT_EQ(hot.actions().size(), 4);
}

}  // namespace
