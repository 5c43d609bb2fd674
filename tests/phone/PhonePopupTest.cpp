// The incoming-call popup as a real window offscreen: the caller's name from a directory
// and phone book on a real catalog store, its controls and what a click reports, closing
// when the call stops ringing, its slot in the stack, the slide, and that it never takes
// the focus from the window the user works in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

#include "catalogs/UnitCatalogPhones.h"
#include "controls/UnitWTButtons.h"
#include "controls/UnitWTSystemButton.h"
#include "phone/UnitPhonePopup.h"
#include "tests/catalogs/CatalogStoreFixture.h"
#include "tests/core/TestEnv.h"

namespace {

// A directory with one trader and an organisation, and a phone book with one contact.
class PhonePopupDirectory : public CatalogStoreFixture {
 protected:
  void SetUp() override {
    CatalogStoreFixture::SetUp();
    // The stored numbers are punctuated and carry different prefixes from the addresses looked up
    // later: "8 (916) 555-12-34" must answer to +79165551234, and "+7 (3812) 99-88-77" to
    // 83812998877. Tidying them here would leave the number matching untested.
    Receive(B().Element(B::Insert, cidUsers, 10543, QStringLiteral("Сидоров Пётр"),
                        QStringLiteral("<cellular>8 (916) 555-12-34</cellular>"))
                .Element(B::Insert, cidOrgs, 7, QStringLiteral("ООО Элеватор"),
                         QStringLiteral("<phone>+7 (3812) 99-88-77</phone>")));
    book = dynamic_cast<TPhoneCntCatalog *>(GetPhoneBookCatalog());
    ASSERT_NE(book, nullptr);
    // This contact is created by hand instead of arriving through Receive, so its placeholder mark
    // is cleared here before its content is set.
    auto *ivan = dynamic_cast<TPhoneCntElement *>(book->GetOrCreateElement(5001));
    ivan->SetPlaceholder(false);
    ivan->SetContentXml(QStringLiteral("<name>Иван Кузнецов</name><ptWork>84951234567</ptWork>"));
  }
  void TearDown() override {
    // The loop walks a copy because a destroyed popup drops out of Popups(), which would upset an
    // iteration over the list itself.
    for (TFormPhonePopup *popup : std::vector(TFormPhonePopup::Popups())) delete popup;
    SetUsersCatalog(nullptr);
  }

  TPhoneCntCatalog *book = nullptr;
};

// A popup shown and at rest, with every report it makes recorded.
struct TShownPopup {
  // The report handler is set before the popup is shown, so even the earliest report is recorded.
  // It captures this, so the struct must stay at one address; tests that need several hold them
  // through unique_ptr.
  TShownPopup() : popup(new TFormPhonePopup) {
    popup->OnClickReport = [this](QObject *clicked) { reports.push_back(clicked); };
    popup->SetCaller(QStringLiteral("Сидоров Пётр"), QStringLiteral("10543"));
    popup->ShowPopup();
  }
  // A popup that has already been freed counts as settled, so true does not promise that the
  // pointer is still usable. False means the wait ran out while the popup was still sliding.
  bool Settled() {
    return QTest::qWaitFor([this] { return !popup || !popup->Sliding(); });
  }
  // If the popup has freed itself the QPointer is null and the delete does nothing. The members
  // outlive this body, so a report made during destruction would still find its vector.
  ~TShownPopup() { delete popup; }
  QPointer<TFormPhonePopup> popup;
  // Reports in the order they came. A null entry is a report too: it stands for a hide that no
  // click asked for.
  std::vector<QObject *> reports;
};

// The cases fix the order of preference. A contact found by ID (10543) or by number wins over the
// quoted name in the address, so "Пётр" becomes "Сидоров Пётр"; with no contact the quoted name is
// used, and without that the bare number. The number is returned as the address spells it, plus
// sign and dashes included.
TEST_F(PhonePopupDirectory, CallerNameComesFromDirectoryBookOrTheAddress) {
  struct TCase {
    const char *uri;
    const char *name;
    const char *number;
    bool element;
  } cases[] = {
      {"sip:10543@127.0.0.1", "Сидоров Пётр", "10543", true},
      {"\"Пётр\" <sip:+79165551234@127.0.0.1>", "Сидоров Пётр", "+79165551234", true},
      {"<sip:8-495-123-45-67@127.0.0.1>", "Иван Кузнецов", "8-495-123-45-67", true},
      {"sip:83812998877@127.0.0.1", "ООО Элеватор", "83812998877", true},
      {"\"Гость с элеватора\" <sip:84997770011@127.0.0.1>", "Гость с элеватора", "84997770011",
       false},
      {"sip:84997770011@127.0.0.1", "84997770011", "84997770011", false},
  };
  for (const TCase &c : cases) {
    // Starts as a non-null junk pointer, so the two cases without a contact pass only if the
    // function itself writes null. It is compared and never dereferenced.
    TBaseElement *element = reinterpret_cast<TBaseElement *>(1);
    QString number;
    const QString name =
        GetIncomingCallerName(book, QString::fromUtf8(c.uri), element, number);
    EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.uri;
    EXPECT_EQ(number, QString::fromUtf8(c.number)) << c.uri;
    EXPECT_EQ(element != nullptr, c.element) << c.uri;
  }
  TBaseElement *element = nullptr;
  QString number;
  EXPECT_EQ(GetIncomingCallerName(nullptr, QStringLiteral("sip:10543@127.0.0.1"), element, number),
            QStringLiteral("10543"))
      << "without catalogs the number stands for the caller";
}

TEST_F(PhonePopupDirectory, KnownAndUnknownCallersAreShownAndRendered) {
  const QString out = QStringLiteral(OVANT_TEST_OUTPUT_DIR);
  ASSERT_TRUE(QDir().mkpath(out));
  struct TCase {
    const char *uri;
    const char *file;
  } cases[] = {{"sip:10543@127.0.0.1", "phone_popup_known.png"},
               {"sip:84997770011@127.0.0.1", "phone_popup_unknown.png"}};
  for (const TCase &c : cases) {
    TBaseElement *element = nullptr;
    QString number;
    const QString name = GetIncomingCallerName(book, QString::fromUtf8(c.uri), element, number);
    TShownPopup shown;
    // Replaces the caller that TShownPopup set before showing, so the labels are also checked to
    // follow a change on a visible popup.
    shown.popup->SetCaller(name, number);
    ASSERT_TRUE(shown.Settled());
    TFormPhonePopup &popup = *shown.popup;
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.size(), QSize(269, 96));
    EXPECT_EQ(popup.Label1()->text(), QStringLiteral("Входящий звонок от:"));
    EXPECT_EQ(popup.lUserName()->text(), name);
    EXPECT_EQ(popup.lUserName()->toolTip(), number);
    EXPECT_TRUE(popup.lUserName()->font().bold() && popup.lUserName()->font().underline());
    EXPECT_EQ(popup.lUserName()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(popup.bAccept()->text(), QStringLiteral("Ответить"));
    EXPECT_EQ(popup.bReject()->text(), QStringLiteral("Отказ"));
    EXPECT_GE(popup.bAccept()->ImageIndex(), 0);
    EXPECT_NE(popup.bAccept()->ImageIndex(), popup.bReject()->ImageIndex());
    EXPECT_TRUE(popup.bClose()->isVisible());

    // The pixel checks below use widget coordinates on the image, which holds only while the
    // device pixel ratio is 1.
    const QImage image = popup.grab().toImage();
    ASSERT_TRUE(image.save(QDir(out).filePath(QLatin1String(c.file))));
    // A 2 px frame one pixel inside the edge, and a 1 px frame within it, on every side.
    for (int x : {1, 2, 266, 267})
      EXPECT_EQ(image.pixelColor(x, 48), QColor(49, 97, 133)) << c.file << " x=" << x;
    // The popup is 269 px wide, so column x mirrors to 268 - x: 3 pairs with 265 here, as 1 and 2
    // pair with 267 and 266 above.
    for (int x : {3, 265})
      EXPECT_EQ(image.pixelColor(x, 48), QColor(150, 176, 193)) << c.file << " x=" << x;
    for (int y : {1, 2, 93, 94})
      EXPECT_EQ(image.pixelColor(130, y), QColor(49, 97, 133)) << c.file << " y=" << y;
    // Counts the dark pixels, those with an HSV value below 128, inside the button. The loops
    // include bottom() and right() because QRect counts both as part of the rectangle.
    int glyph = 0;
    const QRect close = popup.bClose()->geometry();
    for (int y = close.top(); y <= close.bottom(); ++y)
      for (int x = close.left(); x <= close.right(); ++x) glyph += image.pixelColor(x, y).value() < 128;
    EXPECT_GT(glyph, 4) << "the close button shows its cross";
    EXPECT_EQ(image.pixelColor(0, 48), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(130, 60), QColor(Qt::white));
  }
}

TEST(PhonePopup, ButtonsHideAtOnceAndReportTheControl) {
  // Walks over the accessors of the two buttons, with a fresh popup for each, since the click
  // hides it for good.
  for (auto pick : {&TFormPhonePopup::bAccept, &TFormPhonePopup::bReject}) {
    TShownPopup shown;
    ASSERT_TRUE(shown.Settled());
    TWTButton *button = ((*shown.popup).*pick)();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(shown.reports.size(), 1u);
    EXPECT_EQ(shown.reports[0], button);
    EXPECT_FALSE(shown.popup->isVisible()) << "hidden before the report, without a slide";
    EXPECT_TRUE(shown.popup->HiddenByClick());
    // With the end timer stopped, a null report cannot follow the button's own.
    EXPECT_FALSE(shown.popup->tEnd()->isActive());
  }

  TShownPopup shown;
  ASSERT_TRUE(shown.Settled());
  const QPoint centre = shown.popup->bClose()->rect().center();
  QTest::mousePress(shown.popup->bClose(), Qt::LeftButton, {}, centre);
  QTest::mouseRelease(shown.popup->bClose(), Qt::LeftButton, {}, centre);
  ASSERT_EQ(shown.reports.size(), 1u);
  EXPECT_EQ(shown.reports[0], shown.popup->bClose());
  EXPECT_FALSE(shown.popup->isVisible());
}

TEST(PhonePopup, ClickOnTheNameReportsTheLabelAndStaysOpen) {
  TShownPopup shown;
  ASSERT_TRUE(shown.Settled());
  QTest::mouseClick(shown.popup->lUserName(), Qt::LeftButton);
  ASSERT_EQ(shown.reports.size(), 1u);
  EXPECT_EQ(shown.reports[0], shown.popup->lUserName());
  EXPECT_TRUE(shown.popup->isVisible());
  EXPECT_FALSE(shown.popup->HiddenByClick());
}

// The state comes straight in: a real device manager would open the sound system before
// the sound tests point it at their own configuration.
TEST(PhonePopup, ClosesWhenTheCallStopsRinging) {
  for (TTelephonyState next : {tsTalking, tsCallEnd, tsCallFailed, tsReady}) {
    TShownPopup shown;
    ASSERT_TRUE(shown.Settled());
    shown.popup->CallStateChanged(tsCallIn);
    EXPECT_TRUE(shown.popup && shown.popup->isVisible()) << "still ringing";
    EXPECT_TRUE(shown.reports.empty());
    // The address is taken now because the QPointer turns null once the popup is freed. It serves
    // only for comparison.
    QObject *const self = shown.popup.data();
    shown.popup->CallStateChanged(next);
    ASSERT_EQ(shown.reports.size(), 1u) << int(next);
    EXPECT_EQ(shown.reports[0], self) << "closing reports the popup itself";
    // The report comes within the call, but the freeing may need the event loop to run, so it is
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.popup.isNull(); })) << "and frees it";
    EXPECT_TRUE(TFormPhonePopup::Popups().empty());
  }

  // Answering hides the popup at once; the call that starts talking then closes it.
  TShownPopup answered;
  ASSERT_TRUE(answered.Settled());
  QTest::mouseClick(answered.popup->bAccept(), Qt::LeftButton);
  ASSERT_FALSE(answered.popup->isVisible());
  QObject *const self = answered.popup.data();
  answered.popup->CallStateChanged(tsTalking);
  // The first report is the accept button, the second the popup: although hidden, it still exists
  // and reacts to call states.
  ASSERT_EQ(answered.reports.size(), 2u);
  EXPECT_EQ(answered.reports[1], self);
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered.popup.isNull(); }));
}

TEST(PhonePopup, EndTimerSlidesOutAndReportsNone) {
  TShownPopup shown;
  ASSERT_TRUE(shown.Settled());
  ASSERT_TRUE(shown.popup->tEnd()->isActive());
  EXPECT_EQ(shown.popup->tEnd()->interval(), 180000);
  // Restarting with 1 ms spares the three-minute wait. It also overwrites the interval, so the
  // 180000 check has to come first.
  shown.popup->tEnd()->start(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.reports.empty(); }));
  EXPECT_EQ(shown.reports[0], nullptr);
  EXPECT_TRUE(shown.popup->Sliding()) << "a hide that no click asked for slides out";
  // The popup is dereferenced here and below without a null check: hiding by the timer, unlike a
  // call that stops ringing, leaves the object alive.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.popup->isVisible(); }));
  EXPECT_FALSE(shown.popup->HiddenByClick());
}

TEST(PhonePopup, SlidesUpIntoItsSlotAboveTheCorner) {
  const QRect area = TFormPhonePopup::WorkArea();
  TShownPopup shown;
  // QRect::right() and bottom() lie one short of the true edge, hence the + 1. For a 1024 by 738
  // area at the origin this gives (735, 642).
  const QPoint home(area.right() + 1 - 269 - 20, area.bottom() + 1 - 96);
  EXPECT_TRUE(shown.popup->Sliding());
  // Screen y grows downwards, so a larger y is a lower place.
  EXPECT_GE(shown.popup->y(), home.y()) << "it rises from below its place";
  ASSERT_TRUE(shown.Settled());
  EXPECT_EQ(shown.popup->pos(), home);
  EXPECT_TRUE(shown.popup->mask().isEmpty()) << "at rest nothing is cut off";
}

TEST(PhonePopup, RingingCallsStackAndAFreedSlotIsTakenAgain) {
  std::vector<std::unique_ptr<TShownPopup>> popups;
  // All three are created before any settles, so slots must be handed out while earlier popups are
  // still sliding.
  for (int i = 0; i < 3; ++i) popups.push_back(std::make_unique<TShownPopup>());
  for (auto &shown : popups) ASSERT_TRUE(shown->Settled());
  const QRect area = TFormPhonePopup::WorkArea();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(popups[i]->popup->Slot(), i);
    // Slot 0 is the lowest and each further slot stands 96 px higher: with a bottom edge of 738
    // the tops are 642, 546 and 450.
    EXPECT_EQ(popups[i]->popup->y(), area.bottom() + 1 - 96 * (i + 1));
  }
  popups[1]->popup->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return popups[1]->popup.isNull(); }));
  TShownPopup next;
  EXPECT_EQ(next.popup->Slot(), 1) << "the middle slot freed is the first free one";
  // Slots 0, 1 and 2 are taken again by now, so the next popup goes on top of the stack.
  TShownPopup fourth;
  EXPECT_EQ(fourth.popup->Slot(), 3);
}

TEST(PhonePopup, SlotsBeyondTheScreenHeightFallBackToTheBottom) {
  struct TCase {
    std::vector<int> taken;
    int screenHeight;
    int slot;
  } cases[] = {
      {{}, 768, 0},          {{0, 1}, 768, 2},        {{1}, 768, 0},
      {{0, 1, 2, 3, 4, 5, 6}, 768, 7}, {{0, 1, 2, 3, 4, 5, 6, 7}, 768, 0},
      {{0}, 95, 0},
  };
  // A height of 768 holds 768 / 96 = 8 slots, 0 to 7. With seven taken the last one is given; with
  // all eight taken the answer is 0 and popups overlap. A height of 95 holds no whole slot and
  // still yields 0.
  for (const TCase &c : cases)
    EXPECT_EQ(TFormPhonePopup::FirstFreeSlot(c.taken, c.screenHeight, 96), c.slot)
        << c.taken.size() << " taken of " << c.screenHeight;
  EXPECT_EQ(TFormPhonePopup::SlotPosition(QRect(0, 0, 1024, 738), QSize(269, 96), 2),
            QPoint(1024 - 269 - 20, 738 - 96 * 3));
}

TEST(PhonePopup, NeverTakesTheFocusFromTheUsersWindow) {
  QWidget work;
  auto *edit = new QLineEdit(&work);
  work.show();
  work.activateWindow();
  edit->setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&work));
  // Focus has to be really in the field first, otherwise the final checks would prove nothing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));

  TShownPopup shown;
  ASSERT_TRUE(shown.Settled());
  const Qt::WindowFlags flags = shown.popup->windowFlags();
  EXPECT_TRUE(shown.popup->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  // The window type is a value spread over several bits, so it is masked out and compared whole;
  // testing a single flag could also match other types.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::ToolTip) << "unmanaged: no taskbar entry";
  EXPECT_EQ(shown.popup->parentWidget(), nullptr);
  EXPECT_EQ(QApplication::activeWindow(), &work) << "shown";
  QTest::mouseClick(shown.popup->lUserName(), Qt::LeftButton);
  // Lets any activation change caused by the click arrive before the checks, which could otherwise
  // pass too early.
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), &work);
  EXPECT_TRUE(edit->hasFocus());
}

}  // namespace
