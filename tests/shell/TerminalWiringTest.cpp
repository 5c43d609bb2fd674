// The market terminal in the program: the main form's own start-up makes the contact
// window, whose "Открыть" item opens the grain market's terminal once and brings it up
// afterwards, with the program's services and the board dialect's reader; its database
// goes through the program's check, which repairs a damaged file when the user agrees,
// and a terminal whose database cannot be opened closes alone.
#include "shell/UnitOvantForm.h"

#include "connection/UnitRegContainer.h"
#include "core/widgets/UnitHelpHandler.h"
#include "shell/UnitFormContact.h"
#include "shell/UnitOvantFormMessages.h"
#include "shell/UnitTerminalWiring.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitTerminalBridge.h"
#include "terminal/widgets/UnitFormTerMain.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

namespace {

class TerminalWiring : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    TOvantFormOptions options;
    options.DataFolder = dir_.path() + QStringLiteral("/data/");
    options.IniFileName = dir_.path() + QStringLiteral("/data/ovant-center.ini");
    options.ShowError = [this](const QString &text) { errors_ << text; };
    options.OnTerminate = [this] { ++terminated_; };
    form_ = std::make_unique<TOvantForm>(&messages_, std::move(options));
    ASSERT_TRUE(form_->EventListenerExists()) << errors_.join('\n').toStdString();
    form_->RegContainer()->SetActiveTrader(nullptr);  // the demo user: the contact window
    ASSERT_NE(form_->ContactWindow(), nullptr);
    wiring_ = GetTerminalWiring();
    ASSERT_NE(wiring_, nullptr);
    wiring_->DatabaseUi.ShowError = [this](const QString &text) { told_ << text; };
    wiring_->DatabaseUi.AskYesNo = [this](const QString &text) {
      asked_ << text;
      return agree_;
    };
  }
  void TearDown() override { form_.reset(); }

  QString DatabaseFile() const { return dir_.path() + QStringLiteral("/data/DemoUser/tarskter.dat"); }
  void Damage() {
    QDir().mkpath(QFileInfo(DatabaseFile()).absolutePath());
    QFile file(DatabaseFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, 'x'));
  }
  TFormTerMain *Open() {
    QAction *item = form_->ContactWindow()->FindMenuItem(QStringLiteral("miTerTarsk"));
    EXPECT_NE(item, nullptr);
    if (!item) return nullptr;
    EXPECT_TRUE(item->isVisible());
    item->trigger();
    return wiring_->Find(QStringLiteral("tarsk"));
  }

  QTemporaryDir dir_;
  TOvantFormMessages messages_;
  std::unique_ptr<TOvantForm> form_;
  TTerminalWiring *wiring_ = nullptr;
  QStringList errors_, told_, asked_;
  bool agree_ = true;
  int terminated_ = 0;
};

TEST_F(TerminalWiring, ContactMenuOpensOneTerminalPerKindSignedInWithTheProgramsServices) {
  QAction *item = form_->ContactWindow()->FindMenuItem(QStringLiteral("miTerTarsk"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), QString::fromUtf8(kTarskTerminalTitle));
  TFormTerMain *window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->Hosted());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(&window->Online(), form_->OnlineClient());
  EXPECT_EQ(&window->Registration(), form_->RegContainer());
  EXPECT_EQ(window->Terminal().UserId(), TBaseTerminal::kDemoUserId);
  EXPECT_NE(window->Terminal().BoardXml.Get(), nullptr);
  EXPECT_EQ(window->Terminal().CatalogClient(), form_->CatalogClient());
  // The demo user's database lies in the program's data folder.
  EXPECT_TRUE(QFile::exists(DatabaseFile()));
  EXPECT_EQ(window->ChildCount(), 1);
  EXPECT_TRUE(told_.isEmpty()) << told_.join('\n').toStdString();

  // Closed, it only hides; the menu brings the same window back.
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(Open(), window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(OpenTerminal(QStringLiteral("tarsk")), window);
}

TEST_F(TerminalWiring, DamagedDatabaseIsRepairedWhenTheUserAgreesAndHeIsTold) {
  Damage();
  TFormTerMain *window = Open();
  ASSERT_EQ(asked_.size(), 1);
  EXPECT_TRUE(asked_[0].endsWith(QStringLiteral("База данных терминала повреждена. Пробовать отремонтировать?")))
      << asked_[0].toStdString();
  ASSERT_NE(window, nullptr);
  ASSERT_FALSE(told_.isEmpty());
  EXPECT_TRUE(told_.last().startsWith(QStringLiteral(
      "Отремонтировать не удалось. Все выставленные заявки будут восстановлены автоматически, Архив заявок утерян")))
      << told_.last().toStdString();
  ASSERT_NE(window->Terminal().Bridge(), nullptr);
  EXPECT_TRUE(window->Terminal().Bridge()->IsOpen());
  EXPECT_EQ(window->ChildCount(), 1);
  EXPECT_EQ(terminated_, 0);
}

TEST_F(TerminalWiring, DatabaseThatCannotBeOpenedClosesThatTerminalAlone) {
  struct Case {
    const char *name;
    std::function<void()> prepare;
    const char *told;  // the start of the last message; empty: only logged
  };
  const Case cases[] = {
      {"repair refused", [this] { agree_ = false; Damage(); }, ""},
      {"folder cannot be made",
       [this] {
         QDir().mkpath(dir_.path() + QStringLiteral("/data"));
         QFile blocker(dir_.path() + QStringLiteral("/data/DemoUser"));
         ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
       },
       "Нет возможности создать папку"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QDir(dir_.path() + QStringLiteral("/data/DemoUser")).removeRecursively();
    QFile::remove(dir_.path() + QStringLiteral("/data/DemoUser"));
    told_.clear();
    c.prepare();
    QPointer<TFormTerMain> window = Open();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(wiring_->Find(QStringLiteral("tarsk")), nullptr);
    if (*c.told) {
      ASSERT_FALSE(told_.isEmpty());
      EXPECT_TRUE(told_.last().startsWith(QString::fromUtf8(c.told))) << told_.last().toStdString();
      EXPECT_TRUE(told_.last().endsWith(QStringLiteral("Приложение закрывается.")));
    }
    // The program goes on: its contact window is there and nothing ended the run.
    EXPECT_NE(form_->ContactWindow(), nullptr);
    EXPECT_EQ(terminated_, 0);
  }
  // Once the cause is gone, the menu opens a new terminal.
  QFile::remove(dir_.path() + QStringLiteral("/data/DemoUser"));
  QDir(dir_.path() + QStringLiteral("/data/DemoUser")).removeRecursively();
  agree_ = true;
  QPointer<TFormTerMain> again = Open();
  ASSERT_FALSE(again.isNull());
  EXPECT_TRUE(again->isVisible());
}

// The grain terminal's help: the window's topics for no control, its request journal, a
// check box and anything else are pages of its help beside the program.
TEST_F(TerminalWiring, GrainTerminalsHelpShowsItsPagesBesideTheProgram) {
  ASSERT_NE(HelpSystem(), nullptr);
  HelpSystem()->SetBaseFolder(QFileInfo(QStringLiteral(OVANT_PROGRAM)).absolutePath());
  TFormTerMain *window = Open();
  ASSERT_NE(window, nullptr);
  QStringList told;
  window->OnShowMessage = [&told](const QString &, const QString &text) { told << text; };
  auto *journal = window->findChild<QAbstractItemView *>();
  ASSERT_NE(journal, nullptr);
  QCheckBox box(window);
  const struct {
    QObject *control, *object;
    const char *page;
  } cases[] = {{nullptr, nullptr, "About Vorsilon.htm"},
               {window, journal, "Claim Journal.htm"},
               {window, &box, "Claim Filter Switch.htm"},
               {window, window, "index.htm"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.page);
    window->ShowHelp(c.control, c.object);
    QTextBrowser *viewer = HelpSystem()->Viewer();
    ASSERT_NE(viewer, nullptr) << told.join('\n').toStdString();
    EXPECT_TRUE(viewer->source().toLocalFile().endsWith(QStringLiteral("/Help/TARSKTerminal/") +
                                                        QLatin1String(c.page)))
        << viewer->source().toString().toStdString();
    EXPECT_FALSE(viewer->toPlainText().trimmed().isEmpty());
    viewer->close();
  }
  EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
}

}  // namespace
