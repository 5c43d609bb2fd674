// TFormOvantParams, the program's one options window "Настройки": the pages of the
// messenger, the soft-phone, the forum, the status and connection behaviour, the servers
// and proxy, the colours, the start-up and the update check in a tree, and the trading
// terminal's tab. Each control is bound to its settings key; OK and "Применить" write
// what changed to the program-wide file and the user's profile and apply it to the
// running program, "Отмена" drops it. One instance a process, made by the first
// ShowSettings and freed when it closes.
//
//   none --ShowSettings--> shown (loaded at every show) --Apply--> shown
//   shown --OK (saved) / Отмена / close--> none
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/UnitWayUp.h"
#include "messenger/UnitMessengerLinks.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TMicTest;
class TOption;
class TOptionContainer;
class TOvantEvents;
class TSavePWDOption;
class TServersOptions;
class TUSBSettingsOption;
struct TMessage;

// The page numbers callers open.
inline constexpr int kOptionsPageGeneral = 0;
inline constexpr int kOptionsPageTerminal = 1;
inline constexpr int kOptionsPageUpdates = 2;
inline constexpr int kOptionsPageForum = 3;
inline constexpr int kOptionsPageMessages = 4;
inline constexpr int kOptionsPageContacts = 5;
inline constexpr int kOptionsPageVoice = 6;
inline constexpr int kOptionsPageUsb = 7;
inline constexpr int kOptionsPageServers = 8;
inline constexpr int kOptionsPageProxy = 9;
inline constexpr int kTerminalTabTag = 16;

// The URL to install from when the setting announces a build newer than this program's
// version ("1.3.5.118"), else empty.
QString CheckNewVersion(const QString &controlVersion, const QString &fileVersion);
// The fourth number of the version is below newVersion; false for any part that is no
// number and for fewer than four parts.
bool IsNewerBuild(const QString &fileVersion, const QString &newVersion);

class TFormOvantParams : public QDialog {
 public:
  TFormOvantParams();
  ~TFormOvantParams() override;

  void OpenPage(int page, std::int32_t subpage);
  // Saves what changed; true when every change was saved.
  bool ApplyOptions();
  void RefreshUpdatePage();
  void SetSoundOptions(bool on);

  bool DemoMode() const { return demo_; }
  TOptionContainer &GlobalOptions() const { return *global_; }
  TOptionContainer *ProfileOptions() const { return profile_.get(); }
  QTabWidget *PageControl() const { return pageControl_; }
  QTreeWidget *TreeMenu() const { return treeMenu_; }
  QStackedWidget *PageList() const { return pageList_; }
  QPushButton *BApply() const { return bApply_; }
  QPushButton *BOk() const { return bOk_; }
  QPushButton *BCancel() const { return bCancel_; }
  TMicTest *MicTest() const { return micTest_; }
  TServersOptions *ServersOption() const { return servers_; }
  const QString &UpdateUrl() const { return updateUrl_; }
  // The page of the tree node of that caption; null when there is none.
  QWidget *PageOf(const QString &caption) const;

  // Starts the download and installation of a newer build; the updater installs it.
  static std::function<void(QWidget *dialog, const QString &url)> OnDownloadAndInstall;

 protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  // Escape ends the dialog as "Отмена" does.
  void done(int result) override;

 private:
  struct TPageEntry;
  void BuildPages();
  void BuildPageTree();
  QWidget *AddPage(const QString &caption, int number, bool child);
  QWidget *BuildContactsPage();
  QWidget *BuildMessagesPage();
  QWidget *BuildForumPage();
  QWidget *BuildGeneralPage();
  QWidget *BuildColoursPage();
  QWidget *BuildStatusPage();
  QWidget *BuildVoicePage();
  QWidget *BuildUsbPage();
  QWidget *BuildSoundPage();
  QWidget *BuildServersPage();
  QWidget *BuildProxyPage();
  QWidget *BuildStartPage();
  QWidget *BuildUpdatesPage();
  void OptionsChanged(QObject *sender);
  void OptionSaved(TOption *option);
  void UpdateProxyControls();
  void HandleEvent(TMessage &message);
  void InstallEffects();

  bool demo_ = false;
  std::unique_ptr<TOptionContainer> global_;
  std::unique_ptr<TOptionContainer> profile_;
  QTabWidget *pageControl_ = nullptr;    // child
  QTreeWidget *treeMenu_ = nullptr;      // child
  QStackedWidget *pageList_ = nullptr;   // child
  QPushButton *bOk_ = nullptr;           // child
  QPushButton *bApply_ = nullptr;        // child
  QPushButton *bCancel_ = nullptr;       // child
  QLabel *lblCurVersion_ = nullptr;      // child
  QLabel *lblNewVersionInfo_ = nullptr;  // child
  QPushButton *btnUpdateVersion_ = nullptr;  // child
  TMicTest *micTest_ = nullptr;          // child
  TServersOptions *servers_ = nullptr;   // in global_
  TUSBSettingsOption *usb_ = nullptr;    // in profile_
  TSavePWDOption *savePwd_ = nullptr;    // in profile_
  TOvantEvents *events_ = nullptr;       // child
  QString updateUrl_;
  // The pages in tree order, with their numbers.
  std::vector<std::unique_ptr<TPageEntry>> entries_;
  // Effects installed for the keys the dialog's own pages apply; taken out with it.
  std::vector<std::pair<QString, QString>> effects_;
};

// Opens the one dialog (made when there is none) on the page; see the page numbers.
void ShowSettings(int page, std::int32_t subpage = 0);
// Closes and frees the dialog, if any.
void CloseSettings();
// Sets both message-sound options as loaded values, so that they do not count as changed.
void SetSoundOptions(bool on);
void RefreshSettingsUpdates();
// The dialog while it exists.
TFormOvantParams *GetOptionsWindow();

// What the program installs for the windows below the shell that open the options (the
// message window): the way up to ShowSettings. Its end closes an open dialog.
class TOptionsWiring {
 public:
  TOptionsWiring();
  ~TOptionsWiring();
  TOptionsWiring(const TOptionsWiring &) = delete;
  TOptionsWiring &operator=(const TOptionsWiring &) = delete;

 private:
  class TLink;
  std::unique_ptr<TLink> link_;
  std::unique_ptr<TWayUpInstall<TOptionsDialog>> install_;
};
