// The new request dialog in its host window, over a market terminal signed in at a test
// message server on loopback: what the trader types becomes the content other terminals
// read, a copy goes out as a new request, a change withdraws its source, and the
// server's answer reaches the host window.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "catalogs/UnitCatEdit.h"
#include "catalogs/UnitCatTree.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitWTButtons.h"
#include "core/base/UnitOvantSystem.h"
#include "core/widgets/UnitExDialogs.h"
#include "terminal/UnitNodeItems.h"
#include "terminal/UnitTarskCatalogs.h"
#include "terminal/UnitTarskTerminal.h"
#include "terminal/widgets/UnitFormNotMDI.h"
#include "terminal/widgets/UnitFrameEditProps.h"
#include "terminal/widgets/UnitFrameTarskNewRequestWithProps.h"
#include "tests/terminal/TarskFixture.h"
// After the fixture: the peer needs the client's command codes.
#include "tests/messenger/MessagePeer.h"

namespace {

// Runs the new request dialog from typed input to the bytes that arrive at a message server in the
// same process. The fixture fills the catalogs, signs a client in at the peer and connects it to
// the terminal; pressing bOk then sends through that client, and RequestService records the
// message and confirms or refuses it. Answers arrive later, so tests wait with PumpUntil before
// they look at the window or at the recorded sends. Message boxes hold up the code that opens
// them, so AnswerBox has to be called beforehand.
const QByteArray kPassword = "secret";
// The message type sits above the low byte; comparing the whole word keeps other traffic out of
// the recorded sends.
constexpr std::int32_t kTypeWord = (kTarskMessageType << 8) | 8;

// Confirms every send of the board but those it is told to refuse.
class RequestService {
 public:
  void Answer(PeerSecureSession &s, const PeerClientUnit &u) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (u.Command == cmdSNemb && u.Sent.TypeWord == kTypeWord) {
      sent_.push_back(u.Sent);
      // The send is recorded before this check, so its index is the size less one, and a refused
      // send shows up in Sent as well.
      if (refuse_.count(int(sent_.size()) - 1)) {
        s.Send(PeerUnits::Err(7));
        return;
      }
    }
    // Everything else, confirmed sends included, gets the peer's ordinary answer. The lock is
    // still held, as number_ goes along.
    AnswerPlainUnit(s, u, kStart, number_);
  }
  // Returns a copy, so a test can go through it without the lock while further sends come in.
  std::vector<PeerSentMessage> Sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }
  // The index counts the board's sends from 0 over the whole test, not per dialog, and has to be
  // set before that send arrives.
  void Refuse(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    refuse_.insert(index);
  }

 private:
  std::mutex mutex_;  // guards all three
  std::vector<PeerSentMessage> sent_;
  std::set<int> refuse_;
  std::int32_t number_ = 9000;
};

// Answers the next count message boxes (each within ten seconds) and keeps their texts,
// the last in told. (The widget tests' helper cannot come in beside the terminal
// fixture's printers.)
void AnswerBox(QString &told, TMsgDlgBtn button = mbOK,
               QStringList *all = nullptr, int count = 1) {
  // Polling from a timer works because a modal box runs an event loop of its own while the code
  // that opened it waits. The timer keeps references to told and all, so both must live until the
  // last expected box is answered or the time runs out.
  auto *timer = new QTimer(qApp);
  // The clock and the counter are shared pointers because the lambda's own copies are const, yet
  // both must change from tick to tick.
  auto clock = std::make_shared<QElapsedTimer>();
  auto left = std::make_shared<int>(count);
  clock->start();
  QObject::connect(timer, &QTimer::timeout, timer, [=, &told] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    // An answered box can still be the active one at the next tick; the mark keeps it from being
    // counted twice.
    if (box && box->property("answered").toBool()) return;
    if (box) {
      box->setProperty("answered", true);
      told = box->text();
      if (all) *all << told;
      // The first button is the fallback when none carries the wanted caption, so the box gets
      // closed in any case.
      QAbstractButton *pressed = box->buttons().value(0);
      for (QAbstractButton *b : box->buttons())
        if (b->text() == MsgDlgButtonCaption(button)) pressed = b;
      pressed->click();
      // Started again after each box, which gives the next one its full ten seconds.
      clock->restart();
      if (--*left > 0) return;
    } else if (clock->elapsed() < 10000) {
      // Nothing has opened yet, so keep polling; once the time is up the timer removes itself and
      // told keeps its earlier value.
      return;
    }
    timer->stop();
    timer->deleteLater();
  });
  timer->start(10);
}

// Each test gets its own directory, terminal, peer and signed-in client. Windows are made by Open,
// and a test may open several in turn.
class NewRequestDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    RegisterTarskCatalogs(directory.client);
    AddMarket(directory);
    TBaseCatalogClient &client = directory.client;
    wheat = client.FindElement(kWheat, cidTarskProducts);
    // Gives wheat two properties, so its grid has two rows: an interval and a choice from the list
    // named "classes", which is added to the drop list catalog below.
    wheat->SetContent(
        QStringLiteral("<tag name=\"protein\" caption=\"Протеин\" type=\"interval\"/>"
                       "<tag name=\"class\" caption=\"Класс\" type=\"sprav\" sprav_name=\"classes\"/>"));
    client.GetCatalog(cidTarskDropList)
        ->AddElement(1, QStringLiteral("Классы"), 0,
                     QStringLiteral("<sprav name=\"classes\"><sprav_element name=\"c3\" caption=\"3 класс\"/>"
                                    "<sprav_element name=\"c4\" caption=\"4 класс\"/></sprav>"));
    TBaseCatalog *bases = client.GetCatalog(cidTarskBasises);
    // The ids matter: 1 is the ordinary basis that Own refers to, and 2 is the one that makes a
    // request urgent.
    bases->AddElement(1, QStringLiteral("Самовывоз"), 0, QString());
    bases->AddElement(2, QStringLiteral("Срочно!"), 0, QString());
    rostov = client.FindElement(kRostov, cidRegions);
    taganrog = client.FindElement(kTaganrog, cidRegions);
    // The user's firm lies in Rostov: a new request starts there.
    client.FindElement(7, cidOrgs)->AddParent(rostov, true);
    terminal.SetKindName(QStringLiteral("tarsk"));
    terminal.Options().SetDataFolder(dir.path());
    terminal.SetCatalogClient(&client);
    terminal.InitKind();
    terminal.SetUser(kUser);
    ASSERT_TRUE(terminal.Bridge()->Open());
    ASSERT_TRUE(SignInAt(online, dir, peer.Port(), kUser, kPassword)) << peer.Failures().toStdString();
    terminal.SetClient(&online);
  }
  // The client is declared after the terminal and so is destroyed first; detaching it here keeps
  // the terminal from holding a pointer to a dead client.
  void TearDown() override { terminal.SetClient(nullptr); }

  void Open(TBaseRequest *source = nullptr, int mode = nrNew) {
    // The owner is the parent and frees a window that a test leaves open. The pointer host moves
    // to the new window, so an earlier one should be closed before.
    host = new TFormNotMDI(&owner);
    frame = new TFrameTarskNewRequest;
    host->SetFrame(frame);
    frame->Prepare(host, &terminal, 90.5, false, source, mode);
    host->show();
  }
  // Sends real keystrokes, so the edit's input handling and the recalculation that follows run as
  // for a trader. Selecting all first makes the text replace what was there.
  static void Type(TFSEdit *edit, const QString &text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  void Check(const QString &basis) {
    // Walks the whole tree, whatever the depth. A caption that matches nothing checks nothing,
    // without an error.
    for (QTreeWidgetItemIterator it(frame->CatTreeBasis); *it; ++it)
      if ((*it)->text(0) == basis) (*it)->setCheckState(0, Qt::Checked);
  }
  // A new request of wheat as the trader types it.
  void Fill() {
    // The product comes first, because the grid's rows are made from its properties; before that
    // there is nothing to type into.
    frame->CatTreeTool->SelectElement(wheat);
    TNodeItems &grid = frame->PropertyGrid->Items();
    ASSERT_EQ(grid.Count(), 2);
    frame->PropertyGrid->TreeNewText(grid.Items(0)->Values(0), QStringLiteral("13.5"));
    frame->PropertyGrid->TreeNewText(grid.Items(1)->Values(0), QStringLiteral("3 класс"));
    // Picks the rouble price and the rate as the two typed values, which leaves the currency price
    // to be worked out by the dialog.
    frame->cbValuteRate->click();
    Type(frame->ePriceRuble, QStringLiteral("9050.5"));
    Type(frame->eValuteCourse, QStringLiteral("90.5"));
    Type(frame->eVolume, QStringLiteral("500"));
    // Only the region of origin is set here; the other region keeps what the dialog filled in from
    // the user's firm.
    frame->comboRegionFrom->SelectElement(taganrog);
    Check(QStringLiteral("Самовывоз"));
    // Angle brackets, an ampersand and quotes would break the XML content if they were not escaped
    // on the way out.
    frame->eSubject->setText(QStringLiteral("Сухое <зерно> & \"чистое\""));
  }
  bool Closed() {
    // Deferred deletions are not run by ordinary event processing outside the main loop, so they
    // are sent by hand before looking at the pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return host.isNull();
  }
  // What another terminal reads of a sent body.
  TTarskContent Read(const QByteArray &body) {
    // A fresh request parses the bytes, so the result rests on what was sent and not on anything
    // the dialog still holds.
    std::unique_ptr<TBaseRequest> request = terminal.NewUnownedRequest();
    request->SenderId = kUser;
    MsgRef reference;
    EXPECT_TRUE(request->ParseBody(body, reference)) << request->ParseError.toStdString();
    return ReadTarskContent(reader, static_cast<TTarskRequest &>(*request).Content);
  }
  // An own active request of the model, as the loader hands it over.
  TTarskRequest *Own(std::int32_t number) {
    std::unique_ptr<TBaseRequest> request = terminal.NewUnownedRequest();
    auto &tarsk = static_cast<TTarskRequest &>(*request);
    tarsk.SenderId = kUser;
    TTarskContent content = FullContent(kUser, QStringLiteral("старая"));
    content.OrgRef = Ref(cidOrgs, 7);
    content.TagRefs = Ref(cidTarskBasises, 1);  // not urgent
    // SetContent stores the content, and ReadContent then fills the request's fields from it, such
    // as the Tool and Operation that the copy test looks at.
    tarsk.SetContent(content);
    tarsk.ReadContent();
    tarsk.ServerId = 1;
    tarsk.Number = number;
    tarsk.SetStatus(rsActive);
    tarsk.Date = kStart;
    tarsk.Lifetime = 132 * 3600;
    TRequestBatch batch;
    // The batch carries the terminal's current generation, as a loader's batch for the present
    // user does.
    batch.Generation = terminal.Generation();
    batch.Items.push_back({std::move(request), 0, 0, 0});
    terminal.TakeBatch(std::move(batch));
    // The request was moved into the batch, so it is looked up again by server and number. Null
    // means that the terminal did not take it, which is why callers assert on the result.
    return static_cast<TTarskRequest *>(terminal.FindRequest(1, number));
  }

  QTemporaryDir dir;
  TestDirectory directory;
  TTarskTerminal terminal;
  TForumsBoardXmlReader reader;
  // Declared after the terminal and the reader it connects, so the installation is undone while
  // both still exist.
  TWayUpInstall<TBoardXmlReader> readerUp{terminal.BoardXml, reader};
  RequestService service;
  TOnlineClient online;
  QWidget owner;
  QPointer<TFormNotMDI> host;
  TFrameTarskNewRequest *frame = nullptr;
  TBaseElement *wheat = nullptr;
  TBaseElement *rostov = nullptr;
  TBaseElement *taganrog = nullptr;
  // Declared last and so destroyed first: its callback uses service, which must still be there
  // while the peer runs.
  MessagePeer peer{kUser, kPassword,
                   [this](PeerSecureSession &s, const PeerClientUnit &u) { service.Answer(s, u); }};
};

TEST_F(NewRequestDialog, AValidRequestGoesOutAsTheContentOtherTerminalsRead) {
  Open();
  EXPECT_EQ(frame->eValuteCourse->text(), QStringLiteral("90,5")) << "the dollar rate";
  EXPECT_EQ(frame->comboRegion->SelectedElement(), rostov);
  // The limit is four fifths of the screen's free height.
  EXPECT_LE(host->height(), host->screen()->availableGeometry().height() * 80 / 100)
      << "the host fits the desktop";
  // The region pickers are as high as the line edits beside them: their text is whole.
  EXPECT_GE(frame->comboRegion->height(), frame->eVolume->height());
  EXPECT_GE(frame->comboRegionFrom->height(), frame->eVolume->height());
  // The sites' "и" stands only between two named sites.
  auto *linksAnd = frame->findChild<QLabel *>(QStringLiteral("lblLinksAnd"));
  ASSERT_NE(linksAnd, nullptr);
  EXPECT_FALSE(linksAnd->isVisible());
  frame->SetSiteLinks(QStringLiteral("zerno.example"), QStringLiteral("agro.example"));
  EXPECT_TRUE(linksAnd->isVisible());
  frame->SetSiteLinks({}, {});
  Fill();
  // 9050.5 / 90.5 is 100.0055, shown as 100,01.
  EXPECT_EQ(frame->ePriceValute->text(), QStringLiteral("100,01")) << "9050.5 / 90.5, rounded";
  EXPECT_EQ(frame->lblPriceRuble->text(), QStringLiteral("4525250"));
  // The total comes from the unrounded price: 9050.5 * 500 / 90.5 = 50002.76. With the shown
  // 100,01 it would be 50005.
  EXPECT_EQ(frame->lblPriceValute->text(), QStringLiteral("50002,76"));
  // Pictures of the dialog and its property grid for the review, beside the build.
  QDir().mkpath(QStringLiteral(OVANT_TEST_OUTPUT_DIR));
  QApplication::processEvents();  // the layout takes the new totals
  host->grab().save(QStringLiteral(OVANT_TEST_OUTPUT_DIR "/new-request-dialog.png"));
  frame->PropertyGrid->grab().save(QStringLiteral(OVANT_TEST_OUTPUT_DIR "/property-grid.png"));
  frame->bOk->click();
  EXPECT_FALSE(frame->bOk->isEnabled()) << "until the server has answered";
  // The answer travels over a socket, so events have to be pumped until it has arrived and the
  // window has deleted itself.
  ASSERT_TRUE(PumpUntil([&] { return Closed(); })) << "a success closes the window";
  const std::vector<PeerSentMessage> sent = service.Sent();
  ASSERT_EQ(sent.size(), 1u);
  // The value sent beside the body is the lifetime in seconds, here 648000 for the term chosen by
  // default.
  EXPECT_EQ(sent[0].Value, 180 * 3600) << "the week's term";

  const TTarskContent c = Read(sent[0].Text);
  EXPECT_EQ(c.AuthorRef, Ref(cidUsers, kUser));
  EXPECT_EQ(c.AuthorName, directory.User(kUser)->GetCaption());
  EXPECT_EQ(c.OrgRef, Ref(cidOrgs, 7));
  EXPECT_EQ(c.OrgName, QStringLiteral("ООО Зерно"));
  EXPECT_EQ(c.ToolRef, Ref(cidTarskProducts, kWheat));
  EXPECT_EQ(c.ToolName, QStringLiteral("Пшеница 3 класса"));
  // The interval goes out as a "float" with the text as typed, the choice as an "option" that
  // carries both the list's key c3 and its caption.
  const std::vector<TTarskProperty> properties = {
      {QStringLiteral("float"), QStringLiteral("Протеин"), QStringLiteral("protein"), {},
       QStringLiteral("13.5")},
      {QStringLiteral("option"), QStringLiteral("Класс"), QStringLiteral("class"),
       QStringLiteral("c3"), QStringLiteral("3 класс")}};
  EXPECT_EQ(c.Properties, properties);
  // Origin is the region picked in Fill, while RegionRef below is the one preset from the firm;
  // the pair would show up a mix-up of the two pickers.
  EXPECT_EQ(c.OriginRef, Ref(cidRegions, kTaganrog));
  EXPECT_EQ(c.OriginName, QStringLiteral("Таганрог"));
  EXPECT_EQ(c.RegionRef, Ref(cidRegions, kRostov));
  EXPECT_EQ(c.RegionName, QStringLiteral("Ростовская область"));
  EXPECT_EQ(c.TagCaptions, QStringLiteral("Самовывоз"));
  EXPECT_EQ(c.TagRefs, Ref(cidTarskBasises, 1));
  EXPECT_EQ(c.Side, opBuy);
  // Typed with a point and sent with a comma, unlike the property value above, which keeps its
  // point.
  EXPECT_EQ(c.RoublePrice, QStringLiteral("9050,5"));
  EXPECT_EQ(c.CurrencyPrice, QStringLiteral("100,01"));
  EXPECT_EQ(c.Volume, QStringLiteral("500"));
  EXPECT_EQ(c.Comment, QStringLiteral("Сухое <зерно> & \"чистое\""));
  EXPECT_TRUE(c.PostToSites);
}

TEST_F(NewRequestDialog, BadInputIsToldAndNothingIsSent) {
  struct Case {
    const char *what;
    std::function<void(TFrameTarskNewRequest &)> change;
    const char *told;
  };
  const Case cases[] = {
      {"no product", [](TFrameTarskNewRequest &f) { f.CatTreeTool->SelectElement(nullptr); },
       "Выберите товар"},
      {"a pasted negative price",
       [](TFrameTarskNewRequest &f) { f.ePriceRuble->setText(QStringLiteral("-5")); },
       "Значение цены в рублях введено неверно"},
      {"a volume that is no number",
       [](TFrameTarskNewRequest &f) { f.eVolume->setText(QStringLiteral("5,0,0")); },
       "Значение объема введено неверно"},
      {"no region", [](TFrameTarskNewRequest &f) { f.comboRegion->SelectElement(nullptr); },
       "Укажите регион"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    Fill();
    // The input is spoilt after a complete Fill, so the message can only come from this one
    // change.
    c.change(*frame);
    QString told;
    AnswerBox(told);
    // The click returns only after the box has been answered, so told can be read straight away.
    frame->bOk->click();
    EXPECT_EQ(told, QString::fromUtf8(c.told));
    EXPECT_TRUE(frame->bOk->isEnabled());
    // The window stays open after a refusal, so it is closed and freed before the next case opens
    // its own.
    host->close();
    ASSERT_TRUE(Closed());
  }
  // A grid value not accepted is told by the grid itself.
  Open();
  Fill();
  frame->PropertyGrid->TreeNewText(frame->PropertyGrid->Items().Items(0)->Values(0),
                                   QStringLiteral("13,5,1"));
  QString told;
  QStringList all;
  // Two boxes follow each other: the grid names the field, then the dialog tells of a refusal that
  // came without a message of its own.
  AnswerBox(told, mbOK, &all, 2);
  frame->bOk->click();
  EXPECT_EQ(all, QStringList({QStringLiteral("Ошибка ввода в поле \"Протеин\"!"),
                              QStringLiteral("Неизвестная ошибка")}));
  // An urgent request for two weeks: Cancel sends nothing and tells nothing more.
  frame->PropertyGrid->TreeNewText(frame->PropertyGrid->Items().Items(0)->Values(0), QString());
  Check(QStringLiteral("Срочно!"));
  // Index 4 is the 348-hour term, beyond the 84 hours that an urgent request may have without a
  // question.
  frame->cbDayCount->setCurrentIndex(4);
  AnswerBox(told, mbCancel);
  frame->bOk->click();
  EXPECT_TRUE(told.startsWith(QStringLiteral("Размещение заявок с признаком \"Срочно!\"")));
  EXPECT_TRUE(frame->bOk->isEnabled());
  // Gives a send made by mistake the time to reach the service, so that the empty list means
  // something.
  QTest::qWait(50);
  EXPECT_TRUE(service.Sent().empty());
  // Yes sends it with the term cut to three and a half days.
  AnswerBox(told, mbYes);
  frame->bOk->click();
  ASSERT_TRUE(PumpUntil([&] { return service.Sent().size() == 1; }));
  // 84 * 3600, not the 348 hours still chosen in the combo box.
  EXPECT_EQ(service.Sent()[0].Value, 302400);
}

TEST_F(NewRequestDialog, ACopyIsSentAnewAndAChangeWithdrawsItsSource) {
  TTarskRequest *source = Own(77);
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source->Tool, wheat);
  ASSERT_EQ(source->Operation, opSale);
  Open(source, nrCopy);
  // The source's values, prices rounded, the term nearest to 132 hours.
  EXPECT_EQ(frame->CatTreeTool->SelectedElement(), wheat);
  EXPECT_EQ(frame->comboRegion->SelectedElement(), rostov);
  EXPECT_EQ(frame->comboRegionFrom->SelectedElement(), taganrog);
  EXPECT_TRUE(frame->rbSale->isChecked());
  EXPECT_EQ(frame->ePriceRuble->text(), QStringLiteral("9000,5"));
  EXPECT_EQ(frame->ePriceValute->text(), QStringLiteral("100,25"));
  EXPECT_EQ(frame->eValuteCourse->text(), QStringLiteral("89,78"));
  // A long note shows from its beginning, not cut at the front.
  EXPECT_EQ(frame->eSubject->text(), QStringLiteral("старая"));
  EXPECT_EQ(frame->eSubject->cursorPosition(), 0);
  EXPECT_EQ(frame->eVolume->text(), QStringLiteral("500"));
  EXPECT_EQ(frame->eSubject->text(), QStringLiteral("старая"));
  EXPECT_FALSE(frame->cbPostToSite->isChecked());
  // 132 hours lies halfway between 84 and 180, and the tie goes to the longer term, the week.
  EXPECT_EQ(frame->cbDayCount->currentText(), QStringLiteral("Неделя"));
  ASSERT_EQ(frame->PropertyGrid->Items().Count(), 2);
  EXPECT_EQ(frame->PropertyGrid->Items().Items(0)->Values(0)->GetText(), QStringLiteral("13,5"));
  EXPECT_EQ(frame->PropertyGrid->Items().Items(1)->Values(0)->GetText(), QStringLiteral("3 класс"));

  // A volume other than the source's shows that the message is built from the dialog's fields and
  // not from the source.
  Type(frame->eVolume, QStringLiteral("600"));
  frame->bOk->click();
  ASSERT_TRUE(PumpUntil([&] { return Closed(); }));
  ASSERT_EQ(service.Sent().size(), 1u) << "a copy withdraws nothing";
  EXPECT_EQ(Read(service.Sent()[0].Text).Volume, QStringLiteral("600"));
  EXPECT_EQ(source->Status(), rsActive);

  Open(source, nrChange);
  frame->eSubject->setText(QStringLiteral("новая"));
  frame->bOk->click();
  ASSERT_TRUE(PumpUntil([&] { return Closed(); }));
  const std::vector<PeerSentMessage> sent = service.Sent();
  // One send came from the copy above, so the change accounts for indexes 1 and 2. The new request
  // has to go first: if it fails, the old one is still on the board.
  ASSERT_EQ(sent.size(), 3u) << "the new request, then the withdrawal of the old";
  EXPECT_EQ(Read(sent[1].Text).Comment, QStringLiteral("новая"));
  EXPECT_EQ(sent[2].Text.left(4), QByteArray("\x02\x01\x06\x18", 4));
  // Marked for deletion but still in the model, so the pointer may be read here.
  EXPECT_EQ(source->Status(), rsToDelete);
}

TEST_F(NewRequestDialog, TheServersRefusalReachesTheHostWindow) {
  TTarskRequest *source = Own(78);
  ASSERT_NE(source, nullptr);
  // The withdrawal of the source is refused: the new request is out, the window closes.
  service.Refuse(1);
  // Send 0 is the new request and send 1 the withdrawal, the one set to fail.
  Open(source, nrChange);
  QString told;
  AnswerBox(told);
  frame->bOk->click();
  ASSERT_TRUE(PumpUntil([&] { return Closed(); })) << told.toStdString() << " sent " << service.Sent().size();
  EXPECT_TRUE(told.startsWith(QStringLiteral("Не удалось удалить исходную заявку. \r\nОшибка \"")))
      << told.toStdString();
  // The new request itself is refused: told, the window stays and may send again.
  service.Refuse(2);
  // Sends 0 and 1 belong to the dialog before, so this one's request has index 2.
  Open();
  Fill();
  // Emptied because the wait below takes any text as the sign that the new box has been answered.
  told.clear();
  AnswerBox(told);
  frame->bOk->click();
  // This refusal comes from the server, so the box opens while events are pumped and not within
  // the click.
  ASSERT_TRUE(PumpUntil([&] { return !told.isEmpty(); }));
  EXPECT_TRUE(told.startsWith(QStringLiteral("Не удалось отправить заявку. \r\nОшибка \"")));
  // With the request refused there is nothing on the board, so the window has to keep the trader's
  // input for another try.
  EXPECT_FALSE(Closed());
  EXPECT_TRUE(frame->bOk->isEnabled());
}

TEST_F(NewRequestDialog, AChangeWhoseSourceHasGoneIsRefusedNotSentAsNew) {
  TTarskRequest *source = Own(79);
  ASSERT_NE(source, nullptr);
  Open(source, nrChange);
  // Another user signs in: the first user's requests go while the dialog stays open.
  terminal.SetUser(kColleague);
  // The pointer source must not be used from here on, as its request belonged to the first user.
  QString told;
  AnswerBox(told);
  frame->bOk->click();
  EXPECT_EQ(told, QStringLiteral("Внутренняя ошибка программы"));
  EXPECT_TRUE(frame->bOk->isEnabled());
  // Sending it as new would put a second request on the board beside an old one that nobody
  // withdrew.
  EXPECT_TRUE(service.Sent().empty());
}

TEST_F(NewRequestDialog, OfflineIsToldBeforeAnythingElse) {
  terminal.SetClient(nullptr);
  // Nothing is filled in, so the missing product would be refused too; hearing of the connection
  // first shows the order of the checks.
  Open();
  QString told;
  AnswerBox(told);
  frame->bOk->click();
  EXPECT_EQ(told, QStringLiteral("Ворсилон не в сети.\r\nДля выполнения операции войдите в сеть"));
}

// The side the trader writes for stands out on its own colour, the other side on none.
TEST_F(NewRequestDialog, TheCheckedSideStandsOnItsColour) {
  Open();
  // These have to equal the colours the dialog paints with, since pixels are compared exactly.
  const QColor buy(179, 255, 179), sale(255, 151, 151);
  // Share of the button's pixels in that colour, as the host window shows it.
  const auto share = [&](QRadioButton *button, const QColor &colour) {
    // Lets pending style and paint work finish, or the picture could still show the state before a
    // click.
    QApplication::processEvents();
    const QImage picture = host->grab().toImage();
    // The picture is of the whole host, so the button's corner is mapped into the host's
    // coordinates.
    const QRect area(button->mapTo(host, QPoint(0, 0)), button->size());
    int hits = 0;
    // The bottom and right of a QRect are its last pixels and not one past them, hence the
    // comparison with "<=".
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) hits += picture.pixelColor(x, y) == colour;
    return double(hits) / (area.width() * area.height());
  };
  // Half is enough, since the caption and the round mark cover part of the background; the other
  // side must not have a single pixel of its colour.
  EXPECT_GT(share(frame->rbBuy, buy), 0.5);
  EXPECT_EQ(share(frame->rbSale, sale), 0.0);
  frame->rbSale->click();
  EXPECT_GT(share(frame->rbSale, sale), 0.5);
  EXPECT_EQ(share(frame->rbBuy, buy), 0.0);
}

}  // namespace
