/*
 * Runs the windows in which a board notice is written, edited or answered. OpenNoticeEditor reuses
 * or creates a window, and Fill loads it with the mode, the forum and the thread position. Save
 * then checks the text, builds the notice body and queues a job group, whose outcome comes back to
 * JobDone and closes the window or returns it to editing. The Save button's enabled state is
 * shared between these steps: while it is disabled a sending is under way, and closeEvent asks
 * nothing.
 */
#include "forums/widgets/UnitNewNotice.h"

#include "catalogs/UnitCatalogForums.h"
#include "catalogs/UnitCatalogUsers.h"
#include "connection/UnitJobs.h"
#include "connection/UnitShortMsgJobs.h"
#include "controls/UnitBBCodeEx.h"
#include "controls/UnitOvantManager.h"
#include "controls/UnitResImages.h"
#include "controls/UnitWTRichEdit.h"
#include "core/base/UnitStrUtils.h"
#include "core/widgets/UnitExDialogs.h"
#include "forums/UnitForumController.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// Weak pointers: each window deletes itself on closing, and its entry here turns null until the
// next OpenNoticeEditor sweeps it out.
std::vector<QPointer<TFormNewNotice>> openEditors;

// Indexed by TNoticeMode, as is kIcons, so both must keep the order of the enum: new, edit, reply.
const char *const kCaptions[] = {"Новое объявление в форум: \"%1\"",
                                 "Редактирование объявления в форуме: \"%1\"",
                                 "Ответ на объявление в форуме: \"%1\""};
const int kIcons[] = {5, 6, 8};

}  // namespace

TFormNewNotice::TFormNewNotice(TForumController &controller, QWidget *parent)
    : QWidget(parent, Qt::Window), controller_(controller) {
  setObjectName(QStringLiteral("FormNewNotice"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(520, 380);
  auto *layout = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Тема (необязательно):"), this));
  eSubject = new QLineEdit(this);
  eSubject->setObjectName(QStringLiteral("eSubject"));
  eSubject->setMaxLength(kNoticeSubjectLimit);
  top->addWidget(eSubject, 1);
  layout->addLayout(top);
  Body = new TWTRichEdit(this);
  Body->setObjectName(QStringLiteral("Body"));
  Body->setFrameShape(QFrame::NoFrame);
  // The body is read back with toPlainText, so formatting pasted here would be lost on sending.
  Body->setAcceptRichText(false);
  Body->SetPlainTextClipboard(true);
  QFont font = Body->font();
  font.setPixelSize(13);
  Body->setFont(font);
  layout->addWidget(Body, 1);
  auto *bottom = new QHBoxLayout;
  chPriority = new QCheckBox(QStringLiteral("Важное! Оповестить подписчиков"), this);
  QFont bold = chPriority->font();
  bold.setBold(true);
  chPriority->setFont(bold);
  chPriority->setVisible(false);
  bottom->addWidget(chPriority);
  bottom->addStretch();
  BSave = new QPushButton(QStringLiteral("Записать"), this);
  BSave->setObjectName(QStringLiteral("BSave"));
  BSave->setDefault(true);
  bottom->addWidget(BSave);
  layout->addLayout(bottom);
  connect(BSave, &QPushButton::clicked, this, [this] { Save(); });
  RegisterRichControl(Body);
}

TFormNewNotice::~TFormNewNotice() {
  // Body is still alive here, since Qt deletes child widgets only in the base class destructor,
  // after this one has run.
  UnregisterRichControl(Body);
  // Gives back the reference OpenNoticeEditor acquired for this window.
  ReleaseForumController();
}

// Called once after construction and before the window is shown. With nmNew, root_ and parent_
// keep their defaults and both text fields stay empty.
void TFormNewNotice::Fill(TNoticeMode mode, TForumElement &forum, const TFVBRec *row) {
  mode_ = mode;
  forumId_ = forum.ID();
  chPriority->setVisible(forum.Important());
  setWindowTitle(QString::fromUtf8(kCaptions[mode]).arg(forum.GetCaption()));
  if (TResourceImages *images = GetResourceImages()) {
    QIcon icon;
    images->GetIcon(icon, QStringLiteral("FORUM_IMAGES"), kIcons[mode]);
    setWindowIcon(icon);
  }
  // An edited notice keeps its own parent and root, so the version sent in its place stays at the
  // same point of the thread.
  if (mode == nmEdit && row) {
    edited_ = row->Id();
    parent_ = {row->ParentServerId, row->ParentNumber};
    root_ = row->ThreadRoot();
    chPriority->setChecked(row->Important());
    const auto [subject, body] = controller_.Store().ReadNoticeText(row->ServerId, row->Number);
    eSubject->setText(subject);
    Body->setPlainText(body);
  } else if (mode == nmReply && row) {
    // The answered notice becomes the parent, while the root is taken over from its thread.
    // Answering notice {2, 7} in a thread rooted at {1, 5} gives parent_ {2, 7} and root_ {1, 5}.
    root_ = row->ThreadRoot();
    parent_ = row->Id();
    QString start;
    // Without a subject to derive from, the reply mark goes to the head of the body instead.
    if (row->Subject.isEmpty()) {
      start = QStringLiteral("Re: ");
      eSubject->clear();
    } else {
      eSubject->setText(MakeReplySubject(row->Subject));
    }
    const TUserElement *author = row->Author;
    start += ReplyQuoteHeader(
        author ? author->FirstName() : QString(), author ? author->LastName() : QString(),
        QDateTime::fromSecsSinceEpoch(row->Posted), QDateTime::currentDateTime());
    Body->setPlainText(start + QStringLiteral("\n"));
    eSubject->setEnabled(false);
    QPalette palette = eSubject->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    eSubject->setPalette(palette);
    Body->moveCursor(QTextCursor::End);
  }
  // Taken through BodyText so that it has the same CR LF line ends as the texts Save and
  // closeEvent set against it.
  initialBody_ = BodyText();
}

QString TFormNewNotice::BodyText() const {
  // Lines travel as the boards keep them: CR LF.
  QString text = Body->toPlainText();
  text.replace(u'\n', QStringLiteral("\r\n"));
  return text;
}

// Tells whether this window already serves the same notice, compared by the edited notice or by
// the answered one. A new notice has no such identity and does not match.
bool TFormNewNotice::Matches(TNoticeMode mode, const TForumElement &forum,
                             const TFVBRec *row) const {
  if (mode != mode_ || forum.ID() != forumId_ || !row) return false;
  if (mode == nmEdit) return edited_ == row->Id();
  if (mode == nmReply) return parent_ == row->Id();
  return false;
}

void TFormNewNotice::Warn(const QString &text) {
  ExMessageDlg(this, text, mtWarning, MsgButtons(mbOK));
}

bool TFormNewNotice::Save() {
  QString subject = eSubject->text();
  QString body = BodyText();
  const TNoticeCheck check = CheckNotice(mode_, subject, body, initialBody_);
  if (!check.Ok()) {
    (check.Field == TNoticeCheck::fSubject ? static_cast<QWidget *>(eSubject) : Body)->setFocus();
    Warn(check.Text);
    return false;
  }
  // Looked up again by number, because the forum list can change while the window stays open.
  TForumElement *forum = controller_.FindForum(forumId_);
  if (!forum) {
    Warn(QStringLiteral("Внутренняя ошибка структуры форумов. Объявление не отправлено"));
    return false;
  }
  if (forum->MsgType() == 0) {
    Warn(QStringLiteral("Внутренняя ошибка структуры каталогов. Объявление не отправлено"));
    return false;
  }
  // Works on the local copies, so the fields keep the text as typed if the sending fails.
  NormalizeNoticeText(subject, body);
  TNoticeBody notice;
  // A hidden box does not count: an important notice edited in a forum that does not offer
  // importance has the box checked but goes out as an ordinary one.
  notice.Kind = chPriority->isChecked() && chPriority->isVisible() ? bkImportantNotice : bkNotice;
  notice.ForumId = forum->ID();
  notice.RootServerId = root_.ServerId;
  notice.RootNumber = root_.Number;
  notice.ParentServerId = parent_.ServerId;
  notice.ParentNumber = parent_.Number;
  notice.Subject = WideToAnsi1251(subject);
  notice.Body = WideToAnsi1251(body);
  if (mode_ == nmEdit) notice.Ref = {3, edited_.ServerId, edited_.Number};
  // The window may be closed and destroyed before the jobs end; the callback then finds a null
  // pointer and does nothing.
  QPointer<TFormNewNotice> self(this);
  std::unique_ptr<TGroupOfJobs> group = controller_.MakeSendGroup([self](TIdJob &job) {
    if (self) self->JobDone(job);
  });
  group->Description = QStringLiteral("notice");
  group->AddJob(
      controller_.MakeNoticeJob(*forum, BuildNoticeBody(notice), QStringLiteral("notice")));
  // An edit is a new notice plus the deletion of the old one. The new notice is added first, and
  // JobDone relies on this when it takes a partial success for a failed deletion.
  if (mode_ == nmEdit)
    group->AddJob(
        controller_.MakeNoticeJob(*forum, BuildNoticeDeletionBody(edited_.ServerId, edited_.Number),
                                  QStringLiteral("delnotice")));
  BSave->setEnabled(false);
  if (!controller_.QueueSend(std::move(group))) {
    // Enabled again so that the user can retry and closeEvent guards the text once more.
    BSave->setEnabled(true);
    Warn(QStringLiteral("Ворсилон не в сети.\r\nДля выполнения операции войдите в сеть"));
    return false;
  }
  return true;
}

void TFormNewNotice::JobDone(TIdJob &job) {
  auto *group = dynamic_cast<TGroupOfJobs *>(&job);
  const bool failed = group ? group->HasError() : job.Failed();
  if (!failed) {
    close();
    return;
  }
  const QString error = group ? group->GetErrorText() : job.ErrorText();
  // The new text is already posted and only the deletion failed. The window closes, because saving
  // again would post the text a second time.
  if (group && group->SucceededCount() > 0) {
    ExMessageDlg(
        this,
        QStringLiteral("Не удалось удалить исходное объявление. \r\nОшибка \"%1\"").arg(error),
        mtError, MsgButtons(mbOK));
    close();
    return;
  }
  BSave->setEnabled(true);
  ExMessageDlg(this,
               QStringLiteral("Не удалось отправить объявление. \r\nОшибка \"%1\"").arg(error),
               mtError, MsgButtons(mbOK));
}

void TFormNewNotice::BringToFront() {
  if (isMinimized())
    showNormal();
  else
    show();
  raise();
  activateWindow();
  Body->setFocus();
}

void TFormNewNotice::Discard() {
  // Makes closeEvent accept without a question, whatever the fields hold.
  discarding_ = true;
  eSubject->clear();
  Body->clear();
  close();
}

void TFormNewNotice::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & Qt::ControlModifier)) {
    Save();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TFormNewNotice::closeEvent(QCloseEvent *event) {
  // Asks before text is lost, except when discarding, while sending, or when nothing of the user's
  // is there. Replies are compared trimmed, so line breaks added after the quote header do not
  // count as text.
  const QString body = BodyText();
  const bool untouchedReply =
      mode_ == nmReply && (body.trimmed() == initialBody_.trimmed() || IsBBCodeTextEmpty(body));
  const bool empty = eSubject->text().trimmed().isEmpty() && IsBBCodeTextEmpty(body);
  if (discarding_ || !BSave->isEnabled() || untouchedReply || empty) {
    event->accept();
    return;
  }
  // The window may be minimized or covered, so it is raised first to show which text the question
  // is about.
  BringToFront();
  if (ExMessageDlg(this, QStringLiteral("Текст сообщения будет утерян. Продолжить?"),
                   mtConfirmation, mbYes | mbNo) == mrYes)
    event->accept();
  else
    event->ignore();
}

TFormNewNotice *OpenNoticeEditor(TNoticeMode mode, TForumElement &forum, const TFVBRec *row) {
  openEditors.erase(std::remove(openEditors.begin(), openEditors.end(), nullptr),
                    openEditors.end());
  // One window per edited or answered notice: asking again brings up the open one with its unsaved
  // text. New notices get a separate window each time.
  if (mode != nmNew && row) {
    for (const QPointer<TFormNewNotice> &editor : openEditors)
      if (editor && editor->Matches(mode, forum, row)) {
        editor->BringToFront();
        return editor.data();
      }
  }
  auto *editor = new TFormNewNotice(*AcquireForumController());
  editor->Fill(mode, forum, row);
  openEditors.emplace_back(editor);
  editor->BringToFront();
  return editor;
}

void CloseAllNoticeEditors() {
  // Walks a copy, newest window first, so that changes to the list during closing cannot upset the
  // loop.
  const std::vector<QPointer<TFormNewNotice>> editors = openEditors;
  for (auto it = editors.rbegin(); it != editors.rend(); ++it)
    if (*it) (*it)->Discard();
}
