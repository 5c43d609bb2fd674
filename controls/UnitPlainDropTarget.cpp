// Plain-text and file drops into the message input.
#include "controls/UnitPlainDropTarget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QStorageInfo>
#include <QTextCursor>
#include <QUrl>

#include "controls/UnitWTRichEdit.h"

namespace {

// File systems whose files live on another computer.
constexpr QLatin1StringView kNetworkFileSystems[] = {
    QLatin1StringView("nfs"),  QLatin1StringView("nfs4"),       QLatin1StringView("cifs"),
    QLatin1StringView("smb3"), QLatin1StringView("smbfs"),      QLatin1StringView("fuse.sshfs"),
    QLatin1StringView("9p"),   QLatin1StringView("afs"),        QLatin1StringView("ncpfs"),
    QLatin1StringView("fuse.gvfsd-fuse")};

// An empty list is ruled out first, because all_of is true over nothing and a drag with plain text
// alone would then count as files.
bool AllLocalFiles(const QList<QUrl> &urls) {
  return !urls.isEmpty() &&
         std::all_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); });
}

}  // namespace

// ---- TMyDropTarget

bool TMyDropTarget::Test(const QMimeData *data, bool deliver, const QPoint &screenPoint) {
  if (!data) return false;
  // File managers offer the names as text as well; a list of local files wins.
  const QList<QUrl> urls = data->urls();
  // Local files win even when text is offered too. URLs that are not all local count as files only
  // when there is no text, so a web link offered with its text is delivered as text.
  const bool files = AllLocalFiles(urls) || (!data->hasText() && !urls.isEmpty());
  if (!files && data->hasText()) {
    if (deliver) {
      // The payload and its kind are held only while OnDrop runs and are cleared right after, so a
      // handler has to copy whatever it wants to keep.
      text_ = data->text();
      kind_ = kText;
      if (OnDrop) OnDrop(*this, screenPoint);
      text_.clear();
      kind_ = kNothing;
    }
    return true;
  }
  if (!files) return false;
  if (deliver) {
    files_.clear();
    // Local URLs become plain paths while others keep their full URL form, and Dropped later tells
    // the two apart by the "://" in the name.
    for (const QUrl &url : urls) files_.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
    kind_ = kFiles;
    if (OnDrop) OnDrop(*this, screenPoint);
    files_.clear();
    kind_ = kNothing;
  }
  return true;
}

// The verdict is kept, so that the moves that follow are answered by DragOver without reading the
// data again.
void TMyDropTarget::DragEnter(const QMimeData *data) {
  canDrop_ = Test(data, false, QPoint());
}

bool TMyDropTarget::Drop(const QMimeData *data, const QPoint &screenPoint) {
  return Test(data, true, screenPoint);
}

// ---- TNembRichEditCOMDrop

TNembRichEditCOMDrop::TNembRichEditCOMDrop(QObject *parent) : QObject(parent) {}

TNembRichEditCOMDrop::~TNembRichEditCOMDrop() {
  SetRichEdit(nullptr);
}

// Moves the filter and the drop target from the old edit to the new one. Setting the same edit
// again changes nothing, and null only detaches.
void TNembRichEditCOMDrop::SetRichEdit(TWTRichEdit *edit) {
  if (edit == richEdit_) return;
  if (richEdit_) {
    richEdit_->viewport()->removeEventFilter(this);
    // Without this the old edit, destroyed later, would still fire its destroyed handler and reset
    // the drop target that by then serves the new edit.
    disconnect(richEdit_, nullptr, this, nullptr);
    dropTarget_.reset();
  }
  richEdit_ = edit;
  viewport_ = edit ? edit->viewport() : nullptr;
  if (!edit) return;
  dropTarget_ = std::make_unique<TMyDropTarget>();
  dropTarget_->OnDrop = [this](TMyDropTarget &target, const QPoint &point) {
    Dropped(target, point);
  };
  edit->setAcceptDrops(true);
  // Drag events of a scrolling edit arrive at its viewport, so the filter sits there and not on
  // the edit itself.
  edit->viewport()->installEventFilter(this);
  connect(edit, &QObject::destroyed, this, [this] { dropTarget_.reset(); });
}

bool TNembRichEditCOMDrop::eventFilter(QObject *watched, QEvent *event) {
  // Compared with the viewport kept, before the edit is touched: the viewport still has
  // events while the edit is being destroyed.
  if (!dropTarget_ || watched != viewport_ || !richEdit_) return false;
  switch (event->type()) {
    case QEvent::DragEnter: {
      auto *drag = static_cast<QDragEnterEvent *>(event);
      dropTarget_->DragEnter(drag->mimeData());
      if (dropTarget_->CanDrop()) {
        drag->acceptProposedAction();
      } else {
        drag->ignore();
      }
      // Returning true keeps the event from the edit, whose own drag handling would otherwise run
      // as well.
      return true;
    }
    case QEvent::DragMove: {
      auto *drag = static_cast<QDragMoveEvent *>(event);
      if (dropTarget_->DragOver()) {
        drag->acceptProposedAction();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::DragLeave:
      dropTarget_->DragLeave();
      return true;
    case QEvent::Drop: {
      auto *drop = static_cast<QDropEvent *>(event);
      const QPoint screen = richEdit_->viewport()->mapToGlobal(drop->position().toPoint());
      if (dropTarget_->Drop(drop->mimeData(), screen)) {
        drop->acceptProposedAction();
      } else {
        drop->ignore();
      }
      return true;
    }
    default:
      return false;
  }
}

void TNembRichEditCOMDrop::Dropped(TMyDropTarget &target, const QPoint &screenPoint) {
  if (!richEdit_) return;
  QString text;
  bool warn = false;
  if (target.Kind() == TMyDropTarget::kText) {
    text = target.Text();
  } else if (target.Kind() == TMyDropTarget::kFiles) {
    QStringList links;
    for (const QString &name : target.Files()) {
      const bool remote = name.startsWith(QLatin1String("\\\\")) || name.contains(QLatin1String("://"));
      links.append(u'<' + (remote ? name : QStringLiteral("file:") + name) + u'>');
      // The first local file settles the warning, so the file system is not asked about the
      // remaining names.
      if (warnLocalFiles_ && !warn && !remote) warn = IsLocalDriveFile(name);
    }
    text = links.join(QLatin1String(", \n"));
  } else {
    return;
  }
  const QPoint client = richEdit_->viewport()->mapFromGlobal(screenPoint);
  const int position = richEdit_->cursorForPosition(client).position();
  // The space parts the first link from the text before it; at position 0 there is none.
  if (target.Kind() == TMyDropTarget::kFiles && position != 0) text.prepend(u' ');
  InsertText(position, text);
  // The message box blocks until it is closed, so it comes after the insertion and the links are
  // already in place behind it.
  if (warn && warnLocalFiles_) {
    QWidget *form = richEdit_->window();
    form->raise();
    form->activateWindow();
    QMessageBox::warning(form, QStringLiteral("Предупреждение"),
                         QStringLiteral("Локальные файлы могут быть недоступны с другого компьютера"));
  }
}

void TNembRichEditCOMDrop::InsertText(int position, const QString &text) {
  if (!richEdit_) return;
  QTextCursor cursor = richEdit_->textCursor();
  // Setting the position also drops any selection of the copied cursor, so selected text is not
  // replaced by the drop.
  cursor.setPosition(position);
  cursor.beginEditBlock();
  // Removing the carriage returns leaves one line break for each CR LF pair.
  cursor.insertText(QString(text).remove(u'\r'));
  cursor.endEditBlock();
  richEdit_->setTextCursor(cursor);
}

bool IsLocalDriveFile(const QString &fileName) {
  const QFileInfo info(fileName);
  // A file that does not exist is judged by the directory it would be in.
  const QStorageInfo storage(info.exists() ? info.absoluteFilePath() : info.absolutePath());
  if (!storage.isValid()) return false;
  const QByteArray type = storage.fileSystemType();
  // The type must equal a listed name exactly; a file system that is not listed counts as local.
  return std::none_of(std::begin(kNetworkFileSystems), std::end(kNetworkFileSystems),
                      [&](QLatin1StringView fs) { return QLatin1StringView(type) == fs; });
}
