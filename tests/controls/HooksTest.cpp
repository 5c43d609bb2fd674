/*
 * Checks event hooks on a form: an owner registers a handler for a widget, and each event then
 * runs through the handlers, newest first, before the form's own handling. A handler passes the
 * event on with CallNext, so leaving that call out stops the chain. Owners and form write to one
 * shared trace string, and the tests compare it to see order and nesting. The hook list is global
 * and freed when its last registration is removed, which the fixture checks after each test. A
 * separate test at the end covers the desktop composition wrappers.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <stdexcept>
#include <string>

#include "controls/UnitDWMapi.h"
#include "controls/UnitHooks.h"

namespace {

// A type from the user range, which Qt does not send by itself. Form and Owner trace only this
// type, so creation and other system events cannot disturb the expected strings.
constexpr QEvent::Type kProbe = static_cast<QEvent::Type>(QEvent::User + 11);

// A form that writes down what reaches its own handling.
class Form : public QWidget {
 public:
  std::string *trace = nullptr;

 protected:
  bool event(QEvent *e) override {
    if (e->type() == kProbe && trace) *trace += "form;";
    return QWidget::event(e);
  }
};

// Writes its name before passing the event on and "/name" afterwards, so the trace shows nested
// calls like brackets. The flags let a test stop the chain, throw or run code in the middle of a
// dispatch.
class Owner : public QObject {
 public:
  Owner(std::string name, std::string &trace) : name_(std::move(name)), trace_(trace) {}
  bool swallow = false;
  bool throwBefore = false;
  std::function<void()> during;

  void Handle(THookComponent &hook, QObject *owner, int index, THookMessage &message) {
    EXPECT_EQ(owner, this);
    // Other events have to go on untraced, or the hooked form would lose its ordinary Qt events.
    if (message.Event->type() != kProbe) {
      hook.CallNext(index, message);
      return;
    }
    trace_ += name_ + ";";
    // Runs before CallNext, so a change made here to the registrations hits a chain that is still
    // in progress.
    if (during) during();
    if (throwBefore) throw std::runtime_error("handler failed");
    if (!swallow) hook.CallNext(index, message);
    trace_ += "/" + name_ + ";";
  }
  // A second method with the same signature, needed to show that one owner can register two
  // different pieces of code on the same form.
  void Other(THookComponent &hook, QObject *, int index, THookMessage &message) {
    if (message.Event->type() == kProbe) trace_ += name_ + "-other;";
    hook.CallNext(index, message);
  }
  THookHandler Handler() { return HookMethod<&Owner::Handle>(this); }

 private:
  std::string name_;
  std::string &trace_;
};

std::string Send(Form &form, std::string &trace) {
  trace.clear();
  QEvent probe(kProbe);
  QCoreApplication::sendEvent(&form, &probe);
  return trace;
}

class Hooks : public ::testing::Test {
 protected:
  // A registration left behind would stay in the global list and spoil the next test, so each test
  // has to remove its own hooks.
  void TearDown() override { EXPECT_EQ(GetHookList(), nullptr); }
  std::string trace;
};

}  // namespace

TEST_F(Hooks, NewestFirstAndRemovalRestoresTheForm) {
  Form form;
  form.trace = &trace;
  Owner first("first", trace), second("second", trace);
  AddWindowProcHook(&first, &form, first.Handler());
  AddWindowProcHook(&second, &form, second.Handler());
  // The newest hook is outermost: it starts first, and its closing entry comes last, after the
  // form and the older hook are done.
  EXPECT_EQ(Send(form, trace), "second;first;form;/first;/second;");

  RemoveWindowProcHook(&second, &form, second.Handler());
  EXPECT_EQ(Send(form, trace), "first;form;/first;");
  RemoveWindowProcHook(&first, &form, first.Handler());
  EXPECT_EQ(GetHookList(), nullptr);
  EXPECT_EQ(Send(form, trace), "form;");
}

TEST_F(Hooks, RegistrationIsKnownByOwnerAndCode) {
  Form form;
  Owner a("a", trace), b("b", trace);
  AddWindowProcHook(&a, &form, a.Handler());
  AddWindowProcHook(&a, &form, a.Handler());
  // The same code bound to another object is the same registration for owner a.
  AddWindowProcHook(&a, &form, HookMethod<&Owner::Handle>(&b));
  AddWindowProcHook(&b, &form, b.Handler());
  AddWindowProcHook(&a, &form, HookMethod<&Owner::Other>(&a));
  // The three are a with Handle, b with Handle and a with Other. The repeated registration of a is
  // dropped instead of being called twice.
  EXPECT_EQ(GetHookList()->Find(&form)->Count(), 3);
  // Invalid arguments do nothing.
  AddWindowProcHook(nullptr, &form, a.Handler());
  AddWindowProcHook(&a, nullptr, a.Handler());
  AddWindowProcHook(&a, &form, THookHandler{});
  EXPECT_EQ(GetHookList()->Find(&form)->Count(), 3);
  RemoveWindowProcHook(&a, nullptr);
  RemoveWindowProcHook(&b, nullptr);
}

TEST_F(Hooks, OwnerRemovalEverywhereFreesTheList) {
  Form f1, f2;
  f1.trace = &trace;
  Owner a("a", trace), b("b", trace);
  AddWindowProcHook(&a, &f1, a.Handler());
  AddWindowProcHook(&a, &f2, a.Handler());
  AddWindowProcHook(&a, &f2, HookMethod<&Owner::Other>(&a));
  AddWindowProcHook(&b, &f1, b.Handler());
  // A null form means all forms of this owner. Form f2 had only hooks of a, so its entry goes too;
  // f1 stays because b is still registered there, which leaves a count of 1.
  RemoveWindowProcHook(&a, nullptr);
  ASSERT_NE(GetHookList(), nullptr);
  EXPECT_EQ(GetHookList()->Count(), 1);
  EXPECT_EQ(Send(f1, trace), "b;form;/b;");
  RemoveWindowProcHook(&b, nullptr);
}

TEST_F(Hooks, SwallowedAndThrowingHandlers) {
  Form form;
  form.trace = &trace;
  Owner a("a", trace), b("b", trace);
  AddWindowProcHook(&a, &form, a.Handler());
  AddWindowProcHook(&b, &form, b.Handler());
  b.swallow = true;
  // The closing "/b;" appears because the handler returns normally, but neither a nor the form
  // sees the event.
  EXPECT_EQ(Send(form, trace), "b;/b;");
  b.swallow = false;
  b.throwBefore = true;
  // The exception leaves Handle before CallNext, so "/b;" is missing and a is skipped for this
  // event.
  EXPECT_EQ(Send(form, trace), "b;form;");  // the form still handles it
  b.throwBefore = false;
  EXPECT_EQ(Send(form, trace), "b;a;form;/a;/b;");  // later events as before
  RemoveWindowProcHook(&a, nullptr);
  RemoveWindowProcHook(&b, nullptr);
}

TEST_F(Hooks, RemovalDuringDispatch) {
  Form form;
  form.trace = &trace;
  Owner a("a", trace), b("b", trace);
  AddWindowProcHook(&a, &form, a.Handler());
  AddWindowProcHook(&b, &form, b.Handler());
  // The newest removes every hook while it handles the event: the chain goes on
  // safely and the form gets the event.
  b.during = [&] {
    RemoveWindowProcHook(&a, nullptr);
    RemoveWindowProcHook(&b, nullptr);
  };
  // The handler of a was still waiting for its turn when it was removed, so it is not called. The
  // running call of b finishes normally even though its own registration is gone.
  EXPECT_EQ(Send(form, trace), "b;form;/b;");
  EXPECT_EQ(GetHookList(), nullptr);
  EXPECT_EQ(Send(form, trace), "form;");
  // Runs any deferred deletions left in the queue, as no event loop is running here to do so.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(Hooks, DestroyedOwnerAndDestroyedForm) {
  auto form = std::make_unique<Form>();
  form->trace = &trace;
  Owner keeper("keeper", trace);
  {
    // This owner goes out of scope while still registered. Its hook has to vanish with it, or the
    // next event would call into a destroyed object.
    Owner gone("gone", trace);
    AddWindowProcHook(&keeper, form.get(), keeper.Handler());
    AddWindowProcHook(&gone, form.get(), gone.Handler());
  }
  EXPECT_EQ(Send(*form, trace), "keeper;form;/keeper;");
  form.reset();
  ASSERT_NE(GetHookList(), nullptr);
  EXPECT_EQ(GetHookList()->Count(), 1);  // kept, empty, until a removal covers it
  RemoveWindowProcHook(&keeper, nullptr);
}

TEST_F(Hooks, HookingCreatesTheFormsWindow) {
  Form form;
  Owner a("a", trace);
  // A widget that was never shown has no native window yet. Adding the hook creates one without
  // showing the form.
  EXPECT_FALSE(form.testAttribute(Qt::WA_WState_Created));
  AddWindowProcHook(&a, &form, a.Handler());
  EXPECT_TRUE(form.testAttribute(Qt::WA_WState_Created));
  RemoveWindowProcHook(&a, &form);
}

TEST(DesktopComposition, OffscreenDoesNotComposeAndWrappersAreInert) {
  EXPECT_FALSE(CompositionEnabled());
  QWidget w;
  qintptr result = 7;
  // The 7 is a marker: when the wrapper declines the message it must leave the caller's result
  // untouched.
  EXPECT_FALSE(CallDwmDefWindowProc(&w, 0x85, 0, 0, result));
  EXPECT_EQ(result, 7);
  const std::int32_t policy = 2;
  EXPECT_EQ(SetDwmWindowAttribute(&w, 2, &policy, sizeof policy), 0);
}
