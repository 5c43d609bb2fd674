/*
 * Exercises named actions, commands found by name whose text, shortcut and availability come from
 * whichever owner takes charge of them. Owners share one TExActionList: each acquires it under its
 * own address and may add a detector, which turns the focused control into a target, and a
 * handler, which both describes and runs an action for that target. Menus, shortcuts and direct
 * calls all go through these callbacks. Messenger plays such an owner, and small structs stand in
 * for catalog elements. Owners must release the list; when the last one does, the list and the
 * help system it holds are gone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <optional>
#include <stdexcept>

#include "core/UnitElementCatalogID.h"
#include "core/widgets/UnitExActions.h"
#include "core/widgets/UnitHelpHandler.h"
#include "tests/core/widgets/WidgetTestSupport.h"

namespace {

// Elements of the catalog model stand in as records that know their catalog.
struct FakeElement {
  // The number that the fake catalog model below reports for this element.
  std::int32_t catalog;
};
// The result serves as an identity and must not be used as a real TBaseElement. Its catalog has to
// be asked through CatalogOf, which casts back.
TBaseElement *AsElement(FakeElement &e) {
  return reinterpret_cast<TBaseElement *>(&e);
}
// The catalog model's answer for the stand-in elements.
struct FakeCatalogIds : TElementCatalogIds {
  // Undoes the cast of AsElement, so each element that reaches it must have started as a
  // FakeElement.
  std::int32_t CatalogOf(const TBaseElement &element) const override {
    return reinterpret_cast<const FakeElement &>(element).catalog;
  }
} fakeCatalogIds;

// The catalog whose elements can receive a message; the fixture's user is in it and its product is
// not.
constexpr std::int32_t kUsers = 5;

// A subsystem as the message manager is one: its view yields the selected user as the
// target, and it answers for sending a message to a user.
class Messenger {
 public:
  // Registers with this as the owner key. The callbacks capture this, so the destructor must
  // release under the same key to take them out of the list before the object is gone.
  explicit Messenger(QWidget *view) : view_(view) {
    list_ = AcquireExActionList(this);
    list_->EnsureAction(actSendMessage, false);
    list_->Detectors().Add(
        this,
        [this](QObject *, QWidget *control, bool &result, std::unique_ptr<TDragBaseObj> &target) {
          // Leaving the result untouched means this owner has no target for the control.
          if (control != view_ || selected == nullptr) return;
          // The target may arrive already made, and then it is extended instead of replaced.
          if (!target) target = std::make_unique<TDragBaseObj>(list_);
          target->SetMainObject(selected);
          result = true;
        },
        [this](TAction *action, QObject *, bool &handled, bool execute, TDragBaseObj *target) {
          // An action left unhandled remains open to the other owners; one that nobody handles
          // gets hidden.
          if (action->objectName() != QLatin1String(actSendMessage)) return;
          handled = true;
          const bool applies = target != nullptr && target->FindByCatalog(kUsers) != nullptr;
          // The same callback serves queries: with execute false it sets the text, shortcut and
          // state and sends nothing.
          if (!execute) {
            action->setText(QStringLiteral("Отправить сообщение"));
            action->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_M));
            action->setVisible(applies);
            action->setEnabled(applies);
            return;
          }
          // A true applies also proves that the target is not null.
          if (applies) sentTo.push_back(target->MainObject());
        });
  }
  ~Messenger() { ReleaseExActionList(this); }

  // Null stands for an empty selection, for which nothing is detected.
  TBaseElement *selected = nullptr;
  // The main object of each executed send, in order, so tests can tell a run from a mere query.
  std::vector<TBaseElement *> sentTo;

 private:
  QWidget *view_;
  // Shared with the other owners and held until the release in the destructor.
  TExActionList *list_;
};

// Shows a form with two controls: focus in view lets a Messenger find a target, focus in other
// yields none. The catalog model is installed for the length of each test.
class NamedActions : public ::testing::Test {
 protected:
  void SetUp() override {
    idsUp.emplace(ElementCatalogIdsUp, fakeCatalogIds);
    form.setLayout(new QVBoxLayout);
    form.layout()->addWidget(view = new QListWidget);
    form.layout()->addWidget(other = new QLineEdit);
    form.show();
    form.activateWindow();
    // Focus and key delivery depend on an active window, so a test must not go on without one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    view->setFocus();
  }
  void TearDown() override { idsUp.reset(); }

  // Optional because the installation is made in SetUp and ended in TearDown, not with the fixture
  // object.
  std::optional<TWayUpInstall<TElementCatalogIds>> idsUp;

  // Owns both controls, which become its children through the layout.
  QWidget form;
  QListWidget *view = nullptr;
  QLineEdit *other = nullptr;
  FakeElement user{kUsers};
  FakeElement product{9};
};

// Separators and plain items fail the cast and are passed over. Null means the menu has no item
// for that name.
QAction *ItemNamed(QMenu &menu, const char *name) {
  for (QAction *item : menu.actions()) {
    auto *stat = dynamic_cast<TMenuItemStaticAction *>(item);
    if (stat != nullptr && stat->ActionName() == QLatin1String(name)) return item;
  }
  return nullptr;
}

TEST_F(NamedActions, AnActionRunsForTheDetectedTargetAndIsHiddenWhereItDoesNotApply) {
  Messenger messenger(view);
  messenger.selected = AsElement(user);
  QMenu menu;
  FillElementCommandMenu(&menu, true, 0);
  QAction *send = ItemNamed(menu, actSendMessage);
  ASSERT_NE(send, nullptr);
  EXPECT_TRUE(send->isVisible());
  EXPECT_EQ(send->text(), QStringLiteral("Отправить сообщение"));
  EXPECT_FALSE(ItemNamed(menu, actRunInformationByElement)->isVisible()) << "nobody registered it";
  EXPECT_FALSE(ItemNamed(menu, actCallToElement)->isVisible());
  send->trigger();
  EXPECT_EQ(messenger.sentTo, std::vector<TBaseElement *>{AsElement(user)});

  messenger.selected = AsElement(product);  // not a user: the command does not apply
  // Filling the menu again updates the items it already has, so the send pointer stays valid and
  // shows the state for the new target.
  FillElementCommandMenu(&menu, true, 0);
  EXPECT_FALSE(send->isVisible());
  other->setFocus();  // nothing detected there
  EXPECT_FALSE(ExecuteNamedAction(actSendMessage));
  EXPECT_EQ(GetActionTarget(), nullptr);
  EXPECT_EQ(messenger.sentTo.size(), 1u);
}

TEST_F(NamedActions, BuildingTheCommandMenuTwiceAddsNothingTwice) {
  Messenger messenger(view);
  QMenu menu;
  menu.addAction("Своё");
  FillElementCommandMenu(&menu, false, 0);
  const int count = static_cast<int>(menu.actions().size());
  FillElementCommandMenu(&menu, false, 0);
  EXPECT_EQ(menu.actions().size(), count);
  // One item of the menu's own, seven commands and four separators.
  EXPECT_EQ(count, 1 + 7 + 4);
  int separators = 0;
  for (QAction *item : menu.actions()) separators += item->isSeparator();
  EXPECT_EQ(separators, 4);
  EXPECT_EQ(menu.actions().front()->text(), QStringLiteral("Своё")) << "group 0 stays first";

  QMenu noCall;
  // This group number leaves out the call command.
  FillElementCommandMenu(&noCall, false, 2);
  EXPECT_EQ(ItemNamed(noCall, actCallToElement), nullptr);
}

TEST_F(NamedActions, TheFirstOwnerThatTakesChargeWinsAndReleasingKeepsTheOthers) {
  Messenger first(view);
  int secondAsked = 0;
  int secondOwner = 0;
  // The address of a local variable is enough as an owner key.
  TExActionList *list = AcquireExActionList(&secondOwner);
  // An owner may register a handler without a detector.
  list->Detectors().Add(&secondOwner, {},
                        [&](TAction *, QObject *, bool &handled, bool, TDragBaseObj *) {
                          ++secondAsked;
                          handled = true;
                        });
  first.selected = AsElement(user);
  // The element is passed in directly, so focus plays no part. Messenger registered first and
  // marks the action as handled, so the second handler is not even asked.
  EXPECT_TRUE(ExecuteActionForElement(actSendMessage, AsElement(user), 0, 0));
  EXPECT_EQ(first.sentTo.size(), 1u);
  EXPECT_EQ(secondAsked, 0);

  ReleaseExActionList(&secondOwner);
  // Messenger still holds the list, so the same object stays and just the released owner's
  // callbacks are gone.
  EXPECT_EQ(ExActionList(), list);
  EXPECT_EQ(list->Detectors().Count(), 1);
}

TEST_F(NamedActions, AFailingDetectorIsSkippedAndAnUnknownActionHidesItsItem) {
  int owner = 0;
  TExActionList *list = AcquireExActionList(&owner);
  Messenger messenger(view);
  // An exception from one detector must not cost the target that another one finds.
  list->Detectors().Add(&owner,
                        [](QObject *, QWidget *, bool &, std::unique_ptr<TDragBaseObj> &) {
                          throw std::runtime_error("broken");
                        },
                        {});
  messenger.selected = AsElement(user);
  EXPECT_TRUE(DetectActionTarget());
  ASSERT_NE(GetActionTarget(), nullptr);
  EXPECT_EQ(GetActionTarget()->MainObject(), AsElement(user));

  QAction item("x");
  // No owner handles this name, so binding fails and hides the item instead of leaving a dead
  // command in the menu.
  EXPECT_FALSE(BindMenuItemAction("actOpenTasks", &item));
  EXPECT_FALSE(item.isVisible());
  EXPECT_FALSE(list->Execute("actOpenTasks", nullptr, nullptr));
  ReleaseExActionList(&owner);
}

TEST_F(NamedActions, WithoutAListEverythingAnswersNothing) {
  // No owner exists in this test; a list here would mean that an earlier test failed to release
  // its own.
  ASSERT_EQ(ExActionList(), nullptr);
  EXPECT_FALSE(DetectActionTarget());
  EXPECT_EQ(SetActionTargetElement(AsElement(user)), nullptr);
  EXPECT_FALSE(ExecuteNamedAction(actSendMessage));
  EXPECT_FALSE(RunElementInformation(AsElement(user)));
  QAction item("x");
  EXPECT_FALSE(BindMenuItemAction(actSendMessage, &item));
  EXPECT_FALSE(item.isVisible());
}

TEST_F(NamedActions, ShortcutsReachTheContextMenuFirstThenTheNamedActions) {
  Messenger messenger(view);
  messenger.selected = AsElement(user);
  // The shortcut is set by the handler during a query, so before the first update the action has
  // none and the key would do nothing.
  ExActionList()->FindAction(actSendMessage)->Update();  // the handler gives it Ctrl+M

  QTest::keyClick(view, Qt::Key_M, Qt::ControlModifier);
  EXPECT_EQ(messenger.sentTo.size(), 1u) << "the named action's shortcut";

  QMenu context;
  int filled = 0;
  int ran = 0;
  QObject::connect(&context, &QMenu::aboutToShow, [&] {
    ++filled;
    // Keeps a second opening from adding the item twice.
    if (!context.actions().isEmpty()) return;
    QAction *copy = context.addAction("Копировать");
    copy->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_M));
    QObject::connect(copy, &QAction::triggered, [&] { ++ran; });
  });
  SetControlPopupMenu(view, &context);
  QTest::keyClick(view, Qt::Key_M, Qt::ControlModifier);
  EXPECT_EQ(filled, 1) << "an empty menu fills itself first";
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(messenger.sentTo.size(), 1u) << "the menu took the key";

  context.clear();
  // The menu now has items, so the key finds the bound one without announcing the menu again, and
  // filled stays 0.
  FillElementCommandMenu(&context, true, 0);  // every item tied to a named action
  filled = 0;
  QTest::keyClick(view, Qt::Key_M, Qt::ControlModifier);
  EXPECT_EQ(filled, 0);
  EXPECT_EQ(messenger.sentTo.size(), 2u) << "the bound item ran the action";
}

TEST_F(NamedActions, AKeyWithoutACodeRunsNoActionWithoutAShortcut) {
  Messenger messenger(view);
  messenger.selected = AsElement(user);
  QMenu context;
  int ran = 0;
  QObject::connect(context.addAction("Копировать"), &QAction::triggered, [&] { ++ran; });
  SetControlPopupMenu(view, &context);
  // What the X keyboard gives for a key whose symbol it does not know.
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, 8, 0, 0);
  // Key code 0 makes an empty key sequence, equal to that of an item without a shortcut; a bare
  // comparison would run "Копировать".
  QApplication::sendEvent(view, &press);
  EXPECT_EQ(ran, 0) << "the menu item has no shortcut";
  EXPECT_TRUE(messenger.sentTo.empty()) << "nor has the named action before its first update";
}

TEST_F(NamedActions, F1ThroughTheListOpensTheFocusedControlsTopic) {
  int owner = 0;
  // Acquiring the list is what brings the help system into being, so this comes before any use of
  // HelpSystem.
  AcquireExActionList(&owner);
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("Help/Dodo_didizovuvudi"));
  QFile page(dir.filePath("Help/Dodo_didizovuvudi/005_Text_mesage.htm"));
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.write("<p>help</p>");
  page.close();
  HelpSystem()->SetBaseFolder(dir.path());
  // The topic is set on the form while the key goes to the view, so the lookup has to climb to the
  // parent.
  SetHelpContext(&form, RegisterHelpTopic("::/005_Text_mesage.htm"));
  QTest::keyClick(view, Qt::Key_F1);
  ASSERT_NE(HelpSystem()->Viewer(), nullptr);
  EXPECT_TRUE(HelpSystem()->Viewer()->source().toLocalFile().endsWith("/005_Text_mesage.htm"));
  ReleaseExActionList(&owner);
  EXPECT_EQ(HelpSystem(), nullptr) << "the list held the help system";
}

TEST(DragBaseObj, HoldsElementsWithAMainOneAndCountsThemByCatalog) {
  // Optional so that the catalog model can be taken away partway through the test.
  std::optional<TWayUpInstall<TElementCatalogIds>> idsUp(std::in_place, ElementCatalogIdsUp,
                                                         fakeCatalogIds);
  FakeElement a{1}, b{2}, c{2};
  TDragBaseObj target;
  target.AddObject(AsElement(a), false);
  target.AddObject(AsElement(b), false);
  target.AddObject(AsElement(b), true);
  target.AddObject(AsElement(c), false);
  target.AddObject(AsElement(b), false);
  // Five calls leave four entries: b is held twice and one of its additions is dropped as a
  // repeat.
  EXPECT_EQ(target.Count(), 4);
  EXPECT_EQ(target.MainObject(), nullptr);
  // Making b the main object moves it to index 0 and drops its second entry, so four become three.
  target.SetMainObject(AsElement(b));
  EXPECT_EQ(target.Count(), 3) << "one occurrence left";
  EXPECT_EQ(target.GetObject(0), AsElement(b));
  EXPECT_EQ(target.MainObject(), AsElement(b));
  EXPECT_EQ(target.FindByCatalog(2), AsElement(b));
  EXPECT_EQ(target.FindByCatalog(7), nullptr);
  std::vector<TBaseElement *> list{AsElement(c)};
  // The list already holds c, so b alone is added and counted. Without a list, and with the flag
  // false, both elements of catalog 2 count.
  EXPECT_EQ(target.CollectByCatalog(&list, 2, true), 1);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(target.CollectByCatalog(nullptr, 2, false), 2);
  EXPECT_EQ(target.CountInCatalogs({1, 2}), 3);
  // Removing the main object leaves none; no other element takes its place.
  target.RemoveObject(AsElement(b));
  EXPECT_EQ(target.MainObject(), nullptr);
  EXPECT_EQ(target.IndexOf(AsElement(b)), -1);
  idsUp.reset();
  EXPECT_EQ(target.FindByCatalog(1), nullptr) << "without the catalog model no catalog is known";
  // With no model installed each element counts as being in catalog 0.
  EXPECT_NE(target.FindByCatalog(0), nullptr);
}

}  // namespace
