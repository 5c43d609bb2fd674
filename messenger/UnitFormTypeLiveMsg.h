// TFormTypeLiveMsg, the editor of the signed-in user's public note: the short text every
// other user sees beside his name, also while he is offline. It builds the note's text,
// sends it to the user's own id through the shared online client, and, opened for a note
// that came from another installation, shows it briefly and closes itself. One window
// exists at a time; it owns its controls and frees itself when closed.
//
// Countdown (self-closing open only):
//   shown without activation --tick every second: 9 .. 0--> closed
//        |  the user activates the window, clicks or types in it
//        v
//   stays open, caption cleared
//
// A desktop that activates every window it shows (a window manager that ignores the
// hint, the offscreen platform) would stop the countdown at once; an activation before
// the first tick is taken to be the desktop's answer to the show, not the user's.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

class QPlainTextEdit;
class QTimer;
class TBaseCatalogClient;
class TBaseElement;
class TBrdPanel;
class TIdJob;
class TLabelWithImage;
class TOvantEvents;
class TWTButton;
struct TMessage;

// The note as it travels (before the code-page conversion): the UTC time, the text as
// typed, and the local clock, each in its tag, with no separators.
QString BuildLiveMessageText(const QString &text, std::int64_t utcSeconds,
                             std::int64_t localSeconds);

class TFormTypeLiveMsg : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxLength = 240;
  static constexpr int kCountdownStart = 9;
  // The countdown's tick; tests shorten it.
  static inline int CountdownTickMs = 1000;

  explicit TFormTypeLiveMsg(QWidget *owner = nullptr);
  ~TFormTypeLiveMsg() override;

  // Not owned; a client that is destroyed unbinds itself.
  void SetCatalogClient(TBaseCatalogClient *client);
  TBaseCatalogClient *CatalogClient() const { return catalogClient_; }

  // Takes the own user's note into an empty memo, when the element is none or him.
  void LoadText(const TBaseElement *element);
  // OK only while online with a catalog client bound.
  void UpdateEnabled();

  // Shown without taking the focus, counting down to its close.
  void ShowSelfClosing();
  void StartCountdown();
  void StopCountdown();
  bool CountingDown() const;

  void bOkClick();
  void bClearClick();
  // The completion of the note's send, handed on by whoever receives it.
  void NoteSent(const TIdJob &job);

  TBrdPanel *BrdPanel1 = nullptr;
  TLabelWithImage *lLiveMsgInfo = nullptr;
  QPlainTextEdit *mLiveMsg = nullptr;
  TBrdPanel *pBottom = nullptr;
  TWTButton *bClear = nullptr;
  TWTButton *bOk = nullptr;
  QTimer *TimerAutoClose = nullptr;

 protected:
  void changeEvent(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void OnEvent(TMessage &message);
  void CountdownTick();
  // Cuts what went beyond the limit at the cursor, so that the text already there stays.
  void KeepWithinLimit();
  void ShowOffline();

  TBaseCatalogClient *catalogClient_ = nullptr;  // not owned; cleared when it goes
  QMetaObject::Connection clientGone_;
  TOvantEvents *events_ = nullptr;  // owned as a child
  int countdown_ = kCountdownStart;
  bool showActivationPending_ = false;  // the desktop may still answer the show
  bool destroying_ = false;
};

// Opens the one editor, creating it on first use, bound to the catalog client.
// Self-closing: shown without taking the focus, closing after the countdown; a window
// the user already has open for editing is left as it is, so that a note arriving from
// another installation never closes what he is typing. Otherwise shown in front.
TFormTypeLiveMsg *OpenPublicNoteEditor(TBaseCatalogClient *client, bool selfClosing);
// The completion of a note send: nothing without a window; a failure keeps the window
// with its text and tells why, success closes it.
void PublicNoteSent(const TIdJob &job);
TFormTypeLiveMsg *GetFormTypeLiveMsg();
