// TMyDropTarget and TNembRichEditCOMDrop, drops into the message input: dropped text is
// inserted as plain text where it is dropped, dropped files become "file:" links, with
// a warning that files of this computer may be out of reach of the one that receives
// the message.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QEvent;
class QMimeData;
class TWTRichEdit;

// What a drag offers, seen by the input: text first, else a list of files.
class TMyDropTarget {
 public:
  enum TKind { kNothing = 0, kText = 1, kFiles = 2 };

  void DragEnter(const QMimeData *data);
  bool DragOver() const { return canDrop_; }
  void DragLeave() { canDrop_ = false; }
  // Delivers the data to OnDrop; false when it held neither text nor files.
  bool Drop(const QMimeData *data, const QPoint &screenPoint);

  bool CanDrop() const { return canDrop_; }
  TKind Kind() const { return kind_; }
  const QString &Text() const { return text_; }
  const QStringList &Files() const { return files_; }

  std::function<void(TMyDropTarget &target, const QPoint &screenPoint)> OnDrop;

 private:
  bool Test(const QMimeData *data, bool deliver, const QPoint &screenPoint);

  bool canDrop_ = false;
  TKind kind_ = kNothing;
  QString text_;
  QStringList files_;
};

class TNembRichEditCOMDrop : public QObject {
  Q_OBJECT
 public:
  explicit TNembRichEditCOMDrop(QObject *parent = nullptr);
  ~TNembRichEditCOMDrop() override;

  TWTRichEdit *RichEdit() const { return richEdit_; }
  void SetRichEdit(TWTRichEdit *edit);
  TMyDropTarget *DropTarget() const { return dropTarget_.get(); }
  bool WarnLocalFiles() const { return warnLocalFiles_; }
  void SetWarnLocalFiles(bool value) { warnLocalFiles_ = value; }

  // Puts the text at a character position as one undoable step.
  virtual void InsertText(int position, const QString &text);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void Dropped(TMyDropTarget &target, const QPoint &screenPoint);

  QPointer<TWTRichEdit> richEdit_;
  const QObject *viewport_ = nullptr;  // the edit's; compared only, never used
  std::unique_ptr<TMyDropTarget> dropTarget_;
  bool warnLocalFiles_ = true;
};

// A file on this computer's own disks (network mounts are not).
bool IsLocalDriveFile(const QString &fileName);
