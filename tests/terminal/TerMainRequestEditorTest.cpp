// The grain market's new-request window and calculator as the trader opens them from a
// signed-in terminal window offscreen, the window's terminal on a loopback message service:
// the tool bar's "new request" opens the dialog in a window of its own, what is sent reaches
// the service and comes back as the user's own request, a copy and a change open filled in,
// one asked for on a product starts on it, and the calculator opens on the request's prices
// and keeps its place. The products the trader keeps in the "Открыть" menu go with him.
#include <QCheckBox>
#include <QMdiArea>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <mutex>

#include "catalogs/UnitCatEdit.h"
#include "catalogs/UnitCatTree.h"
#include "catalogs/UnitEditGroupElements.h"
#include "connection/UnitRegContainer.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitWTButtons.h"
#include "core/widgets/UnitExActions.h"
#include "terminal/UnitNodeItems.h"
#include "terminal/UnitPriceText.h"
#include "terminal/UnitTarskCatalogs.h"
#include "terminal/UnitTarskTerminal.h"
#include "terminal/widgets/UnitBuySaleView.h"
#include "terminal/widgets/UnitFormChild.h"
#include "terminal/widgets/UnitFormNotMDI.h"
#include "terminal/widgets/UnitFormTerMain.h"
#include "terminal/widgets/UnitFrameEditProps.h"
#include "terminal/widgets/UnitFrameTarskCalc.h"
#include "terminal/widgets/UnitFrameTarskNewRequestWithProps.h"
#include "terminal/widgets/UnitFrameViewRequests.h"
#include "terminal/widgets/UnitTerMainCommands.h"
#include "terminal/widgets/UnitTerminalCommands.h"
#include "terminal/widgets/UnitTerminalKindUi.h"
#include "terminal/widgets/UnitViewArea.h"
#include "tests/terminal/TarskFixture.h"
// After the fixture: the peer needs the client's command codes.
#include "tests/messenger/MessagePeer.h"

namespace {

const QByteArray kPassword = "secret";
constexpr std::int32_t kTypeWord = (kTarskMessageType << 8) | 8;

// The market's terminal, reading request contents as the program's does.
class ReadingTarskTerminal : public TTarskTerminal {
 public:
  ReadingTarskTerminal() : readerUp_(BoardXml, reader_) {}

 private:
  TForumsBoardXmlReader reader_;
  TWayUpInstall<TBoardXmlReader> readerUp_;
};

class TerminalRequestEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    TBaseCatalogClient &client = directory.client;
    RegisterTarskCatalogs(client);
    AddMarket(directory);
    wheat = client.FindElement(kWheat, cidTarskProducts);
    barley = client.GetCatalog(cidTarskProducts)
                 ->AddElement(kWheat + 1, QStringLiteral("Ячмень"), 0, QString());
    wheat->SetContent(
        QStringLiteral("<tag name=\"protein\" caption=\"Протеин\" type=\"interval\"/>"));
    client.GetCatalog(cidTarskBasises)->AddElement(1, QStringLiteral("Самовывоз"), 0, QString());
    client.GetOrCreateCatalog(cidCurrency)
        ->AddElement(1, QStringLiteral("USD"), 0,
                     QStringLiteral("<exchange_rate>92,5</exchange_rate>"));
    // The user's firm lies in Rostov: a new request starts there.
    client.FindElement(7, cidOrgs)->AddParent(client.FindElement(kRostov, cidRegions), true);

    ASSERT_TRUE(SignInAt(online, dir, peer.Port(), kUser, kPassword))
        << peer.Failures().toStdString();
    MakeWindow();
    auto trader = std::make_unique<TTrader>(kUser, QByteArray(), QStringLiteral("trader"));
    trader->Rights = QStringLiteral("tarsk[30]");
    registration.SetActiveTrader(std::move(trader));
    ASSERT_EQ(window->Terminal().UserId(), kUser);
  }
  void TearDown() override { window.reset(); }

  // The terminal window, signed in at once when somebody is.
  void MakeWindow() {
    window = std::make_unique<TFormTerMain>(
        QStringLiteral("tarsk"), registration, directory.client, online, [this](const QString &) {
          auto terminal = std::make_unique<ReadingTarskTerminal>();
          terminal->SetKindName(QStringLiteral("tarsk"));
          terminal->Options().SetDataFolder(dir.path());
          return terminal;
        });
    window->OnShowMessage = [this](const QString &, const QString &text) { messages << text; };
    window->RegisterSignIn();
  }
  QAction *Item(const char *name) const {
    return window->Commands().Item(QString::fromLatin1(name));
  }
  // The favourite items of "Открыть" as its opening makes them: name and caption.
  QStringList FavoriteItems() const {
    QMenu *open = window->Commands().Menu(QStringLiteral("miOpen"));
    emit open->aboutToShow();
    QStringList items;
    for (QAction *item : open->actions())
      if (item->objectName().startsWith(QLatin1String("mi_OpenFormByEmitent__")))
        items << item->objectName().mid(22) + QLatin1Char('=') + item->text();
    return items;
  }

  TTarskTerminal &Terminal() const { return static_cast<TTarskTerminal &>(window->Terminal()); }
  // As the trader types it, so that the dialog takes it for his.
  static void Type(TFSEdit *edit, const QString &text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  static TFrameTarskNewRequest *FrameOf(QWidget *host) {
    auto *form = qobject_cast<TFormNotMDI *>(host);
    return form ? dynamic_cast<TFrameTarskNewRequest *>(form->Frame()) : nullptr;
  }
  // An own active request of the window's terminal, as its feed hands it over.
  TTarskRequest *Own(std::int32_t number) {
    std::unique_ptr<TBaseRequest> request = Terminal().NewUnownedRequest();
    auto &tarsk = static_cast<TTarskRequest &>(*request);
    tarsk.SenderId = kUser;
    tarsk.SetContent(FullContent(kUser, QStringLiteral("старая")));
    tarsk.ReadContent();
    tarsk.ServerId = 1;
    tarsk.Number = number;
    tarsk.PriceOrigin = poCurrencyDerived;
    tarsk.SetStatus(rsActive);
    tarsk.Date = kStart;
    tarsk.Lifetime = 132 * 3600;
    TRequestBatch batch;
    batch.Generation = Terminal().Generation();
    batch.Items.push_back({std::move(request), 0, 0, 0});
    Terminal().TakeBatch(std::move(batch));
    return static_cast<TTarskRequest *>(Terminal().FindRequest(1, number));
  }
  std::vector<PeerSentMessage> Sent() {
    std::lock_guard<std::mutex> lock(mutex);
    return sent;
  }
  // The user's own request of that note, once the terminal holds it.
  TBaseRequest *OwnWithNote(const QString &note) const {
    for (int i = 0; i < Terminal().RequestCount(); ++i) {
      TBaseRequest *request = Terminal().GetRequest(i);
      if (request->SenderId == kUser && request->Comment == note) return request;
    }
    return nullptr;
  }

  QTemporaryDir dir;
  TestDirectory directory;
  TRegContainer registration{[this](std::int32_t id) { return directory.User(id); }};
  TOnlineClient online;
  std::mutex mutex;  // guards sent and number, written on the peer's thread
  std::vector<PeerSentMessage> sent;
  std::int32_t number = 9000;
  MessagePeer peer{kUser, kPassword, [this](PeerSecureSession &s, const PeerClientUnit &u) {
                     std::lock_guard<std::mutex> lock(mutex);
                     if (u.Command == cmdGetInfoN || u.Command == cmdGetInfoT) {
                       s.Send(PeerUnits::Ok());
                       return;
                     }
                     if (u.Command == cmdSNemb && u.Sent.TypeWord == kTypeWord)
                       sent.push_back(u.Sent);
                     AnswerPlainUnit(s, u, kStart + 100, number);
                   }};
  QStringList messages;
  std::unique_ptr<TFormTerMain> window;
  TBaseElement *wheat = nullptr;
  TBaseElement *barley = nullptr;
};

TEST_F(TerminalRequestEditor, TheToolBarsNewRequestIsSentAndComesBackAsAnOwnRequest) {
  const int children = window->MdiArea()->subWindowList().size();
  window->findChild<QAction *>(QStringLiteral("tbNew"))->trigger();
  auto *host = window->findChild<TFormNotMDI *>();
  ASSERT_NE(host, nullptr);
  TFrameTarskNewRequest *frame = FrameOf(host);
  ASSERT_NE(frame, nullptr);
  // A window of its own over the terminal window, not one of its request windows.
  EXPECT_TRUE(host->isWindow());
  EXPECT_TRUE(host->isVisible());
  EXPECT_EQ(host->parentWidget(), window.get());
  EXPECT_EQ(window->MdiArea()->subWindowList().size(), children);
  EXPECT_EQ(host->windowTitle(), QStringLiteral("Новая заявка"));
  EXPECT_EQ(host->DefaultButton(), frame->bOk);
  EXPECT_EQ(frame->eValuteCourse->text(), QStringLiteral("92,5"))
      << "the dollar rate of the directory";
  EXPECT_NE(frame->comboRegion->SelectedElement(), nullptr) << "the region of the user's firm";

  // Escape leaves the dialog open: what the trader typed is not lost to a stray key.
  QTest::keyClick(frame->eSubject, Qt::Key_Escape);
  EXPECT_TRUE(host->isVisible());
  // Asked again, the open dialog comes up instead of a second one.
  EXPECT_EQ(window->OpenRequestEditor(0, nullptr), host);
  EXPECT_EQ(window->findChildren<TFormNotMDI *>().size(), 1);

  frame->CatTreeTool->SelectElement(wheat);
  ASSERT_EQ(frame->PropertyGrid->Items().Count(), 1);
  frame->PropertyGrid->TreeNewText(frame->PropertyGrid->Items().Items(0)->Values(0),
                                   QStringLiteral("12"));
  frame->cbValuteRate->click();
  Type(frame->ePriceRuble, QStringLiteral("9250"));
  Type(frame->eVolume, QStringLiteral("40"));
  frame->eSubject->setText(QStringLiteral("из окна"));
  // Ctrl+Enter in the window saves; the terminal's client takes the request out.
  const QPointer<TFormNotMDI> watched = host;
  QTest::keyClick(frame->eSubject, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_FALSE(frame->bOk->isEnabled()) << "until the service has answered";
  ASSERT_TRUE(PumpUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return watched.isNull();
  })) << "a success closes the window";
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].Value, 180 * 3600) << "the week's term";
  ASSERT_TRUE(PumpUntil([&] { return OwnWithNote(QStringLiteral("из окна")) != nullptr; }))
      << "the sent request is among the terminal's own";
  const auto *own = static_cast<const TTarskRequest *>(OwnWithNote(QStringLiteral("из окна")));
  EXPECT_DOUBLE_EQ(own->Price, 9250);
  EXPECT_DOUBLE_EQ(own->Volume, 40);
  EXPECT_EQ(own->Tool, wheat);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(TerminalRequestEditor, ANewRequestStartsOnTheSideOfTheRequestWindowInFront) {
  TFormChild *child = window->OpenChildWindow(1);
  delete child->widget();
  auto *view = new TFrameViewRequests(window->Terminal(), 1, nullptr);
  child->setWidget(view);
  window->MdiArea()->setActiveSubWindow(child);
  view->View().SetCurrentArea(&view->View().SaleArea());
  TFrameTarskNewRequest *frame = FrameOf(window->OpenRequestEditor(nrNew, nullptr));
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->rbSale->isChecked());
  frame->window()->close();
  // The trader goes to the buy grid.
  view->View().BuyArea().Tree()->setFocus();
  QCoreApplication::processEvents();
  ASSERT_EQ(view->View().CurrentArea(), &view->View().BuyArea());
  TFrameTarskNewRequest *old = frame;
  frame = FrameOf(window->OpenRequestEditor(nrNew, nullptr));
  ASSERT_NE(frame, nullptr);
  EXPECT_NE(frame, old) << "a closed dialog is not brought back";
  EXPECT_TRUE(frame->rbBuy->isChecked());
}

TEST_F(TerminalRequestEditor, ACopyAndAChangeOpenFilledInAndTakeEachOthersPlace) {
  TTarskRequest *source = Own(77);
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source->Tool, wheat);
  struct Case {
    int mode;
    QString title;
  };
  const Case cases[] = {
      {nrCopy, QStringLiteral("Новая заявка (копия %1)").arg(source->GetNumberText())},
      {nrChange, QStringLiteral("Новая заявка (изменение %1)").arg(source->GetNumberText())},
  };
  QPointer<QWidget> before;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    QWidget *host = window->OpenRequestEditor(c.mode, source);
    TFrameTarskNewRequest *frame = FrameOf(host);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(host->windowTitle(), c.title);
    EXPECT_EQ(frame->CatTreeTool->SelectedElement(), wheat);
    EXPECT_TRUE(frame->rbSale->isChecked());
    EXPECT_EQ(frame->ePriceRuble->text(), QStringLiteral("9000,5"));
    EXPECT_EQ(frame->ePriceValute->text(), QStringLiteral("100,25"));
    EXPECT_EQ(frame->eVolume->text(), QStringLiteral("500"));
    EXPECT_EQ(frame->eSubject->text(), QStringLiteral("старая"));
    EXPECT_TRUE(frame->cbValuteRate->isChecked()) << "the price origin of the source";
    // Another dialog takes the open one's place: one at a time.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(before.isNull());
    EXPECT_EQ(window->findChildren<TFormNotMDI *>().size(), 1);
    before = host;
  }
  // A change goes out as the new request and the withdrawal of its source.
  TFrameTarskNewRequest *change = FrameOf(before);
  change->eSubject->setText(QStringLiteral("новая"));
  change->bOk->click();
  ASSERT_TRUE(PumpUntil([&] { return Sent().size() == 2; }));
  EXPECT_EQ(source->Status(), rsToDelete);
  EXPECT_TRUE(PumpUntil([&] { return OwnWithNote(QStringLiteral("новая")) != nullptr; }));
}

TEST_F(TerminalRequestEditor, TheCalculatorOpensOnTheRequestsPricesAndKeepsItsPlace) {
  TTarskRequest *source = Own(78);
  ASSERT_NE(source, nullptr);
  window->resize(900, 700);
  window->RunCalculator(QString(), source);
  auto &kind = static_cast<TTarskTerminalKindUi &>(window->KindUi());
  auto *host = qobject_cast<TFormNotMDI *>(kind.CalculatorWindow());
  ASSERT_NE(host, nullptr);
  auto *frame = dynamic_cast<TFrameTarskCalc *>(host->Frame());
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(host->isVisible());
  EXPECT_EQ(host->parentWidget(), window.get());
  EXPECT_EQ(host->windowTitle(), QStringLiteral("Финансовый калькулятор"));
  EXPECT_EQ(frame->ePriceRuble->text(), QStringLiteral("9000,5"));
  EXPECT_EQ(frame->eVolume->text(), QStringLiteral("500"));
  // The price origin checks the rouble price and the rate: the currency price follows.
  EXPECT_TRUE(frame->PriceRubleBox->isChecked());
  EXPECT_TRUE(frame->ValuteBox->isChecked());
  EXPECT_EQ(frame->ePriceValute->text(), FormatPrice(RoundPrice(9000.5 / 92.5)));
  // Centred in the terminal window the first time.
  const QPoint centred = host->geometry().center() - window->geometry().center();
  EXPECT_LE(centred.manhattanLength(), 2);

  // Open again, the same window takes the new state; nothing for no request.
  window->RunCalculator(QString(), nullptr);
  EXPECT_EQ(kind.CalculatorWindow(), host);
  EXPECT_EQ(frame->eVolume->text(), QStringLiteral("500"));

  // Escape closes it through its creator, which keeps its place for the next one.
  const QPoint moved = window->geometry().topLeft() + QPoint(30, 40);
  host->setGeometry(QRect(moved, host->size()));
  QTest::keyClick(frame->eVolume, Qt::Key_Escape);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(kind.CalculatorWindow(), nullptr);
  window->RunCalculator(QString(), source);
  ASSERT_NE(kind.CalculatorWindow(), nullptr);
  EXPECT_EQ(kind.CalculatorWindow()->geometry().topLeft(), moved);
}

TEST(TerminalRequestEditorKinds, AKindWithoutANewRequestFrameOpensNothing) {
  TestDirectory directory;
  TRegContainer registration{[&directory](std::int32_t id) { return directory.User(id); }};
  TOnlineClient online;
  QTemporaryDir dir;
  TFormTerMain window(QStringLiteral("plain"), registration, directory.client, online,
                      [&dir](const QString &) {
                        auto terminal = std::make_unique<TestTerminal>();
                        terminal->Options().SetDataFolder(dir.path());
                        return terminal;
                      });
  EXPECT_EQ(window.OpenRequestEditor(0, nullptr), nullptr);
  EXPECT_TRUE(window.findChildren<TFormNotMDI *>().isEmpty());
}

// A widget that reads its terminal as it goes, as the new-request frame may.
class TerminalReader : public QWidget {
 public:
  TerminalReader(TBaseTerminal &terminal, QWidget *parent) : QWidget(parent), terminal_(terminal) {}
  ~TerminalReader() override { LastUser = terminal_.UserId(); }
  static inline std::int32_t LastUser = 0;

 private:
  TBaseTerminal &terminal_;
};

TEST_F(TerminalRequestEditor, AnOpenNewRequestWindowGoesBeforeTheTerminal) {
  const QPointer<QWidget> editor = window->OpenRequestEditor(0, nullptr);
  ASSERT_FALSE(editor.isNull());
  new TerminalReader(window->Terminal(), editor);
  TerminalReader::LastUser = 0;
  window.reset();
  EXPECT_TRUE(editor.isNull());
  EXPECT_EQ(TerminalReader::LastUser, kUser);
}

TEST_F(TerminalRequestEditor, ANewRequestOnAProductStartsOnThatProduct) {
  TExActionList *actions = ExActionList();
  ASSERT_NE(actions, nullptr);
  TDragBaseObj target;
  target.SetMainObject(barley);
  ASSERT_TRUE(actions->Execute(QString::fromLatin1(actNewRequestByElement), nullptr, &target));
  auto *host = window->findChild<TFormNotMDI *>();
  TFrameTarskNewRequest *frame = FrameOf(host);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->CatTreeTool->SelectedElement(), barley);
  // Asked for on another product, the open dialog comes up on that one.
  target.SetMainObject(wheat);
  ASSERT_TRUE(actions->Execute(QString::fromLatin1(actNewRequestByElement), nullptr, &target));
  EXPECT_EQ(window->findChildren<TFormNotMDI *>().size(), 1);
  EXPECT_EQ(frame->CatTreeTool->SelectedElement(), wheat);
  EXPECT_EQ(frame->PropertyGrid->Items().Count(), 1) << "the product's properties";
  // One waiting for the server's answer keeps the product it was sent with.
  frame->bOk->setEnabled(false);
  target.SetMainObject(barley);
  window->CommandHost().OpenRequestEditor(&target, nrNew, nullptr);
  EXPECT_EQ(frame->CatTreeTool->SelectedElement(), wheat);
}

TEST_F(TerminalRequestEditor, FavouriteProductsOfTheOpenMenuOpenTheirRequestsAndStayTheUsers) {
  TTarskRequest *own = Own(79);
  ASSERT_NE(own, nullptr);
  TFrameViewRequests *view = window->CurrentFrame();
  ASSERT_NE(view, nullptr);
  view->View().SetCurrentArea(&view->View().SaleArea());
  ASSERT_TRUE(PumpUntil([&] { return view->View().SaleArea().FocusRequest(own); }));
  EXPECT_TRUE(FavoriteItems().isEmpty());
  EXPECT_EQ(Item("miAddToOwnTool")->text(), QStringLiteral("Добавить в меню Пшеница 3 класса"));
  ASSERT_TRUE(Item("miAddToOwnTool")->isEnabled());

  // Each of the three editors works on its tab's catalogs.
  const std::pair<const char *, QString> editors[] = {
      {"miEditOwnUser", QStringLiteral("Избранные Организации")},
      {"miEditOwnEmitent", QStringLiteral("Избранные Товары")},
      {"miEditOwnBasis", QStringLiteral("Избранные Признаки")},
      {"miEditOwnEmitent1", QStringLiteral("Избранные Товары")},
  };
  for (const auto &[name, title] : editors) {
    Item(name)->trigger();
    ASSERT_NE(FormGroupEdit(), nullptr) << name;
    EXPECT_EQ(FormGroupEdit()->windowTitle(), title) << name;
    EXPECT_EQ(FormGroupEdit()->parentWidget(), window.get()) << name;
  }
  EXPECT_EQ(Item("miEditOwnEmitent")->text(), QStringLiteral("Товары"));
  // A firm kept among the favourites is no product: the menu leaves it out.
  Item("miEditOwnUser")->trigger();
  FormGroupEdit()->AddElement(directory.client.FindElement(7, cidOrgs));
  FormGroupEdit()->sbSave()->click();
  ASSERT_EQ(FormGroupEdit(), nullptr);
  EXPECT_TRUE(FavoriteItems().isEmpty());

  // The request's product goes into the menu, named by its place in the favourites.
  Item("miAddToOwnTool")->trigger();
  EXPECT_EQ(FavoriteItems(), QStringList{QStringLiteral("1=Пшеница 3 класса")});
  QAction *favorite = window->Commands()
                          .Menu(QStringLiteral("miOpen"))
                          ->findChild<QAction *>(QStringLiteral("mi_OpenFormByEmitent__1"));
  ASSERT_NE(favorite, nullptr);
  EXPECT_FALSE(favorite->icon().isNull()) << "the products catalog's picture";
  const int children = window->ChildCount();
  favorite->trigger();
  EXPECT_EQ(window->ChildCount(), children + 1);
  EXPECT_EQ(window->CommandHost().CurrentWindowKind(), 1) << "a posted-requests window";
  ASSERT_NE(window->CurrentFrame(), nullptr);
  EXPECT_EQ(window->CurrentFrame()->View().GetSelectedProduct(), wheat) << "filtered by it";

  // Edited, and left for the terminal window: what was edited is kept. The window is the
  // active one first, as it is when its menu is used.
  window->activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return window->isActiveWindow(); }));
  Item("miEditOwnEmitent1")->trigger();
  TFormGroupEdit *editor = FormGroupEdit();
  ASSERT_NE(editor, nullptr);
  editor->AddElement(barley);
  editor->activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return editor->isActiveWindow(); }));
  window->activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return FormGroupEdit() == nullptr; }));
  const QStringList edited{QStringLiteral("0=Пшеница 3 класса"), QStringLiteral("1=Ячмень")};
  EXPECT_EQ(FavoriteItems(), edited);

  // The user's again when the window is made anew.
  window.reset();
  MakeWindow();
  ASSERT_EQ(window->Terminal().UserId(), kUser);
  EXPECT_EQ(FavoriteItems(), edited);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

}  // namespace
