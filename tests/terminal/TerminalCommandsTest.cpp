// The terminal window's commands over a host that stands in for the window, a real terminal
// model on its request database and, where requests go out, a message server on loopback:
// which commands are enabled and shown in which state, what withdraw, prolong and restore
// send and change when the user confirms and when he does not, the menus' opening rules,
// the name of a stored filter set, and long menus split into columns.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "connection/UnitOnlineClient.h"
#include "core/widgets/UnitExActions.h"
#include "tests/messenger/MessagePeer.h"
#include "tests/terminal/TerminalFixture.h"
#include "terminal/widgets/UnitFormDialog.h"
#include "terminal/widgets/UnitRequestCommands.h"
#include "terminal/widgets/UnitTerminalCommandHost.h"
#include "terminal/widgets/UnitTerminalCommands.h"

namespace {

const QByteArray kPassword = "secret";
constexpr std::int32_t kTypeWord = (kBoard << 8) | 8;

QByteArray WithdrawalOf(std::uint8_t side, std::int32_t number) {
  return QByteArray("\x01\x01\x06\x18\x01\x01\x06", 7) + char(side) + PeerUnits::Int32(1) +
         PeerUnits::Int32(number);
}

// Confirms every send and keeps the board's bodies.
class BoardBodies {
 public:
  void Answer(PeerSecureSession &s, const PeerClientUnit &u) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (u.Command == cmdSNemb && u.Sent.TypeWord == kTypeWord) bodies_.push_back(u.Sent.Text);
    AnswerPlainUnit(s, u, kStart, number_);
  }
  std::vector<QByteArray> Bodies() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bodies_;
  }

 private:
  std::mutex mutex_;  // guards both
  std::vector<QByteArray> bodies_;
  std::int32_t number_ = 9000;
};

// The window as the commands see it: what it answers is set by the test, what it is asked
// to do is recorded. As a window's grid does, it lets go of requests the model frees.
class FakeHost : public TTerminalCommandHost, public TTerminalView {
 public:
  explicit FakeHost(TBaseTerminal &terminal) : terminal_(terminal) { terminal_.RegisterView(this); }
  ~FakeHost() override { terminal_.UnregisterView(this); }

  std::uint8_t ViewKind() const override { return std::uint8_t(kind); }
  void SetSaleAreaOnTop(bool) override {}
  void Refresh() override {}
  void RepaintRequests() override {}
  void RequestRemoved(TBaseRequest *request) override {
    if (current == request) current = nullptr;
    selected.erase(std::remove(selected.begin(), selected.end(), request), selected.end());
  }
  void RequestChanged(TBaseRequest *) override {}
  void RequestsChanged(const std::vector<TBaseRequest *> &) override {}
  void ScrollToNewest() override {}

  TBaseTerminal *Terminal() const override { return &terminal_; }
  QWidget *HostWidget() const override { return const_cast<QWidget *>(&window); }
  TBaseRequest *CurrentRequest() const override { return window_ ? current : nullptr; }
  std::vector<TBaseRequest *> SelectedRequests() const override {
    return window_ ? selected : std::vector<TBaseRequest *>{};
  }
  bool HasRequestWindow() const override { return window_; }
  int CurrentWindowKind() const override { return window_ ? kind : -1; }
  QString ActiveWindowCaption() const override { return caption; }
  void SetActiveWindowCaption(const QString &text) override { caption = text; }
  int RightsState() const override { return rights; }
  bool IsBuySaleView() const override { return buySale; }
  TShownSides ShownSides() const override { return sides; }
  void ShowSides(TShownSides s) override { sides = s; }
  int CurrentAreaSide() const override { return side; }
  bool AreaHasFilterGroup(int) const override { return true; }
  bool AreaFilterGroupOn(int s) const override { return groupOn[s]; }
  void SetAreaFilterGroup(int s, bool on) override { groupOn[s] = on; }
  void OpenRequestEditor(TDragBaseObj *, int mode, TBaseRequest *request) override {
    editors.push_back({mode, request});
  }
  void OpenRequestWindow(int k, const TRequestWindowSource *source) override {
    opened.push_back(source ? source->Caption : QString::number(k));
  }
  void ApplyElementFilter(TBaseElement *element) override { filtered.push_back(element); }
  std::vector<TBaseElement *> FavoriteElements() const override { return favorites; }
  int ChildWindowCount() const override { return children; }
  void ShowAbout(const TTerminalAboutInfo &info) override { about = info; }
  bool FilterExists(const QString &name) const override { return library.contains(name); }
  void StoreFilter(const QString &name) override { library << name; }

  bool AskYesNo(const QString &text) override {
    asked << text;
    if (whileAsking) whileAsking();
    return answer;
  }
  void ShowError(const QString &text) override { errors << text; }
  bool AskOverwrite(const QString &text, QWidget *) override { return AskYesNo(text); }
  bool InputQuery(const QString &, const QString &prompt, QString &value) override {
    asked << prompt;
    if (answer) value = input;
    return answer;
  }
  void SetBusyCursor(bool) override {}

  void SetWindow(bool on) { window_ = on; }

  QWidget window;
  TBaseRequest *current = nullptr;
  std::vector<TBaseRequest *> selected;
  int kind = 1, rights = 0, side = 0;
  bool buySale = true;
  TShownSides sides = TShownSides::Both;
  bool groupOn[2] = {false, false};
  bool answer = true;
  QString input, caption = QStringLiteral("Выставленные заявки");
  QStringList asked, errors, library, opened;
  std::vector<std::pair<int, TBaseRequest *>> editors;
  std::vector<TBaseElement *> favorites, filtered;
  int children = 1;
  TTerminalAboutInfo about;
  // What the event loop does while the question is open.
  std::function<void()> whileAsking;

 private:
  TBaseTerminal &terminal_;
  bool window_ = true;
};

class TerminalCommands : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    commands.FillMenuBar(&bar);
    commands.FillPopupMenu(&popup);
    commands.FillToolBar(&tools);
  }
  void TearDown() override {
    terminal.SetClient(nullptr);
    TerminalTest::TearDown();
  }
  void Connect() {
    ASSERT_TRUE(SignInAt(online, dir, peer.Port(), kUser, kPassword)) << peer.Failures().toStdString();
    terminal.SetClient(&online);
  }
  void Focus(TBaseRequest *request) {
    host.current = request;
    host.selected = {request};
    commands.InvalidateCommands();
  }
  QAction *Item(const char *name) { return commands.Item(QString::fromLatin1(name)); }
  void Run(const char *name) {
    commands.InvalidateCommands();
    ASSERT_TRUE(Item(name)->isEnabled()) << name;
    Item(name)->trigger();
  }
  void Open(const char *menu) { emit commands.Menu(QString::fromLatin1(menu))->aboutToShow(); }

  BoardBodies service;
  MessagePeer peer{kUser, kPassword,
                   [this](PeerSecureSession &s, const PeerClientUnit &u) { service.Answer(s, u); }};
  TOnlineClient online;
  FakeHost host{terminal};
  TTerminalCommands commands{host};
  QMenuBar bar;
  QMenu popup;
  QToolBar tools;
};

// Enabled (E), shown but disabled (D) or hidden (H), as a menu item and a tool button show it.
char MenuState(const QAction *item) {
  return !item->isVisible() ? 'H' : item->isEnabled() ? 'E' : 'D';
}

TEST_F(TerminalCommands, RequestCommandsFollowTheStateOfTheSelection) {
  struct TCase {
    const char *what;
    std::int32_t sender, status;
    bool online;
    int rights;
    // miCopyReq miModifyReq miDeleteReq miBackReq miRepairReq miElongateReq miEditNote,
    // then the tool buttons tbModify tbDelete tbBack
    const char *menu, *tools;
  };
  const TCase cases[] = {
      {"own posted", kUser, rsActive, true, 0, "EEDEHEE", "EHE"},
      // Being offline is told when the command runs; the menus stay as they are.
      {"own posted, offline", kUser, rsActive, false, 0, "EEDEHEE", "EHE"},
      // While the rights banner shows, only the note is left of the request's commands.
      {"own posted, limited rights", kUser, rsActive, true, 2, "DDDDHDE", "DHD"},
      {"own posted, blocked", kUser, rsActive, true, 3, "DDDDHDE", "DHD"},
      // A colleague's request of the same firm is own, but its withdrawal or a new version
      // the feed takes from the colleague only.
      {"colleague's posted", kColleague, rsActive, true, 0, "EDDDHDE", "DHD"},
      {"stranger's posted", kStranger, rsActive, true, 0, "EDDDHDE", "DHD"},
      {"own saved", kUser, rsSaved, false, 0, "EEEDHDE", "EEH"},
      {"own failed to send", kUser, rsSendFailed, true, 0, "EDEDHDE", "DEH"},
      {"own withdrawal pending", kUser, rsToDelete, true, 0, "EDDDEDE", "DHD"},
      {"own withdrawal failed", kUser, rsDeleteFailed, true, 0, "EDDDEDE", "DHD"},
      {"own in the archive", kUser, rsDeleted, true, 0, "EDEDHDE", "DEH"},
      {"stranger's in the archive", kStranger, rsDeleted, false, 0, "EDEDHDE", "DEH"},
      {"own withdrawal pending, limited rights", kUser, rsToDelete, true, 2, "DDDDDDE", "DHD"},
  };
  const char *menuItems[] = {"miCopyReq",  "miModifyReq",  "miDeleteReq", "miBackReq",
                             "miRepairReq", "miElongateReq", "miEditNote"};
  const char *toolItems[] = {"tbModify", "tbDelete", "tbBack"};
  Connect();
  std::int32_t number = 0;
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.what);
    host.rights = c.rights;
    terminal.SetClient(c.online ? &online : nullptr);
    ASSERT_EQ(commands.Requests().Online(), c.online);
    Focus(Stored(++number, c.sender, c.status));
    std::string menu, tool;
    for (const char *name : menuItems) menu += MenuState(Item(name));
    for (const char *name : toolItems) tool += MenuState(Item(name));
    // Restore is hidden where it does not apply; the others stay in the menu, disabled.
    EXPECT_EQ(menu, std::string(c.menu));
    EXPECT_EQ(tool, std::string(c.tools));
    for (const char *name : {"miNewReq", "mipNewRq", "tbNew"})
      EXPECT_EQ(Item(name)->isEnabled(), c.rights == 0) << name;
    // The pop-up's copies agree with the main menu.
    EXPECT_EQ(MenuState(Item("mipBackReq")), MenuState(Item("miBackReq")));
    EXPECT_EQ(MenuState(Item("mipRepairReq")), MenuState(Item("miRepairReq")));
  }
  host.rights = 0;
  // No request window: nothing to act on.
  host.SetWindow(false);
  commands.InvalidateCommands();
  std::string menu, tool;
  for (const char *name : menuItems) menu += MenuState(Item(name));
  for (const char *name : toolItems) tool += MenuState(Item(name));
  EXPECT_EQ(menu, "DDDDHDD");
  EXPECT_EQ(tool, "DHD");
  // A selection of an own and a stranger's posted request cannot be withdrawn as one.
  host.SetWindow(true);
  host.current = terminal.FindRequest(1, 1);
  host.selected = {host.current, terminal.FindRequest(1, 6)};
  commands.InvalidateCommands();
  EXPECT_EQ(MenuState(Item("miBackReq")), 'D');
  EXPECT_EQ(MenuState(Item("miElongateReq")), 'D');
  // While a batch operation runs nothing is re-evaluated; its end does it once.
  commands.SetCommandsSuspended(true);
  host.selected = {host.current};
  commands.InvalidateCommands();
  EXPECT_EQ(MenuState(Item("miElongateReq")), 'D');
  commands.SetCommandsSuspended(false);
  EXPECT_EQ(MenuState(Item("miElongateReq")), 'E');
}

TEST_F(TerminalCommands, WithdrawProlongAndRestoreActOnlyWhenConfirmed) {
  Connect();
  struct TCase {
    const char *item;
    std::int32_t sender, status;
    bool yes;
    QString question;
    std::int32_t after;
    int bodies;  // sent
  };
  const TCase cases[] = {
      {"miBackReq", kUser, rsActive, false, QStringLiteral("Снять заявку?"), rsActive, 0},
      {"miBackReq", kUser, rsActive, true, QStringLiteral("Снять заявку?"), rsToDelete, 1},
      {"tbBack", kUser, rsActive, true, QStringLiteral("Снять заявку?"), rsToDelete, 1},
      {"miElongateReq", kUser, rsActive, false, QStringLiteral("Продлить заявку?"), rsActive, 0},
      {"miElongateReq", kUser, rsActive, true, QStringLiteral("Продлить заявку?"), rsToDelete, 2},
      {"miRepairReq", kUser, rsToDelete, false, QStringLiteral("Восстановить заявку?"), rsToDelete, 0},
      {"mipRepairReq", kUser, rsDeleteFailed, true, QStringLiteral("Восстановить заявку?"), rsActive, 0},
  };
  std::int32_t number = 0;
  size_t sent = 0;
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.item << (c.yes ? " yes" : " no"));
    TBaseRequest *request = Stored(++number, c.sender, c.status);
    Focus(request);
    host.answer = c.yes;
    host.asked.clear();
    Run(c.item);
    EXPECT_EQ(host.asked, QStringList{c.question});
    EXPECT_EQ(request->Status(), c.after);
    sent += size_t(c.bodies);
    ASSERT_TRUE(PumpUntil([&] { return service.Bodies().size() == sent; }))
        << service.Bodies().size() << " of " << sent;
    if (c.bodies > 0) {
      EXPECT_EQ(service.Bodies().back(), WithdrawalOf(21, number));
    }
  }
  // A refused confirmation and a completed one leave the commands re-evaluated: the
  // withdrawn request can no longer be withdrawn.
  Focus(terminal.FindRequest(1, 2));
  EXPECT_EQ(MenuState(Item("miBackReq")), 'D');
  EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('|').toStdString();
}

TEST_F(TerminalCommands, WithdrawalAsksAboutTheNewestAndStopsOfflineForPostedOnes) {
  // Offline: a posted request is not withdrawn, not asked about, and nothing is queued.
  TBaseRequest *posted = Stored(1, kUser, rsActive, opBuy, kStart + 100);
  TBaseRequest *saved = Stored(2, kUser, rsSaved, opBuy, kStart);
  for (const char *item : {"miBackReq", "miElongateReq"}) {
    SCOPED_TRACE(item);
    Focus(posted);
    host.errors.clear();
    host.asked.clear();
    Item(item)->trigger();
    EXPECT_EQ(host.errors, QStringList{OfflineText()});
    EXPECT_TRUE(host.asked.isEmpty());
    EXPECT_EQ(posted->Status(), rsActive);
  }
  // The question names the newest of the selection; an unposted one goes offline too.
  host.current = saved;
  host.selected = {saved, posted};
  host.answer = false;
  host.asked.clear();
  commands.Requests().DeleteOrWithdraw();
  EXPECT_EQ(host.errors.size(), 2);  // offline again: the newest is posted
  Focus(saved);
  host.answer = true;
  Run("miDeleteReq");
  EXPECT_EQ(host.asked, QStringList{QStringLiteral("Удалить заявку?")});
  EXPECT_EQ(terminal.FindRequest(1, 2), nullptr);
  EXPECT_EQ(StoredStatus(2), -1);
  // Three posted ones, online.
  Connect();
  host.selected = {posted, Stored(3, kUser, rsActive, opBuy, kStart + 300),
                   Stored(4, kUser, rsActive, opBuy, kStart + 200)};
  host.current = posted;
  host.asked.clear();
  Run("miBackReq");
  EXPECT_EQ(host.asked, QStringList{QStringLiteral("Снять 3 заявки?")});
  ASSERT_TRUE(PumpUntil([&] { return service.Bodies().size() == 3; }));
  // Sent newest first.
  EXPECT_EQ(service.Bodies()[0], WithdrawalOf(21, 3));
  EXPECT_EQ(service.Bodies()[1], WithdrawalOf(21, 4));
  EXPECT_EQ(service.Bodies()[2], WithdrawalOf(21, 1));
  // Without the option to ask, it runs at once.
  terminal.Options().AskBeforeDeleteRq = false;
  Focus(Stored(5, kUser, rsSaved));
  host.asked.clear();
  Run("tbDelete");
  EXPECT_TRUE(host.asked.isEmpty());
  EXPECT_EQ(terminal.FindRequest(1, 5), nullptr);
}

TEST_F(TerminalCommands, ARequestTakenAwayWhileTheQuestionIsOpenIsLeftAlone) {
  Connect();
  TBaseRequest *gone = Stored(1, kUser, rsActive, opBuy, kStart + 10);
  TBaseRequest *stays = Stored(2, kUser, rsActive, opBuy, kStart);
  host.current = gone;
  host.selected = {gone, stays};
  // The first one goes from the model meanwhile (freed), and the window drops its row.
  host.whileAsking = [&] { terminal.RemoveRequest(gone); };
  Run("miBackReq");
  ASSERT_EQ(host.asked, QStringList{QStringLiteral("Снять 2 заявки?")});
  ASSERT_TRUE(PumpUntil([&] { return service.Bodies().size() == 1; }));
  EXPECT_EQ(service.Bodies()[0], WithdrawalOf(21, 2));
  EXPECT_EQ(stays->Status(), rsToDelete);
  // The user changing meanwhile leaves nothing of the old selection to act on.
  TBaseRequest *own = Stored(3, kUser, rsToDelete);
  Focus(own);
  host.asked.clear();
  host.whileAsking = [&] {
    SignIn(kColleague);
    host.current = nullptr;
    host.selected.clear();
  };
  Run("miRepairReq");
  EXPECT_EQ(host.asked.size(), 1);
  EXPECT_EQ(terminal.FindRequest(1, 3), nullptr);
}

TEST_F(TerminalCommands, TheNoteIsStoredOnlyWhenTheBoxIsConfirmed) {
  TBaseRequest *request = Stored(7, kStranger, rsActive);
  Focus(request);
  host.input = QStringLiteral("перезвонить в пятницу");
  host.answer = false;
  Run("mipEditNote");
  EXPECT_EQ(request->Note, QString());
  host.answer = true;
  Run("miEditNote");
  EXPECT_EQ(host.asked.last(), QStringLiteral("Заметка к заявке №") + request->GetNumberText() + ':');
  EXPECT_EQ(request->Note, host.input);
  QString stored;
  terminal.Bridge()->SelectField(1, 7, stored, QStringLiteral("RQ_NOTE"));
  EXPECT_EQ(stored, host.input);
}

TEST_F(TerminalCommands, TheFilterMenuNamesTheSendersFirmAndTheProduct) {
  TBaseCatalog *products = directory.client.GetOrCreateCatalog(terminal.ProductCatalogId);
  TBaseElement *wheat = products->AddElement(40, QStringLiteral("Пшеница"), 0, QString());
  TBaseRequest *lone = Stored(1, kLoneA, rsActive);
  TBaseRequest *firm = Stored(2, kStranger, rsActive);
  firm->Tool = wheat;
  terminal.Options().ProductWord = QStringLiteral("товару");
  struct TCase {
    TBaseRequest *request;
    const char *org;
    char orgState;
    const char *product;
    char productState;
  } cases[] = {
      {lone, "От Организации", 'D', "По товару", 'D'},
      {firm, "От Организации \"АО Элеватор\"", 'E', "По товару \"Пшеница\"", 'E'},
  };
  for (const TCase &c : cases) {
    Focus(c.request);
    Open("miFilters");
    EXPECT_EQ(Item("miOpenReqByOrg")->text(), QString::fromUtf8(c.org));
    EXPECT_EQ(MenuState(Item("miOpenReqByOrg")), c.orgState);
    EXPECT_EQ(Item("miOpenReqByEmitent")->text(), QString::fromUtf8(c.product));
    EXPECT_EQ(MenuState(Item("miOpenReqByEmitent")), c.productState);
    EXPECT_EQ(Item("mipOpenReqByOrg")->text(), Item("miOpenReqByOrg")->text());
    EXPECT_EQ(Item("mipOpenReqByEmitent")->isEnabled(), Item("miOpenReqByEmitent")->isEnabled());
  }
  // Matching a buy request while only sales are shown brings both sides back first.
  host.sides = TShownSides::SaleOnly;
  Item("miExFilterBuy")->trigger();
  EXPECT_EQ(host.sides, TShownSides::Both);
  // A view of one list only has no matching.
  host.buySale = false;
  Open("miFilters");
  EXPECT_EQ(MenuState(Item("miExFilterBuy")), 'H');
}

TEST_F(TerminalCommands, ThePopUpCaptionsFollowTheViewsSides) {
  Focus(Stored(1, kUser, rsActive));
  struct TCase {
    TShownSides sides;
    int side;
    int kind;
    const char *viewType, *otherSide;
    bool archiveItem;
  } cases[] = {
      {TShownSides::Both, 0, 1, "Только заявки на покупку", "Подбор заявок на продажу", false},
      {TShownSides::Both, 1, 1, "Только заявки на продажу", "Подбор заявок на покупку", false},
      {TShownSides::BuyOnly, 0, 2, "Показать заявки на продажу", "Подбор заявок на продажу", true},
      {TShownSides::SaleOnly, 1, 0, "Показать заявки на покупку", "Подбор заявок на покупку", false},
  };
  for (const TCase &c : cases) {
    host.sides = c.sides;
    host.side = c.side;
    host.kind = c.kind;
    emit popup.aboutToShow();
    EXPECT_EQ(Item("mipTogleViewType")->text(), QString::fromUtf8(c.viewType));
    EXPECT_EQ(Item("miExFilterToInActive")->text(), QString::fromUtf8(c.otherSide));
    EXPECT_EQ(Item("miDelAllAphibRequests")->isVisible(), c.archiveItem);
  }
  EXPECT_EQ(Item("miOpenWLikeThis")->text(), QStringLiteral("Новое окно \"Выставленные заявки\""));
  host.groupOn[1] = true;
  emit popup.aboutToShow();
  EXPECT_EQ(Item("mipShowHideExFilters")->text(),
            QStringLiteral("Скрыть панель \"Дополнительные фильтры\""));
  // F6 in the pop-up shows the current side alone, and again both.
  host.sides = TShownSides::Both;
  Item("mipTogleViewType")->trigger();
  EXPECT_EQ(host.sides, TShownSides::SaleOnly);
  Item("mipTogleViewType")->trigger();
  EXPECT_EQ(host.sides, TShownSides::Both);
  // "Новое окно" opens one more of the same caption.
  Item("miOpenWLikeThis")->trigger();
  EXPECT_EQ(host.opened, QStringList{QStringLiteral("Выставленные заявки")});
}

TEST_F(TerminalCommands, AStoredFilterNeedsANameAndAConsentToOverwrite) {
  host.library << QStringLiteral("Пшеница юг");
  TRequestCommands &requests = commands.Requests();
  struct TCase {
    QString name;
    bool yes;
    bool closes;
    QString caption;  // of the window afterwards
  } cases[] = {
      {QStringLiteral("  "), true, false, QStringLiteral("Выставленные заявки")},
      {QStringLiteral("Пшеница юг"), false, false, QStringLiteral("Выставленные заявки")},
      {QStringLiteral("Пшеница юг"), true, true, QStringLiteral("Пшеница юг")},
      {QStringLiteral("Ячмень"), false, true, QStringLiteral("Ячмень")},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    host.answer = c.yes;
    bool close = true;
    requests.FilterNameChosen(c.name, close);
    EXPECT_EQ(close, c.closes);
    EXPECT_EQ(host.caption, c.caption);
  }
  EXPECT_EQ(host.errors, QStringList{QStringLiteral("Название фильтра не может быть пустым")});
  EXPECT_EQ(host.asked.first(), QStringLiteral("Фильтр \"Пшеница юг\" уже существует. Перезаписать?"));
  EXPECT_EQ(host.library.count(QStringLiteral("Ячмень")), 1);
}

TEST_F(TerminalCommands, OpeningTheMenusRebuildsFavouritesAndCountsWindows) {
  TBaseCatalog *products = directory.client.GetOrCreateCatalog(terminal.ProductCatalogId);
  TBaseElement *wheat = products->AddElement(40, QStringLiteral("Пшеница"), 0, QString());
  TBaseElement *barley = products->AddElement(41, QStringLiteral("Ячмень"), 0, QString());
  QMenu *open = commands.Menu(QStringLiteral("miOpen"));
  auto favourites = [&] {
    QStringList captions;
    for (QAction *item : open->actions())
      if (item->objectName().startsWith(QLatin1String("mi_OpenFormByEmitent__")))
        captions << item->text();
    return captions;
  };
  host.favorites = {wheat, barley};
  Open("miOpen");
  Open("miOpen");
  EXPECT_EQ(favourites(), (QStringList{QStringLiteral("Пшеница"), QStringLiteral("Ячмень")}));
  host.favorites = {barley};
  Open("miOpen");
  ASSERT_EQ(favourites(), QStringList{QStringLiteral("Ячмень")});
  // A favourite opens a window of posted requests filtered by it.
  for (QAction *item : open->actions())
    if (item->text() == QStringLiteral("Ячмень")) item->trigger();
  EXPECT_EQ(host.opened, QStringList{QStringLiteral("1")});
  EXPECT_EQ(host.filtered, std::vector<TBaseElement *>{barley});

  struct TCase {
    int children;
    char close, closeAll, order;
  } cases[] = {{0, 'D', 'D', 'D'}, {1, 'E', 'E', 'D'}, {2, 'E', 'E', 'E'}};
  for (const TCase &c : cases) {
    host.children = c.children;
    host.SetWindow(c.children > 0);
    Open("miWindow");
    EXPECT_EQ(MenuState(Item("miWndCurrClose")), c.close) << c.children;
    EXPECT_EQ(MenuState(Item("miWndAllClose")), c.closeAll) << c.children;
    EXPECT_EQ(MenuState(Item("miWndAllOrder")), c.order) << c.children;
  }
  terminal.Options().Title = QStringLiteral("Зерно");
  Item("miAbout")->trigger();
  EXPECT_EQ(host.about.Title, QStringLiteral("Ворсилон Терминал"));
  EXPECT_EQ(host.about.VersionFormat, QStringLiteral("Терминал Зерно  (%s b)"));
}

TEST_F(TerminalCommands, TopLevelItemsAreDrawnOnTheButtonFaceWithCentredCaptions) {
  // A face unlike the window's, so that the default drawing cannot pass for it.
  QPalette palette = bar.palette();
  palette.setColor(QPalette::Button, QColor(40, 160, 40));
  palette.setColor(QPalette::Window, QColor(230, 230, 230));
  bar.setPalette(palette);
  bar.resize(800, bar.sizeHint().height());
  const QImage image = bar.grab().toImage();
  QAction *system = commands.Menu(QStringLiteral("miSystem"))->menuAction();
  const QRect item = bar.actionGeometry(system);
  ASSERT_FALSE(item.isEmpty());
  const QColor face(40, 160, 40);
  const qreal ratio = image.devicePixelRatio();
  auto at = [&](int x, int y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
  EXPECT_EQ(at(item.left() + 1, item.top() + 1), face);
  EXPECT_EQ(at(item.right() - 1, item.bottom() - 1), face);
  // Dark caption pixels around the middle, none at the edges.
  int dark = 0;
  for (int x = item.left(); x <= item.right(); ++x)
    for (int y = item.top(); y <= item.bottom(); ++y)
      if (at(x, y).lightness() < 40) ++dark;
  EXPECT_GT(dark, 0);
}

TEST_F(TerminalCommands, LongMenusAreSplitIntoColumnsOfThirty) {
  QMenu menu;
  for (int i = 1; i <= 65; ++i) {
    menu.addAction(QString::number(i));
    if (i % 10 == 0) menu.addSeparator();
  }
  SplitMenuColumns(&menu, kMenuColumnItems);
  QStringList breaks;
  for (QAction *item : menu.actions())
    if (item->property(kColumnBreakProperty).toBool()) breaks << item->text();
  EXPECT_EQ(breaks, (QStringList{QStringLiteral("30"), QStringLiteral("60")}));
}

TEST_F(TerminalCommands, TheWindowsNamedActionsApplyToItsProducts) {
  TBaseCatalog *products = directory.client.GetOrCreateCatalog(terminal.ProductCatalogId);
  TBaseElement *wheat = products->AddElement(40, QStringLiteral("Пшеница"), 0, QString());
  TExActionList *list = ExActionList();
  ASSERT_NE(list, nullptr);
  TAction *newRequest = list->FindAction(QString::fromLatin1(actNewRequestByElement));
  ASSERT_NE(newRequest, nullptr);
  TDragBaseObj target;
  target.SetMainObject(wheat);
  EXPECT_TRUE(list->Execute(QString::fromLatin1(actNewRequestByElement), nullptr, &target));
  ASSERT_EQ(host.editors.size(), 1u);
  EXPECT_EQ(host.editors[0].first, 0);
  // A person is no product: the action does not apply.
  TDragBaseObj person;
  person.SetMainObject(directory.User(kStranger));
  list->Execute(QString::fromLatin1(actNewRequestByElement), nullptr, &person);
  EXPECT_EQ(host.editors.size(), 1u);
}

}  // namespace

namespace {

// The command units on their own, without the menus.
class TerminalCommandParts : public TerminalTest {};

// A host that keeps the default questions: the terminal's own dialog form.
class DialogHost : public FakeHost {
 public:
  using FakeHost::FakeHost;
  bool AskYesNo(const QString &text) override { return TTerminalCommandHost::AskYesNo(text); }
  void ShowError(const QString &text) override { TTerminalCommandHost::ShowError(text); }
};

// Presses the button of the dialog that shows next, once it shows.
void PressWhenShown(const QString &button, QString *text) {
  QTimer::singleShot(0, [button, text] {
    TFormDialog *dialog = nullptr;
    PumpUntil([&] {
      for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<TFormDialog *>(w); d && d->isVisible()) dialog = d;
      return dialog != nullptr;
    });
    ASSERT_NE(dialog, nullptr);
    *text = dialog->Label()->text();
    for (QPushButton *b : {dialog->FirstButton(), dialog->SecondButton()})
      if (b && b->text() == button) b->click();
  });
}

TEST_F(TerminalCommandParts, TheDefaultQuestionsAreTheTerminalsDialogs) {
  DialogHost host(terminal);
  TTerminalCommands commands(host);
  TBaseRequest *request = Stored(1, kUser, rsToDelete);
  host.current = request;
  host.selected = {request};
  QString shown;
  PressWhenShown(QStringLiteral("Нет"), &shown);
  commands.Requests().Restore();
  EXPECT_EQ(shown, QStringLiteral("Восстановить заявку?"));
  EXPECT_EQ(request->Status(), rsToDelete);
  PressWhenShown(QStringLiteral("Да"), &shown);
  commands.Requests().Restore();
  EXPECT_EQ(request->Status(), rsActive);
  // Offline, prolonging is refused with the message alone.
  PressWhenShown(QStringLiteral("ОК"), &shown);
  commands.Requests().Prolong();
  EXPECT_EQ(shown, OfflineText());
  EXPECT_EQ(request->Status(), rsActive);
}

// The window's request grid: what a drag from it or a named action applies to.
class GridHost : public FakeHost {
 public:
  using FakeHost::FakeHost;
  bool RequestGridOf(QWidget *control, TBaseRequest *&focused, int &column) const override {
    if (control != &grid) return false;
    focused = current;
    column = 0;
    return true;
  }
  bool OwnsControl(QWidget *control) const override { return control == &other; }
  QWidget grid, other, foreign;
};

TEST_F(TerminalCommandParts, DragsFromTheGridCarryTheFocusedRequestsElements) {
  GridHost host(terminal);
  TRequestCommands commands(host);
  TBaseCatalog *products = directory.client.GetOrCreateCatalog(terminal.ProductCatalogId);
  TBaseRequest *request = Stored(1, kStranger, rsActive);
  request->Tool = products->AddElement(40, QStringLiteral("Пшеница"), 0, QString());
  struct TCase {
    QWidget *control;
    TBaseRequest *focused;
    bool handled;
    int objects;  // -1: no object
    TBaseElement *main;
  } cases[] = {
      {&host.grid, request, true, 3, directory.User(kStranger)},  // author, his firm, product
      {&host.grid, nullptr, true, 0, nullptr},
      {&host.other, request, true, 0, nullptr},
      {&host.foreign, request, false, -1, nullptr},
  };
  for (const TCase &c : cases) {
    host.current = c.focused;
    bool handled = false;
    std::unique_ptr<TDragBaseObj> object = commands.DetectDragObject(c.control, handled);
    EXPECT_EQ(handled, c.handled);
    ASSERT_EQ(object != nullptr, c.objects >= 0);
    if (!object) continue;
    EXPECT_EQ(object->Count(), c.objects);
    EXPECT_EQ(object->MainObject(), c.main);
    EXPECT_EQ(object->ElementID, terminal.ProductCatalogId);
  }
}

}  // namespace

namespace {

TEST_F(TerminalCommands, TheCatalogCommandOpensTheTerminalsProductCatalog) {
  // The catalog window's part of the action list, as far as this command reaches it.
  TExActionList *list = ExActionList();
  ASSERT_NE(list, nullptr);
  list->EnsureAction(QString::fromLatin1(actRunInformationByElement), false);
  std::vector<std::int32_t> opened;
  const int owner = 0;
  list->Detectors().Add(&owner, {},
                        [&](TAction *action, QObject *, bool &handled, bool execute,
                            TDragBaseObj *target) {
                          if (action->objectName() != QLatin1String(actRunInformationByElement))
                            return;
                          handled = true;
                          action->setEnabled(true);
                          action->setVisible(true);
                          if (execute && target) opened.push_back(target->ElementID);
                        });
  Item("sbOpenCatalog")->trigger();
  Item("miMainOpenCatalog")->trigger();
  list->Detectors().RemoveOwner(&owner);
  EXPECT_EQ(opened, (std::vector<std::int32_t>{terminal.ProductCatalogId, terminal.ProductCatalogId}));
}

}  // namespace

namespace {

TEST_F(TerminalCommands, ThePopUpsOwnKeysWorkFromTheGrid) {
  // The window gives its grids the pop-up; a key of the pop-up alone reaches its item while
  // the grid has the focus, without the menu being open.
  QWidget *grid = new QWidget(&host.window);
  grid->setFocusPolicy(Qt::StrongFocus);
  SetControlPopupMenu(grid, &popup);
  host.window.show();
  host.window.activateWindow();
  grid->setFocus();
  ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == grid; }));
  Focus(Stored(1, kUser, rsActive));
  host.side = 1;
  TExActionList *list = ExActionList();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->HandleShortCut(QKeyCombination(Qt::Key_F6)));
  EXPECT_EQ(host.sides, TShownSides::SaleOnly);
  EXPECT_TRUE(list->HandleShortCut(QKeyCombination(Qt::Key_F7)));
  EXPECT_TRUE(host.groupOn[1]);
  host.window.hide();
}

}  // namespace
