/*
 * Turns help context numbers stored on widgets into HTML pages on disk and shows them in one
 * reusable viewer window. A request climbs from a control through its parents to the first
 * positive number, which indexes the list of topics; the topic's file index then picks the folder
 * of pages. One shared, reference-counted object holds both lists. Until AcquireHelpSystem has
 * made it, the free functions that register topics and files do nothing and return 0, so it has to
 * be acquired before forms register.
 */
#include "core/widgets/UnitHelpHandler.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>

#include "core/widgets/UnitExDialogs.h"
#include "core/base/UnitOvantSystem.h"
#include "core/widgets/UnitShellAPI.h"

namespace {

constexpr char kHelpContextProperty[] = "HelpContext";

// Returned by reference to the pointer, so that AcquireHelpSystem and ReleaseHelpSystem can set
// and clear the one shared slot.
THelpSystem *&Shared() {
  static THelpSystem *instance = nullptr;
  return instance;
}

// "Help\Dodo.chm" and "Help/Dodo.chm" both name the folder "Help/Dodo".
QString HelpFolderOf(QString file) {
  file.replace(u'\\', u'/');
  if (file.endsWith(QLatin1String(".chm"), Qt::CaseInsensitive)) file.chop(4);
  return file;
}

QString TopicPage(QString topic) {
  // "::/001_Common.htm" becomes "/001_Common.htm" here and "001_Common.htm" after the loop;
  // PagePath puts in its own slash.
  if (topic.startsWith(QLatin1String("::"))) topic.remove(0, 2);
  while (topic.startsWith(u'/')) topic.remove(0, 1);
  return topic;
}

// Links between help pages stay in the viewer; web and mail links go to the desktop.
class THelpViewer : public QTextBrowser {
 public:
  THelpViewer() {
    setWindowTitle(QStringLiteral("Справка"));
    // With this off the browser does not follow a link itself but still emits anchorClicked, which
    // leaves the choice to the handler below.
    setOpenLinks(false);
    resize(800, 600);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
      if (url.isRelative() || url.isLocalFile()) {
        // A relative link is resolved against the page now shown, so "004_Contact_list.htm" opens
        // from the same folder.
        setSource(source().resolved(url));
      } else {
        ShellOpen(url.toString(), 1);
      }
    });
  }
};

QWidget *ActiveForm() {
  return QApplication::activeWindow();
}

}  // namespace

void SetHelpContext(QWidget *control, std::int32_t context) {
  control->setProperty(kHelpContextProperty, context);
}

// A widget without the property yields an invalid variant, which reads as 0: the number
// FindHelpContext treats as "none here, ask the parent".
std::int32_t GetHelpContext(const QWidget *control) {
  return control->property(kHelpContextProperty).toInt();
}

// Entry 0 of both lists is taken here, which is what lets 0 stand for the main help file and for
// the general topic.
THelpSystem::THelpSystem() : baseFolder_(GetProgramFolder()) {
  helpFiles_ << QString::fromLatin1(kMainHelpFile);
  helpElements_.push_back({0, QString::fromLatin1(kGeneralHelpTopic)});
}

bool THelpSystem::HelpFileExists(std::int32_t fileIndex) const {
  return QFileInfo(AddTrailingBackslash(baseFolder_) + HelpFolderOf(helpFiles_.value(fileIndex))).isDir();
}

QTextBrowser *THelpSystem::Viewer() const {
  return viewer_;
}

THelpSystem::~THelpSystem() {
  // The viewer has no parent to delete it. The guarded pointer is null if the window was never
  // made or is already gone, and deleting null does nothing.
  delete viewer_.data();
}

// The number returned is an index into helpElements_. Entries are only appended, so numbers kept
// by forms stay valid, and registering the same topic again returns the earlier number.
std::int32_t THelpSystem::RegisterHelpTopic(const QString &topic, std::int32_t fileIndex) {
  for (size_t i = 0; i < helpElements_.size(); ++i) {
    if (helpElements_[i].FileIndex == fileIndex && helpElements_[i].Topic == topic)
      return static_cast<std::int32_t>(i);
  }
  helpElements_.push_back({fileIndex, topic});
  return static_cast<std::int32_t>(helpElements_.size() - 1);
}

std::int32_t THelpSystem::RegisterHelpFile(const QString &file) {
  for (qsizetype i = 0; i < helpFiles_.size(); ++i) {
    if (helpFiles_[i].compare(file, Qt::CaseInsensitive) == 0) return static_cast<std::int32_t>(i);
  }
  helpFiles_ << file;
  return static_cast<std::int32_t>(helpFiles_.size() - 1);
}

void THelpSystem::SetMainHelpFile(const QString &file) {
  if (helpFiles_.isEmpty()) {
    helpFiles_ << file;
  } else {
    // Replaced in place: topics already registered under file index 0 now lead to the new file's
    // folder.
    helpFiles_[0] = file;
  }
}

QString THelpSystem::PagePath(std::int32_t context) const {
  if (context < 0 || static_cast<size_t>(context) >= helpElements_.size()) context = 0;
  const THelpElRec &element = helpElements_[static_cast<size_t>(context)];
  return AddTrailingBackslash(baseFolder_) + HelpFolderOf(helpFiles_.value(element.FileIndex)) +
         u'/' + TopicPage(element.Topic);
}

void THelpSystem::ShowHelpFor(QWidget *control) {
  const std::int32_t context = FindHelpContext(control);
  // The same fallback as in PagePath, needed here too because the folder is checked before the
  // page, to tell missing help from a single missing page.
  const std::int32_t index =
      context >= 0 && static_cast<size_t>(context) < helpElements_.size() ? context : 0;
  const QString folder =
      AddTrailingBackslash(baseFolder_) +
      HelpFolderOf(helpFiles_.value(helpElements_[static_cast<size_t>(index)].FileIndex));
  // A user can do nothing with a path: he is told in a plain sentence what is missing.
  if (!QFileInfo(folder).isDir()) {
    ExMessageDlg(ActiveForm(), QStringLiteral("Справка не установлена вместе с программой."),
                 mtWarning, MsgButtons(mbOK));
    return;
  }
  const QString page = PagePath(index);
  if (!QFileInfo(page).isFile()) {
    ExMessageDlg(ActiveForm(), QStringLiteral("Для этого окна страницы справки пока нет."),
                 mtInformation, MsgButtons(mbOK));
    return;
  }
  // Made on first use and reused afterwards; raise and activateWindow bring it up when it is
  // already open behind other windows.
  if (viewer_ == nullptr) viewer_ = new THelpViewer;
  viewer_->setSource(QUrl::fromLocalFile(page));
  viewer_->show();
  viewer_->raise();
  viewer_->activateWindow();
}

// Each call needs its own ReleaseHelpSystem: after two acquires and one release the count is 1 and
// the object lives on. The count is a plain integer without a lock.
THelpSystem *AcquireHelpSystem() {
  THelpSystem *&instance = Shared();
  if (instance == nullptr) instance = new THelpSystem;
  ++instance->refCount_;
  return instance;
}

void ReleaseHelpSystem() {
  THelpSystem *&instance = Shared();
  if (instance == nullptr) return;
  if (--instance->refCount_ > 0) return;
  // The viewer window closes with the help system.
  std::unique_ptr<THelpSystem> last(instance);
  // Cleared before "last" deletes the object at the end of the function, so HelpSystem() already
  // gives null while the destructor runs.
  instance = nullptr;
}

THelpSystem *HelpSystem() {
  return Shared();
}

std::int32_t RegisterHelpTopic(const QString &topic, std::int32_t fileIndex) {
  THelpSystem *help = HelpSystem();
  return help != nullptr ? help->RegisterHelpTopic(topic, fileIndex) : 0;
}

std::int32_t RegisterHelpFile(const QString &file) {
  THelpSystem *help = HelpSystem();
  return help != nullptr ? help->RegisterHelpFile(file) : 0;
}

void SetMainHelpFile(const QString &file) {
  if (THelpSystem *help = HelpSystem()) help->SetMainHelpFile(file);
}

std::int32_t FindHelpContext(const QWidget *control) {
  for (const QWidget *w = control; w != nullptr; w = w->parentWidget()) {
    const std::int32_t context = GetHelpContext(w);
    if (context > 0) return context;
  }
  return 0;
}

void ShowHelpFor(QWidget *control) {
  if (THelpSystem *help = HelpSystem()) help->ShowHelpFor(control);
}

void ShowContextHelp() {
  QWidget *control = QApplication::focusWidget();
  if (auto *tabs = qobject_cast<QTabWidget *>(control); tabs != nullptr && tabs->currentWidget())
    control = tabs->currentWidget();
  // With neither focus nor an active window the control is null; FindHelpContext then gives 0, the
  // general topic.
  ShowHelpFor(control != nullptr ? control : ActiveForm());
}
