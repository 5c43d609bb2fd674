// The call history on a real history database made from its script, with a directory and
// phone book on a real catalog store: the ids two installations give their calls, the
// stored times, the binding of numbers the phone book learns later, and the list's texts.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>

#include "catalogs/UnitCatalogPhones.h"
#include "controls/UnitResImages.h"
#include "core/base/UnitDbBridges.h"
#include "phone/UnitHistoryCalls.h"
#include "phone/widgets/UnitHistoryCallsView.h"
#include "tests/catalogs/CatalogStoreFixture.h"
#include "tests/core/TestEnv.h"

namespace {

class TCallHistory : public CatalogStoreFixture {
 protected:
  void SetUp() override {
    CatalogStoreFixture::SetUp();
    Receive(B().Element(B::Insert, cidUsers, 10543, QStringLiteral("Сидоров Пётр"),
                        QStringLiteral("<cellular>8 (916) 555-12-34</cellular>")));
    book = dynamic_cast<TPhoneCntCatalog *>(GetPhoneBookCatalog());
    ASSERT_NE(book, nullptr);
    history = OpenHistory(QStringLiteral("history.mdb"));
    calls.SetDatabase(history.get());
    calls.SetCatalogClient(client.get());
    calls.SetActive(true);
  }
  void TearDown() override { SetUsersCatalog(nullptr); }

  std::unique_ptr<TADOSimpleBridge> OpenHistory(const QString &name) {
    auto db = std::make_unique<TADOSimpleBridge>(dir.filePath(name));
    db->SetScriptResource(QStringLiteral("SQL_HISTORY"));
    EXPECT_TRUE(db->Open()) << db->LastError().toStdString();
    return db;
  }

  TPhoneCntElement *AddContact(std::int32_t id, const QString &name, const QString &number) {
    auto *contact = dynamic_cast<TPhoneCntElement *>(book->GetOrCreateElement(id));
    contact->SetPlaceholder(false);
    contact->SetContentXml(QStringLiteral("<name>%1</name><ptWork>%2</ptWork>").arg(name, number));
    return contact;
  }

  int Select(const QString &sql) { return history->SelectInteger(sql, -1); }

  TPhoneCntCatalog *book = nullptr;
  std::unique_ptr<TADOSimpleBridge> history;
  THistoryCalls calls;
};

TEST_F(TCallHistory, IdsFollowTheClockStayIncreasingAndKeepInstallationsApart) {
  const std::int64_t now = 1765000000;
  const std::int64_t base = now - THistoryCalls::kIdEpoch;
  // Within one installation: the same second gives the next id, a later second one above.
  const std::int32_t first = calls.NewCallIdAt(now, 0);
  EXPECT_EQ(first, base);
  EXPECT_EQ(calls.NewCallIdAt(now, 0), base + 1);
  EXPECT_GT(calls.NewCallIdAt(now + 1, 0), base + 1);

  // Two installations calling in the same second: their random parts keep them apart, and
  // an id already received from the other one is stepped over.
  auto other = OpenHistory(QStringLiteral("other.mdb"));
  THistoryCalls second;
  second.SetDatabase(other.get());
  const std::int32_t mine = second.NewCallIdAt(now + 100, 17);
  const std::int32_t theirs = calls.NewCallIdAt(now + 100, 42);
  EXPECT_NE(mine, theirs);
  ASSERT_TRUE(other->Execute(QStringLiteral("INSERT INTO SIPCALLS (SC_ID, SC_SYNCSTATE, SC_SENDSTATE) VALUES (?, 0, 0)"),
                             QStringLiteral("test"), {mine + 1}));
  EXPECT_EQ(second.NewCallIdAt(now + 100, 0), mine + 2);

  // A new object resumes above the largest stored id.
  ASSERT_TRUE(calls.AddCall(QStringLiteral("sip:10543@127.0.0.1"), 0, now + 10, now, true, nullptr));
  THistoryCalls reopened;
  reopened.SetDatabase(history.get());
  EXPECT_GT(reopened.NewCallIdAt(now - 1000, 0), Select(QStringLiteral("SELECT MAX(SC_ID) FROM SIPCALLS")) - 1);
}

TEST_F(TCallHistory, StoredTimesAreUtcAndShownInLocalTime) {
  const ScopedEnv zone("TZ", "Asia/Omsk");  // UTC+6, far from UTC
  const std::int64_t answered = QDateTime(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC).toSecsSinceEpoch();
  calls.Clock = [&] { return answered + 3600; };
  ASSERT_TRUE(calls.AddCall(QStringLiteral("\"Гость\" <sip:84997770011@127.0.0.1>"), 0, answered + 75, answered,
                            false, nullptr));
  EXPECT_EQ(Select(QStringLiteral("SELECT SC_DATE FROM SIPCALLS")), answered);
  EXPECT_EQ(Select(QStringLiteral("SELECT SC_DURATION FROM SIPCALLS")), 75);
  ASSERT_EQ(calls.rowCount(), 1);
  EXPECT_EQ(calls.index(0, THistoryCalls::kTime).data().toString(), QStringLiteral("15:30"));
  EXPECT_EQ(calls.index(0, THistoryCalls::kDate).data().toString(), QStringLiteral("Сегодня"));
  EXPECT_EQ(calls.index(0, THistoryCalls::kDuration).data().toString(), QStringLiteral("01:15"));
  EXPECT_EQ(calls.index(0, THistoryCalls::kParty).data().toString(), QStringLiteral("Гость"));
  calls.Clock = [&] { return answered + 86400 * 2; };
  EXPECT_EQ(calls.index(0, THistoryCalls::kDate).data().toString(), QStringLiteral("14.03.26"));
}

TEST_F(TCallHistory, RowsNameTheirPartyAndNumbersLearnedLaterBindOnlyUnboundRows) {
  // A known caller is bound at once; the list shows the directory's caption.
  ASSERT_TRUE(calls.AddCall(QStringLiteral("sip:10543@127.0.0.1"), 0, 1765000060, 1765000000, false, nullptr));
  EXPECT_EQ(Select(QStringLiteral("SELECT SC_ELID FROM SIPCALLS WHERE SC_NUMBER='10543'")), 10543);
  EXPECT_EQ(calls.index(0, THistoryCalls::kParty).data().toString(), QStringLiteral("Сидоров Пётр"));

  // Two calls of an unknown number with an extension, and one of the same number already
  // bound to another party (made from that party's card).
  const QString number = QStringLiteral("84951234567#12");
  TPhoneCntElement *earlier = AddContact(5002, QStringLiteral("Бухгалтерия"), QStringLiteral("84990000000"));
  ASSERT_TRUE(calls.AddCall(QStringLiteral("sip:") + number + QStringLiteral("@127.0.0.1"), 486, 1765000100,
                            1765000100, true, nullptr));
  ASSERT_TRUE(calls.AddCall(QStringLiteral("sip:") + number + QStringLiteral("@127.0.0.1"), 0, 1765000300,
                            1765000200, true, nullptr));
  ASSERT_TRUE(calls.AddCall(QStringLiteral("sip:") + number + QStringLiteral("@127.0.0.1"), 0, 1765000500,
                            1765000400, true, earlier));
  EXPECT_EQ(Select(QStringLiteral("SELECT COUNT(*) FROM SIPCALLS WHERE SC_NUMBER7='1234567'")), 3);

  AddContact(5001, QStringLiteral("Иван Кузнецов"), QStringLiteral("84951234567#12"));
  EXPECT_EQ(calls.ResolveNames(), 2);
  EXPECT_EQ(Select(QStringLiteral("SELECT COUNT(*) FROM SIPCALLS WHERE SC_ELID=5001 AND SC_NAME='Иван Кузнецов'")), 2);
  EXPECT_EQ(Select(QStringLiteral("SELECT COUNT(*) FROM SIPCALLS WHERE SC_ELID=5002")), 1);
  EXPECT_EQ(calls.ResolveNames(), 0);
  ASSERT_EQ(calls.rowCount(), 4);
  EXPECT_EQ(calls.index(1, THistoryCalls::kParty).data().toString(), QStringLiteral("Иван Кузнецов"));
  EXPECT_EQ(calls.index(0, THistoryCalls::kParty).data().toString(), QStringLiteral("Бухгалтерия"));
}

TEST_F(TCallHistory, TheListTellsHowEachCallEndedAndHidesRowsGoingAway) {
  struct Case {
    bool out;
    int status, duration;
    const char *text;
    int image;
  };
  const Case cases[] = {{false, 0, 0, "Упущен", 2},   {false, 603, 0, "Отказ", 2}, {false, 0, 3725, "01:02:05", 3},
                        {true, 0, 59, "00:59", 4},     {true, -10, 0, "Отмена", 5}, {true, 404, 0, "Не в сети", 5},
                        {true, 408, 0, "Timeout", 5},  {true, 487, 0, "Занят", 5},  {true, 500, 0, "", 5}};
  for (const Case &c : cases) {
    THistoryCalls::TCallRow row;
    row.Out = c.out;
    row.Status = c.status;
    row.Duration = c.duration;
    EXPECT_EQ(THistoryCalls::DurationText(row), QString::fromUtf8(c.text)) << c.text;
  }
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(calls.AddCall(QStringLiteral("sip:7%1@127.0.0.1").arg(i), 0, 1765000000 + i, 1765000000 + i, i == 0,
                              nullptr));
  ASSERT_EQ(calls.rowCount(), 3);
  EXPECT_EQ(calls.index(2, THistoryCalls::kKind).data(THistoryCalls::ImageIndexRole).toInt(), 5);
  EXPECT_EQ(calls.index(0, THistoryCalls::kKind).data(THistoryCalls::ImageIndexRole).toInt(), 2);
  // Newest first; deleting the focused row moves the focus on.
  EXPECT_EQ(calls.index(0, THistoryCalls::kNumber).data().toString(), QStringLiteral("72"));
  calls.SetFocusedRow(0);
  ASSERT_TRUE(calls.DeleteSelected());
  EXPECT_EQ(calls.rowCount(), 2);
  EXPECT_EQ(calls.SelectedNumber(), QStringLiteral("71"));
  EXPECT_EQ(Select(QStringLiteral("SELECT SC_SYNCSTATE FROM SIPCALLS WHERE SC_NUMBER='72'")), 2);
  // Clearing hides every row at once, the unsent ones too.
  EXPECT_EQ(calls.ClearHistory(), 3);
  EXPECT_EQ(calls.rowCount(), 0);
  EXPECT_EQ(calls.SelectedId(), -1);
  EXPECT_EQ(Select(QStringLiteral("SELECT COUNT(*) FROM SIPCALLS WHERE SC_SYNCSTATE=3")), 3);
}

// Some pixel of the part of the widget differs from the first one (something is drawn).
bool Drawn(QWidget *widget, const QRect &part) {
  const QImage image = widget->grab(part).toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != image.pixel(0, 0)) return true;
  return false;
}

// The phone window's list as wide as the window shows it: an empty history says so; a
// call is one line with its picture, its number and talk time whole and the long name of
// its party cut short, and nothing runs off to the right.
TEST_F(TCallHistory, TheWindowsListFitsACallOnOneLineWithItsPictureAndWholeNumber) {
  AcquireResourceImages();
  {
    TCallsView view;
    view.SetHistory(&calls);
    view.resize(519, 94);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(Drawn(view.viewport(), view.viewport()->rect())) << "the empty list says so";

    const QString name = QStringLiteral("Эхо Ворсилона (автоответчик) на товарной бирже");
    ASSERT_TRUE(calls.AddCall(QStringLiteral("\"%1\" <sip:84997770011@127.0.0.1>").arg(name), 0,
                              1765000026, 1765000000, true, nullptr));
    ASSERT_EQ(calls.rowCount(), 1);
    QTest::qWait(0);
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(view.horizontalHeader()->length(), view.viewport()->width());
    const QFontMetrics cell(view.font());
    EXPECT_GE(view.columnWidth(THistoryCalls::kNumber),
              cell.horizontalAdvance(QStringLiteral("84997770011")));
    const QFontMetrics header(view.horizontalHeader()->font());
    EXPECT_GE(view.columnWidth(THistoryCalls::kDuration),
              header.horizontalAdvance(QStringLiteral("Продолжительность")));
    EXPECT_LT(view.rowHeight(0), 2 * cell.height()) << "one line a row";
    EXPECT_TRUE(Drawn(view.viewport(),
                      view.visualRect(calls.index(0, THistoryCalls::kKind)).adjusted(1, 1, -1, -1)))
        << "the outgoing call's picture";
  }
  ReleaseResourceImages();
}

}  // namespace
