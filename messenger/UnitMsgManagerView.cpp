#include "messenger/UnitMsgManagerView.h"

#include "catalogs/UnitCatalogUsers.h"
#include "controls/UnitBBCodeEx.h"
#include "controls/UnitImageList.h"
#include "controls/UnitResImages.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitOvantHandler.h"
#include "core/widgets/UnitExDialogs.h"
#include "core/widgets/UnitShellAPI.h"
#include "messenger/UnitMsgManager.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

#include <utility>

namespace {

// The hot bar's kind whose menu lists the marked contacts.
constexpr std::intptr_t kAttentionMenu = 1;

}  // namespace

TMsgManagerView::TMsgManagerView(TMsgManager &manager, QObject *owner)
    : QObject(owner), manager_(manager), events_(new TOvantEvents(this)) {
  manager_.ConfirmReplace = [](QWidget *window, const QString &question) {
    return ExMessageDlg(window, question, mtConfirmation, mbYes | mbNo) == mrYes;
  };
  events_->OnEvent = [this](QObject *, TMessage &m) {
    GuardBoundary("TMsgManagerView.Event", [&] { HandleEvent(m); });
  };
}

TMsgManagerView::~TMsgManagerView() {
  events_->OnEvent = {};
  manager_.ConfirmReplace = nullptr;
}

void TMsgManagerView::HandleEvent(TMessage &message) {
  if (message.Msg != evFillHotMenu || message.WParam != kAttentionMenu) return;
  ++message.Result;
  if (QMenu *menu = message.Data.As<QMenu>()) FillHotMenu(*menu);
}

void TMsgManagerView::FillHotMenu(QMenu &menu) {
  // Contacts keep only the mark "not to forget"; it has no folder of its own.
  const std::vector<TUserElement *> marked = manager_.AttentionContacts();
  for (TUserElement *user : marked) {
    const std::int32_t id = user->ID();
    QAction *item = menu.addAction(user->GetCaption());
    item->setObjectName(QStringLiteral("miOpenNemb_%1").arg(id));
    item->setData(id);
    if (TImageList *images = GetResImageList()) {
      const int index = GetResImageIndex(QStringLiteral("LINE_STATUSES"), user->Status());
      if (index >= 0) item->setIcon(QIcon(QPixmap::fromImage(images->Image(index))));
    }
    connect(item, &QAction::triggered, this, [this, id] {
      GuardBoundary("TMsgManager.HotMenu", [&] { manager_.OpenMsgWindow(id, false); });
    });
  }
  if (!marked.empty()) menu.addSeparator();
}

void FollowMessageLink(QWidget *window, const QString &link) {
  QString text = link.trimmed();
  if (text.startsWith(u'?') || text.startsWith(QLatin1String("about:"), Qt::CaseInsensitive) ||
      text.startsWith(QLatin1String("callto:"), Qt::CaseInsensitive)) {
    SendAppEvent(evLinkClicked, 0, 0, TEventData::Of(std::as_const(text)));
    return;
  }
  if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
    text = QStringLiteral("http://") + text;
  else if (!text.contains(u':') && IsEmailAddress(text))
    text = QStringLiteral("mailto:") + text;
  OpenContentLink(window, text);
}

void ShowWindowWarning(QWidget *window, const QString &text) {
  // The holder is the window's child and lives as long as the window.
  auto *holder = new TTaskModalFormControl(window);
  holder->ShowWarning(text);
}
