// The dial field's suggestions and the contact search over a real catalog store, a real
// phone book and a real call history: what typing offers, and what it must not.
#include <gtest/gtest.h>

#include <QTest>

#include "catalogs/UnitBaseCatContainer.h"
#include "catalogs/UnitCatalogPhones.h"
#include "catalogs/UnitPopupTreeView.h"
#include "core/base/UnitDbBridges.h"
#include "phone/UnitHistoryCalls.h"
#include "phone/widgets/UnitCatChoosePhone.h"
#include "tests/catalogs/CatalogStoreFixture.h"

namespace {

class TPhoneChooser : public CatalogStoreFixture {
 protected:
  void SetUp() override {
    CatalogStoreFixture::SetUp();
    Receive(B().Element(B::Insert, cidUsers, 10543, QStringLiteral("Сидоров Пётр"),
                        QStringLiteral("<cellular>89165551234</cellular><user_phone>4951112233</user_phone>"))
                .Element(B::Insert, cidUsers, 10544, QStringLiteral("Кузнецов Иван"),
                         QStringLiteral("<cellular>89035557788</cellular><user_email>kuz@tarsk.ru</user_email>")));
    book = dynamic_cast<TPhoneCntCatalog *>(GetPhoneBookCatalog());
    ASSERT_NE(book, nullptr);
    auto *contact = dynamic_cast<TPhoneCntElement *>(book->GetOrCreateElement(7));
    contact->SetPlaceholder(false);
    contact->SetContentXml(QStringLiteral("<name>Элеватор</name><ptWork>35124055</ptWork>"));
    history = std::make_unique<TADOSimpleBridge>(dir.filePath(QStringLiteral("history.mdb")));
    history->SetScriptResource(QStringLiteral("SQL_HISTORY"));
    ASSERT_TRUE(history->Open()) << history->LastError().toStdString();
    chooser.HistoryDatabase = [this] { return history.get(); };
  }
  void TearDown() override { SetUsersCatalog(nullptr); }

  QStringList Offered(const QString &typed) {
    chooser.SetNumberText(typed);
    QStringList lines, numbers;
    chooser.FillSuggestions(lines);
    for (const QString &line : lines) numbers << SuggestionNumber(line);
    numbers.sort();
    return numbers;
  }

  TPhoneCntCatalog *book = nullptr;
  std::unique_ptr<TADOSimpleBridge> history;
  TCatChoosePhone chooser;
};

TEST_F(TPhoneChooser, TypedTextOffersTheNumbersThatHoldIt) {
  const struct {
    const char *typed;
    QStringList offered;
  } cases[] = {
      // One character: the directory's numbers that start with it (the phone book's
      // that hold it anywhere).
      {"8", {"89035557788", "89165551234"}},
      {"4", {"35124055", "4951112233"}},
      // Two or more: anywhere in the number.
      {"555", {"89035557788", "89165551234"}},
      {"405", {"35124055"}},
      {"1112", {"4951112233"}},
      // The search's wildcards are the user's characters: they match only themselves
      // (as wildcards "%" would offer every number, "5_5" and "55%7" Кузнецов's).
      {"%", {}},
      {"5_5", {}},
      {"55%7", {}},
      {"[5]", {}},
      // Exactly the one stored number: nothing left to suggest.
      {"89165551234", {}},
      {"7", {}},
  };
  for (const auto &c : cases) {
    QStringList expected = c.offered;
    expected.sort();
    EXPECT_EQ(Offered(QString::fromUtf8(c.typed)), expected) << c.typed;
  }
}

TEST_F(TPhoneChooser, EmptyFieldOffersTheRecentCallsOnceEach) {
  THistoryCalls calls;
  calls.SetDatabase(history.get());
  calls.SetCatalogClient(client.get());
  TBaseElement *sidorov = Users().GetUser(10543);
  ASSERT_TRUE(calls.AddCall(QStringLiteral("sip:89165551234@127.0.0.1"), 0, 1765000100, 1765000050, true, sidorov));
  ASSERT_TRUE(calls.AddCall(QStringLiteral("sip:3000@127.0.0.1"), 0, 1765000200, 0, false, nullptr));
  ASSERT_TRUE(calls.AddCall(QStringLiteral("sip:89165551234@127.0.0.1"), 0, 1765000300, 1765000250, true, sidorov));
  QStringList lines;
  chooser.SetNumberText(QString());
  chooser.FillSuggestions(lines);
  ASSERT_EQ(lines, (QStringList{QStringLiteral("2:10543;89165551234"), QStringLiteral("0:0;3000")}));
  EXPECT_EQ(chooser.SuggestionCaption(lines[0]), QStringLiteral("89165551234 Сидоров Пётр"));
  EXPECT_EQ(chooser.SuggestionCaption(lines[1]), QStringLiteral("3000"));
}

TEST_F(TPhoneChooser, TypingANumberChoosesItsContactAndClearingLetsHimGo) {
  chooser.Edit()->setText(QStringLiteral("89165551234"));
  ASSERT_NE(chooser.SelectedElement(), nullptr);
  EXPECT_EQ(chooser.SelectedElement()->ID(), 10543);
  EXPECT_EQ(chooser.GetNumberText(), QStringLiteral("89165551234")) << "the typed text stays";
  // Choosing a suggestion of another contact takes his number and him.
  chooser.SetNumberText(QStringLiteral("5557"));
  QStringList lines;
  chooser.FillSuggestions(lines);
  ASSERT_EQ(lines.size(), 1);
  chooser.Edit()->DropDown();
  chooser.ApplySuggestion(0);
  EXPECT_EQ(chooser.GetNumberText(), QStringLiteral("89035557788"));
  ASSERT_NE(chooser.SelectedElement(), nullptr);
  EXPECT_EQ(chooser.SelectedElement()->ID(), 10544);
  // A contact with a default number goes when the field is cleared.
  chooser.Edit()->setText(QString());
  EXPECT_EQ(chooser.SelectedElement(), nullptr);
}

// The drop-down of a chosen contact: his other number first, then the recent calls; a
// row chosen there puts its number into the field, with its contact or alone.
TEST_F(TPhoneChooser, DropDownOffersTheContactsOtherNumberAndTheRecentCalls) {
  THistoryCalls calls;
  calls.SetDatabase(history.get());
  ASSERT_TRUE(calls.AddCall(QStringLiteral("sip:3000@127.0.0.1"), 0, 1765000200, 0, false, nullptr));
  TBaseCatContainer container;
  container.SetCatalogClient(client.get());
  QWidget window;
  window.resize(400, 200);
  auto *picker = new TCatChoosePhone(&window);
  picker->HistoryDatabase = [this] { return history.get(); };
  picker->setGeometry(10, 10, 300, 22);
  picker->SetCatalogContainer(&container);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  picker->Edit()->setText(QStringLiteral("89165551234"));
  ASSERT_EQ(picker->SelectedElement(), Users().GetUser(10543));

  QTest::mouseClick(picker->PickButton(), Qt::LeftButton);
  TPopupTreeView *popup = container.PopupTree();
  ASSERT_TRUE(popup && popup->isVisible());
  QAbstractItemModel *rows = popup->model();
  const auto top = [&](const QString &text) {
    for (int r = 0; r < rows->rowCount(); ++r)
      if (rows->index(r, 0).data().toString() == text) return rows->index(r, 0);
    return QModelIndex();
  };
  ASSERT_TRUE(top(QStringLiteral("4951112233")).isValid());
  EXPECT_FALSE(top(QStringLiteral("89165551234")).isValid()) << "not the number in the field";
  const QModelIndex group = top(QStringLiteral("История звонков"));
  ASSERT_TRUE(group.isValid());
  ASSERT_EQ(rows->rowCount(group), 1);
  EXPECT_EQ(rows->index(0, 0, group).data().toString(), QStringLiteral("3000"));
  // The other number, chosen: the field takes it and the contact stays.
  popup->setCurrentIndex(top(QStringLiteral("4951112233")));
  QTest::keyClick(picker, Qt::Key_Return);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(picker->GetNumberText(), QStringLiteral("4951112233"));
  EXPECT_EQ(picker->SelectedElement(), Users().GetUser(10543));
  // A recent number nobody has: the number alone.
  QTest::mouseClick(picker->PickButton(), Qt::LeftButton);
  ASSERT_TRUE(popup->isVisible());
  const QModelIndex recent = top(QStringLiteral("История звонков"));
  popup->expand(recent);
  popup->setCurrentIndex(rows->index(0, 0, recent));
  QTest::keyClick(picker, Qt::Key_Return);
  EXPECT_EQ(picker->GetNumberText(), QStringLiteral("3000"));
  EXPECT_EQ(picker->SelectedElement(), nullptr);
}

TEST_F(TPhoneChooser, ContactSearchFindsByNameMailAndTheWrongKeyboardLayout) {
  TFindContacts search;
  search.OnGetContacts = [this](TElementList &list) {
    list.Add(Users().GetUser(10543));
    list.Add(Users().GetUser(10544));
  };
  const struct {
    const char *typed;
    QStringList lines;
  } cases[] = {
      {"сидор", {"Сидоров Пётр"}},
      {"  КУЗНЕЦОВ ", {"Кузнецов Иван"}},
      {"kuz@", {"Кузнецов Иван"}},
      // "сидор" typed with the Latin layout on.
      {"cbljh", {"Сидоров Пётр"}},
      {"zzz", {"контакты не найдены"}},
      {"   ", {}},
  };
  for (const auto &c : cases) {
    QStringList lines;
    std::vector<TBaseElement *> users;
    search.FindLines(QString::fromUtf8(c.typed), lines, users);
    EXPECT_EQ(lines, c.lines) << c.typed;
    ASSERT_EQ(users.size(), std::size_t(lines.size())) << c.typed;
  }
  // The "not found" line reports nobody.
  TBaseElement *found = Users().GetUser(10543);
  search.OnFound = [&](TBaseElement *element) { found = element; };
  search.ShowSearch();
  QTest::keyClick(search.Edit(), Qt::Key_Escape);
  EXPECT_EQ(found, nullptr);
  EXPECT_FALSE(search.isVisible());
}

}  // namespace
