// The windows a signed-in trader opens from the contact window, in the program's own
// binary under a private X server of an office monitor's size, driven by keys and clicks
// as he would: the directory with a colleague's page and an organisation's card, the
// notepad with a new note written and saved, a colleague added to the contact list
// through the group dialog, the menus and hints of the contact window, and the message
// history. Every window's picture is kept for review.
#include "tests/tools/ProgramRunFixture.h"

namespace {

using namespace localservice_test;
using namespace program_screen;

// A colleague of another organisation: the seeded contact list does not hold him.
constexpr std::int32_t kSidorov = 20003;

// Text stands in that part of the picture: enough dark pixels on a mostly light ground
// (the bare screen, before a window is drawn, is black).
bool DrawnIn(const QImage &image, const QRect &part) {
  int dark = 0, light = 0;
  const QRect inside = part.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const int grey = qGray(image.pixel(x, y));
      dark += grey < 100;
      light += grey > 180;
    }
  return dark > 50 && light > inside.width() * inside.height() / 2;
}
// Below the given row, down to the window's last rows.
QRect Below(const QImage &image, int top) { return QRect(0, top, image.width(), image.height() - 24 - top); }

class ProgramWindows : public ProgramRunFixture {
 protected:
  // The program signed in under the X server, its contact window drawn and online.
  void StartSignedIn() {
    if (!xvfb_.Found()) GTEST_SKIP() << XvfbServer::MissingMessage();
    if (!XdoTool(QString()).Found()) GTEST_SKIP() << XdoTool::MissingMessage();
    ASSERT_TRUE(xvfb_.Started()) << "Xvfb did not start";
    xdo_ = std::make_unique<XdoTool>(xvfb_.Display());
    mouse_ = std::make_unique<XdoMouse>(xvfb_.Display());
    service_ = std::make_unique<Service>(State());
    ASSERT_TRUE(service_->Started()) << service_->Process().readAllStandardOutput().toStdString();
    PrepareProgram(*service_);
    if (HasFatalFailure()) return;
    xvfb_.Direct(env_);
    Start(program_, {});
    ASSERT_TRUE(WaitSignedIn(1)) << ReadAll(log_).toStdString() << program_.readAllStandardError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DirectoryKept(); }, 60000)) << ReadAll(serviceLog_).toStdString();
    QImage screen;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ShowsOfflineCaption(screen = xvfb_.Frame()); }, 30000))
        << "the contact window shows the program online";
    contacts_ = xdo_->WaitForWindow(QStringLiteral("Контакты"));
    ASSERT_FALSE(contacts_.isEmpty()) << "the contact window is known by its title";
    // "Форумы" in "Открыть" is enabled once the boards are known: the keys that walk the
    // menu count it.
    ASSERT_TRUE(WaitForText(log_, QStringLiteral("Кнопка \"Форумы: непрочитанных"), 30000))
        << ReadAll(log_).toStdString();
  }
  // The contact window's "Открыть" button, then the n-th enabled item of its menu by keys.
  void OpenFromMenu(int downs, const char *itemName) {
    const QRect window = mouse_->Geometry(contacts_);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(mouse_->Click(contacts_, QPoint(window.width() * 3 / 4, window.height() - 13)));
    for (int i = 0; i < downs; ++i) ASSERT_TRUE(xdo_->Key(QStringLiteral("Down")));
    ASSERT_TRUE(xdo_->Key(QStringLiteral("Return")));
    ASSERT_TRUE(WaitForText(log_, QStringLiteral("OnMenuItemClick ") + QString::fromLatin1(itemName), 10000))
        << ReadAll(log_).toStdString();
  }
  // Once the screen differs from the picture before, what it shows is kept for review.
  QImage KeepChange(const QImage &before, const QString &name) {
    QImage shot;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (shot = xvfb_.Frame()) != before && !shot.isNull(); }, 20000)) << name.toStdString();
    EXPECT_TRUE(SaveForReview(shot, name));
    return shot;
  }
  // The window's own picture cut from the screen.
  QImage Picture(const QString &window) const { return xvfb_.Frame().copy(mouse_->Geometry(window)); }
  // Once the condition holds on the window's picture, the picture is kept for review.
  bool KeepWhen(const QString &window, const QString &name, const std::function<bool(const QImage &)> &shows) {
    QImage shot;
    const bool shown = QTest::qWaitFor([&] { return shows(shot = Picture(window)); }, 20000);
    EXPECT_TRUE(SaveForReview(shot, name));
    return shown;
  }
  // The window titled so, once it has the keyboard and its part holds text: a click
  // before it is drawn would land on nothing.
  QString WaitForDrawnWindow(const QString &title, const std::function<QRect(const QRect &)> &part) {
    const QString window = xdo_->WaitForWindow(title);
    EXPECT_FALSE(window.isEmpty()) << title.toStdString() << "\n" << ReadAll(log_).toStdString();
    if (window.isEmpty()) return window;
    EXPECT_TRUE(QTest::qWaitFor([&] { return xdo_->Focus(window); }, 10000));
    const QRect area = part(mouse_->Geometry(window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return DrawnIn(Picture(window), area); }, 20000)) << title.toStdString();
    return window;
  }
  // The directory with its organisations' rows at the tree's top.
  QString WaitForDirectory() {
    return WaitForDrawnWindow(QStringLiteral("Справочник"),
                              [](const QRect &window) { return QRect(0, 75, window.width() * 3 / 10 - 30, 60); });
  }
  // The seeded list plus him: the contact list's stored copy on this machine.
  bool ProfileHolds(std::int32_t id) const {
    const QString profile = ReadAll(data_ + QStringLiteral("/%1/profile.dat").arg(kIvanov));
    return profile.contains(QStringLiteral("\n%1=").arg(id));
  }
  // The service's copy of his contact list, its text kept as hexadecimal bytes.
  bool ServiceListHolds(std::int32_t id) const {
    const QString entry = QString::fromLatin1(QStringLiteral("\n%1=").arg(id).toLatin1().toHex());
    return SelectCount(State() + QStringLiteral("/localservice.db"),
                       "SELECT count(*) FROM OBJECTS WHERE OWNER=20001 AND OBJ_ID=6147 AND instr(BODY, ?1) > 0",
                       entry) == 1;
  }

  XvfbServer xvfb_{QStringLiteral("1280x1024")};
  std::unique_ptr<XdoTool> xdo_;
  std::unique_ptr<XdoMouse> mouse_;
  std::unique_ptr<Service> service_;
  QString contacts_;
};


TEST_F(ProgramWindows, DirectoryOpensFromTheMenuAndShowsAColleaguesPage) {
  StartSignedIn();
  if (HasFatalFailure() || IsSkipped()) return;
  OpenFromMenu(5, "NOpenCat");
  const QString directory = WaitForDirectory();
  ASSERT_FALSE(directory.isEmpty());
  // The information page: right of the tree, between the buttons and the comment.
  const QRect window = mouse_->Geometry(directory);
  const QRect page(window.width() * 3 / 10, 100, window.width() * 7 / 10 - 20, window.height() * 4 / 5 - 100);
  EXPECT_FALSE(DrawnIn(Picture(directory), page)) << "no page before a choice";
  EXPECT_TRUE(QRect(QPoint(0, 0), xvfb_.Frame().size()).contains(window)) << "wholly on the screen";
  // The first organisation's row: its card; opened, its first colleague below it.
  ASSERT_TRUE(mouse_->Click(directory, QPoint(90, 85)));
  EXPECT_TRUE(KeepWhen(directory, QStringLiteral("localservice-directory-organisation.png"),
                       [&](const QImage &shot) { return DrawnIn(shot, page); }))
      << "the organisation's card is drawn";
  const QImage card = Picture(directory);
  for (const char *key : {"Right", "Down"}) ASSERT_TRUE(xdo_->Key(QString::fromLatin1(key))) << key;
  EXPECT_TRUE(KeepWhen(directory, QStringLiteral("localservice-directory.png"),
                       [&](const QImage &shot) { return shot != card && DrawnIn(shot, page); }))
      << "the colleague's information page is drawn";
  CloseOnRequest();
}

TEST_F(ProgramWindows, NoteWrittenInTheNotepadIsKeptInTheHistoryDatabase) {
  StartSignedIn();
  if (HasFatalFailure() || IsSkipped()) return;
  OpenFromMenu(6, "miMyNotepad");
  // "Создать" heads the window, under the desks' tab row.
  const QString notepad =
      WaitForDrawnWindow(QStringLiteral("Заметки"), [](const QRect &) { return QRect(0, 26, 100, 26); });
  ASSERT_FALSE(notepad.isEmpty());
  ASSERT_TRUE(mouse_->Click(notepad, QPoint(20, 39)));
  const QString editor = xdo_->WaitForWindow(QStringLiteral("Новая заметка"));
  ASSERT_FALSE(editor.isEmpty()) << "the new note opens in its editor\n" << ReadAll(log_).toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return xdo_->Focus(editor); }, 10000));
  const QString text = QStringLiteral("Wheat class 3, 14500 per ton at the elevator");
  ASSERT_TRUE(xdo_->Type(text));
  // The typed text stands in the editor's page, under its tool row.
  EXPECT_TRUE(KeepWhen(editor, QStringLiteral("localservice-note-editor.png"),
                       [](const QImage &shot) { return DrawnIn(shot, Below(shot, 40)); }));
  const QRect editorPlace = mouse_->Geometry(editor);
  ASSERT_TRUE(mouse_->Click(editor, QPoint(editorPlace.width() - 45, editorPlace.height() - 17))) << "OK";
  const auto kept = [&] {
    return SelectCount(History(), "SELECT count(*) FROM NOTES WHERE instr(NT_CONTENT, ?1) > 0", text);
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return kept() == 1; }, 30000))
      << "the note's text is kept in its RTF\n" << ReadAll(log_).toStdString();
  EXPECT_TRUE(SelectCount(History(), "SELECT count(*) FROM NOTES WHERE NT_CNTTYPE IS NOT NULL "
                                     "AND substr(NT_CONTENT, 1, 5) = '{\\rtf'") == 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return xdo_->WaitForWindow(QStringLiteral("Новая заметка"), 1000).isEmpty(); }, 10000))
      << "OK closes the editor";
  EXPECT_TRUE(KeepWhen(notepad, QStringLiteral("localservice-notepad.png"),
                       [](const QImage &shot) { return DrawnIn(shot, Below(shot, 60)); }))
      << "the notepad lists the new note";
  CloseOnRequest();
}

TEST_F(ProgramWindows, ASecondStartWithTheNoteSwitchOpensTheNotepad) {
  StartSignedIn();
  if (HasFatalFailure() || IsSkipped()) return;
  Start(second_, {QStringLiteral("-NOTE")});
  ASSERT_TRUE(second_.waitForFinished(30000)) << "the second start hands its command line over";
  EXPECT_FALSE(xdo_->WaitForWindow(QStringLiteral("Заметки")).isEmpty())
      << "the notepad opens\n" << ReadAll(log_).toStdString();
  EXPECT_TRUE(WaitForText(log_, QStringLiteral("RunParams -NOTE"), 10000)) << ReadAll(log_).toStdString();
  CloseOnRequest();
}

TEST_F(ProgramWindows, ColleagueAddedFromTheDirectoryGoesIntoTheChosenGroup) {
  StartSignedIn();
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_FALSE(ProfileHolds(kSidorov));
  // The hot bar's "Новый контакт" button, second on the bar above the menu buttons.
  const QRect window = mouse_->Geometry(contacts_);
  ASSERT_TRUE(mouse_->Click(contacts_, QPoint(37, window.height() - 39)));
  const QString directory = WaitForDirectory();
  ASSERT_FALSE(directory.isEmpty());
  // The first organisation opened; Sidorov is its last colleague.
  ASSERT_TRUE(mouse_->Click(directory, QPoint(90, 85)));
  for (const char *key : {"Right", "Down", "Down", "Down", "Down", "Insert"})
    ASSERT_TRUE(xdo_->Key(QString::fromLatin1(key))) << key;
  const QString group = xdo_->WaitForWindow(QStringLiteral("Выберите группу"));
  ASSERT_FALSE(group.isEmpty()) << ReadAll(log_).toStdString();
  EXPECT_TRUE(KeepWhen(group, QStringLiteral("localservice-choose-group.png"),
                       [](const QImage &shot) { return DrawnIn(shot, shot.rect()); }));
  const QImage listBefore = Picture(contacts_);
  ASSERT_TRUE(QTest::qWaitFor([&] { return xdo_->Focus(group); }, 10000));
  ASSERT_TRUE(xdo_->Key(QStringLiteral("Return")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ProfileHolds(kSidorov); }, 30000))
      << ReadAll(data_ + QStringLiteral("/%1/profile.dat").arg(kIvanov)).toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ServiceListHolds(kSidorov); }, 30000))
      << "the contact list goes up to the service";
  EXPECT_TRUE(KeepWhen(contacts_, QStringLiteral("localservice-contact-added.png"),
                       [&](const QImage &shot) { return shot != listBefore; }))
      << "the contact window shows him";
  CloseOnRequest();
}

// The contact window at its default size on a 1280×1024 screen, its two menus, the
// status list and a hot bar button's hint: every picture is kept for review, and the
// window stands wholly on the screen at its right edge.
TEST_F(ProgramWindows, ContactWindowItsMenusAndHintsAtTheDefaultSize) {
  StartSignedIn();
  if (HasFatalFailure() || IsSkipped()) return;
  const QRect window = mouse_->Geometry(contacts_);
  ASSERT_FALSE(window.isEmpty());
  const QImage screen = xvfb_.Frame();
  EXPECT_TRUE(QRect(QPoint(0, 0), screen.size()).contains(window));
  EXPECT_GE(window.right(), screen.width() - 12) << "docked at the right edge";
  EXPECT_TRUE(SaveForReview(screen, QStringLiteral("looks-contact-window.png")));

  // "Открыть" and "Меню" from their buttons, and the status list from the split button at
  // the window's top left.
  for (const auto &[at, name] : {std::pair{QPoint(window.width() * 3 / 4, window.height() - 13), "looks-open-menu.png"},
                                 std::pair{QPoint(window.width() / 4, window.height() - 13), "looks-main-menu.png"},
                                 std::pair{QPoint(20, 12), "looks-status-menu.png"}}) {
    const QImage before = xvfb_.Frame();
    ASSERT_TRUE(mouse_->Click(contacts_, at));
    const QImage open = KeepChange(before, QString::fromLatin1(name));
    ASSERT_TRUE(xdo_->Key(QStringLiteral("Escape")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return xvfb_.Frame() != open; }, 10000)) << name << " closes";
  }

  // A hot bar button's hint while another window is the active one (a window docked at
  // the edge seldom is): a hint's pale yellow ground comes up beside the pointer.
  OpenFromMenu(5, "NOpenCat");
  ASSERT_FALSE(WaitForDirectory().isEmpty());
  ASSERT_TRUE(mouse_->Hover(contacts_, QPoint(37, window.height() - 39)));
  QImage hint;
  const auto hintShown = [&] {
    hint = xvfb_.Frame();
    int pale = 0;
    for (int y = std::max(0, window.bottom() - 120); y < hint.height() && y <= window.bottom() + 60; ++y)
      for (int x = std::max(0, window.left() - 200); x < hint.width(); ++x)
        pale += (hint.pixel(x, y) & 0xffffff) == 0xffffdc;
    return pale > 300;
  };
  EXPECT_TRUE(QTest::qWaitFor(hintShown, 20000)) << "the button shows its hint";
  EXPECT_TRUE(SaveForReview(hint, QStringLiteral("looks-hotbar-hint.png")));
  CloseOnRequest();
}

// "Настройки" of the main menu opens the options window of the program itself; Escape
// drops it again. The menu is walked from its end ("Выход", "Справка", ...), where the
// items that are not offered are passed over: a walk that lands on another item closes
// what it opened and goes one step further.
TEST_F(ProgramWindows, OptionsOpenFromTheMainMenu) {
  StartSignedIn();
  if (HasFatalFailure() || IsSkipped()) return;
  const QRect window = mouse_->Geometry(contacts_);
  const QString chosen = QStringLiteral("OnMenuItemClick MIParams");
  for (int ups = 3; ups <= 5 && !ReadAll(log_).contains(chosen); ++ups) {
    const int clicks = ReadAll(log_).count(QStringLiteral("OnMenuItemClick "));
    ASSERT_TRUE(mouse_->Click(contacts_, QPoint(window.width() / 4, window.height() - 13)));
    for (int i = 0; i < ups; ++i) ASSERT_TRUE(xdo_->Key(QStringLiteral("Up")));
    ASSERT_TRUE(xdo_->Key(QStringLiteral("Return")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadAll(log_).count(QStringLiteral("OnMenuItemClick ")) > clicks; }, 10000));
    if (!ReadAll(log_).contains(chosen)) {
      ASSERT_TRUE(xdo_->Key(QStringLiteral("Escape")));
    }
  }
  ASSERT_TRUE(ReadAll(log_).contains(chosen)) << ReadAll(log_).toStdString();
  // The page tree at the left holds its captions.
  const QString options = WaitForDrawnWindow(QStringLiteral("^Настройки$"), [](const QRect &w) {
    return QRect(20, 40, 160, 120).intersected(QRect(QPoint(0, 0), w.size()));
  });
  ASSERT_FALSE(options.isEmpty());
  EXPECT_TRUE(SaveForReview(Picture(options), QStringLiteral("looks-options.png")));
  ASSERT_TRUE(xdo_->Key(QStringLiteral("Escape")));
  EXPECT_TRUE(xdo_->WaitForWindow(QStringLiteral("^Настройки$"), 3000).isEmpty()) << "Escape closes it";
  CloseOnRequest();
}

// The message history after a chat with the answering contact: its grid at the default
// size, the grid after a click on a long message (no sideways jump), and the forums page.
TEST_F(ProgramWindows, MessageHistoryGridAndItsForumsPage) {
  StartSignedIn();
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(xdo_->Focus(contacts_));
  for (const char *key : {"Home", "End", "Return"}) ASSERT_TRUE(xdo_->Key(QString::fromLatin1(key))) << key;
  const QString chat = xdo_->WaitForWindow(QStringLiteral("Переписка"));
  ASSERT_FALSE(chat.isEmpty()) << ReadAll(log_).toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return xdo_->Focus(chat); }, 10000));
  ASSERT_TRUE(WaitForText(log_, QStringLiteral("stop blinking WMACTIVATE()"), 10000));
  const QString text = QStringLiteral("Pochem pshenitsa 3 klassa s dostavkoy do elevatora v Omske?");
  ASSERT_TRUE(xdo_->Type(text));
  ASSERT_TRUE(xdo_->Key(QStringLiteral("ctrl+Return")));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return SelectCount(History(), "SELECT count(*) FROM MSGS WHERE MSG_CONTENT=?1",
                           QStringLiteral("Получено: ") + text) == 1;
      },
      30000))
      << ReadAll(log_).toStdString();
  EXPECT_TRUE(SaveForReview(xvfb_.Frame(), QStringLiteral("looks-chat-window.png")));

  OpenFromMenu(2, "NOpenMsgs");
  const QString history = WaitForDrawnWindow(QStringLiteral("Ворсилон - Сообщения"), [](const QRect &w) {
    return QRect(10, 80, w.width() / 2, 60);
  });
  ASSERT_FALSE(history.isEmpty());
  const QRect window = mouse_->Geometry(history);
  EXPECT_TRUE(QRect(QPoint(0, 0), xvfb_.Frame().size()).contains(window));
  QImage grid = Picture(history);
  EXPECT_TRUE(SaveForReview(grid, QStringLiteral("looks-history.png")));
  // A click far right in the first row, on the message's text.
  ASSERT_TRUE(mouse_->Click(history, QPoint(window.width() - 60, 84)));
  EXPECT_TRUE(KeepWhen(history, QStringLiteral("looks-history-clicked.png"),
                       [&](const QImage &shot) { return shot != grid; }));
  // The left columns stay where they were: the time of the first row still stands there.
  const QRect timeColumn(2, 78, 60, 14);
  EXPECT_TRUE(DrawnIn(Picture(history), timeColumn) == DrawnIn(grid, timeColumn));
  // The forums page, the second tab.
  grid = Picture(history);
  ASSERT_TRUE(mouse_->Click(history, QPoint(165, 16)));
  EXPECT_TRUE(KeepWhen(history, QStringLiteral("looks-history-forums.png"),
                       [&](const QImage &shot) { return shot != grid; }));
  CloseOnRequest();
}

// The same with a notification area, started before the program so that its icon docks.
class ProgramWindowsWithTray : public ProgramWindows {
 protected:
  TrayHost tray_{xvfb_.Display()};
};

// A change of user from the contact window's menu keeps the program's icon in the tray:
// once the other trader is signed in, a right click on the icon still opens its menu.
TEST_F(ProgramWindowsWithTray, TrayIconStaysThroughAChangeOfUser) {
  if (!TrayHost::Installed()) GTEST_SKIP() << TrayHost::MissingMessage();
  StartSignedIn();
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(tray_.Started()) << "trayer shows its panel";
  ASSERT_TRUE(tray_.WaitForIcon()) << "the program's icon docks in the tray";

  // "Сменить пользователя" is the third enabled item of "Меню" opened from its button.
  const QRect window = mouse_->Geometry(contacts_);
  ASSERT_TRUE(mouse_->Click(contacts_, QPoint(window.width() / 4, window.height() - 13)));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(xdo_->Key(QStringLiteral("Down")));
  ASSERT_TRUE(xdo_->Key(QStringLiteral("Return")));
  ASSERT_TRUE(WaitForText(log_, QStringLiteral("OnMenuItemClick MiChangeUser"), 10000))
      << ReadAll(log_).toStdString();
  const QString login = xdo_->WaitForWindow(QStringLiteral("Сменить пользователя"));
  ASSERT_FALSE(login.isEmpty()) << ReadAll(log_).toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return xdo_->Focus(login); }, 10000));
  // The login's field has the keyboard, the password's follows it.
  ASSERT_TRUE(xdo_->Key(QStringLiteral("ctrl+a")));
  ASSERT_TRUE(xdo_->Type(QStringLiteral("petrova")));
  ASSERT_TRUE(xdo_->Key(QStringLiteral("Tab")));
  ASSERT_TRUE(xdo_->Type(service_->Password(QStringLiteral("petrova"))));
  ASSERT_TRUE(xdo_->Key(QStringLiteral("Return")));
  ASSERT_TRUE(WaitForText(log_, QStringLiteral("New User is 20002"), 60000))
      << ReadAll(log_).toStdString();

  // The menu opens below the icon at the screen's top left, where nothing else stands.
  const QRect below(30, 40, 120, 120);
  const auto menuShown = [&](const QImage &shot) {
    int drawn = 0;
    for (int y = below.top(); y <= below.bottom(); ++y)
      for (int x = below.left(); x <= below.right(); ++x)
        drawn += (shot.pixel(x, y) & 0xffffff) != 0;
    return drawn > below.width() * below.height() / 2;
  };
  ASSERT_FALSE(menuShown(xvfb_.Frame()));
  ASSERT_TRUE(tray_.RightClickIcon());
  QImage shot;
  EXPECT_TRUE(QTest::qWaitFor([&] { return menuShown(shot = xvfb_.Frame()); }, 10000))
      << "the tray icon still answers after the change of user";
  EXPECT_TRUE(SaveForReview(shot, QStringLiteral("looks-tray-menu-after-user-change.png")));
  ASSERT_TRUE(xdo_->Key(QStringLiteral("Escape")));
  CloseOnRequest();
}

}  // namespace
