// THelpSystem, the registry of help files and help topics, and the help viewer window:
// forms register their topics and keep the number they get as their help context; F1
// opens the topic of the focused control, or of its nearest parent that has one.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QTextBrowser;
class QWidget;

// A help file here is a folder of HTML pages in the program's folder, named as the help
// file was ("Help/Dodo_didizovuvudi.chm" is the folder "Help/Dodo_didizovuvudi"); a topic
// ("::/004_Contact_list.htm") is a page path inside it.
inline constexpr char kMainHelpFile[] = "Help/Dodo_didizovuvudi.chm";
inline constexpr char kGeneralHelpTopic[] = "::/001_Common.htm";

struct THelpElRec {
  std::int32_t FileIndex = 0;
  QString Topic;
};
using THelpElArr = std::vector<THelpElRec>;

// Widgets carry their help context number in this dynamic property.
void SetHelpContext(QWidget *control, std::int32_t context);
std::int32_t GetHelpContext(const QWidget *control);

class THelpSystem {
 public:
  THelpSystem();
  ~THelpSystem();
  THelpSystem(const THelpSystem &) = delete;
  THelpSystem &operator=(const THelpSystem &) = delete;

  std::int32_t RegisterHelpTopic(const QString &topic, std::int32_t fileIndex);
  std::int32_t RegisterHelpFile(const QString &file);
  void SetMainHelpFile(const QString &file);
  // The page a help context stands for: the folder the help files lie in, the help
  // file's folder and the topic's page. The general topic for unknown numbers.
  QString PagePath(std::int32_t context) const;
  void ShowHelpFor(QWidget *control);
  // The help file's folder of pages is there.
  bool HelpFileExists(std::int32_t fileIndex = 0) const;

  // The help files lie in the program's folder; tests point elsewhere.
  void SetBaseFolder(const QString &folder) { baseFolder_ = folder; }
  const QStringList &HelpFiles() const { return helpFiles_; }
  const THelpElArr &HelpElements() const { return helpElements_; }
  // The viewer window, once a topic was shown.
  QTextBrowser *Viewer() const;

 private:
  friend THelpSystem *AcquireHelpSystem();
  friend void ReleaseHelpSystem();

  std::int32_t refCount_ = 0;
  QStringList helpFiles_;
  THelpElArr helpElements_;
  QString baseFolder_;
  QPointer<QTextBrowser> viewer_;
};

THelpSystem *AcquireHelpSystem();
void ReleaseHelpSystem();
// The shared instance or none; callers do not hold a reference through it.
THelpSystem *HelpSystem();

// 0 when no help system exists.
std::int32_t RegisterHelpTopic(const QString &topic, std::int32_t fileIndex = 0);
std::int32_t RegisterHelpFile(const QString &file);
void SetMainHelpFile(const QString &file);
// From the control up its parents, the first context above 0; 0 (the general topic) else.
std::int32_t FindHelpContext(const QWidget *control);
void ShowHelpFor(QWidget *control);
// The focused control (a tab widget's current page), else the active window.
void ShowContextHelp();
