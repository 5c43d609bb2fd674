// TFormAbout: the About box with the product picture, the program's version, the web
// site, the application code of this computer and the links to the update page and to
// the support mail. One box at most; it frees itself when closed.
#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class TFocusController;

// The machine code cut before its first NUL, in groups of 4 joined by "-" (a shorter last
// group stays; a code shorter than 4 stays as it is).
QString FormatApplicationCode(const QByteArray &code);
// What the box shows for this computer. The machine code itself protects the saved
// password, so the box shows a code derived from it that gives nothing of it away.
QByteArray ApplicationCode();

class TFormAbout : public QWidget {
 public:
  TFormAbout();
  ~TFormAbout() override;

  // "проверить обновления" and "отправить отчет (Log-файл)".
  std::function<void()> OnShowUpdates;
  std::function<void()> OnSendReport;

  void Setup(const QString &site, const QString &product, const QString &picture,
             const QString &versionFormat);
  void BringUp();
  const QString &PictureName() const { return pictureName_; }
  int PictureLoads() const { return pictureLoads_; }
  QLabel *Label(const char *name) const;

 protected:
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QLabel *MakeLabel(const char *name, const QString &text, bool link);

  QLabel *imageAbout_ = nullptr;  // child
  QWidget *pMain_ = nullptr;      // child
  QLabel *lAppNameWithVer_ = nullptr, *lCopyright_ = nullptr, *lWebSite_ = nullptr,
         *lWebSiteUrl_ = nullptr, *linkUpdate_ = nullptr, *lTech_ = nullptr, *lTechLink_ = nullptr,
         *lAppCode_ = nullptr;  // children
  QPushButton *bClose_ = nullptr;       // child
  TFocusController *focus_ = nullptr;   // child
  QString pictureName_;
  int pictureLoads_ = 0;
};

// Creates the box on first use.
TFormAbout *ShowAbout();
TFormAbout *GetAboutForm();
