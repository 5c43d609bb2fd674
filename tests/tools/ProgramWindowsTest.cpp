// The windows a signed-in trader opens from the contact window, in the program's own
// binary under a private X server, driven by keys and clicks as he would: the directory
// with a colleague's page, the notepad with a new note written and saved, and a colleague
// added to the contact list through the group dialog. Every window's picture is kept.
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

  XvfbServer xvfb_;
  std::unique_ptr<XdoTool> xdo_;
  std::unique_ptr<XdoMouse> mouse_;
  std::unique_ptr<Service> service_;
  QString contacts_;
};


TEST_F(ProgramWindows, DirectoryOpensFromTheMenuAndShowsAColleaguesPage) {
  StartSignedIn();
  if (HasFatalFailure() || IsSkipped()) return;
  OpenFromMenu(2, "NOpenCat");
  const QString directory = WaitForDirectory();
  ASSERT_FALSE(directory.isEmpty());
  // The information page: right of the tree, between the buttons and the comment.
  const QRect window = mouse_->Geometry(directory);
  const QRect page(window.width() * 3 / 10, 100, window.width() * 7 / 10 - 20, window.height() * 4 / 5 - 100);
  EXPECT_FALSE(DrawnIn(Picture(directory), page)) << "no page before a choice";
  // The first organisation's row, opened; its first colleague below it.
  ASSERT_TRUE(mouse_->Click(directory, QPoint(90, 85)));
  for (const char *key : {"Right", "Down"}) ASSERT_TRUE(xdo_->Key(QString::fromLatin1(key))) << key;
  EXPECT_TRUE(KeepWhen(directory, QStringLiteral("localservice-directory.png"),
                       [&](const QImage &shot) { return DrawnIn(shot, page); }))
      << "the colleague's information page is drawn";
  CloseOnRequest();
}

TEST_F(ProgramWindows, NoteWrittenInTheNotepadIsKeptInTheHistoryDatabase) {
  StartSignedIn();
  if (HasFatalFailure() || IsSkipped()) return;
  OpenFromMenu(3, "miMyNotepad");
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

}  // namespace
