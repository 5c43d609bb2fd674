#include "messenger/UnitNoteHotMenus.h"

#include "controls/UnitResImages.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitOvantHandler.h"
#include "core/widgets/UnitExDialogs.h"
#include "messenger/UnitControlNotepad.h"
#include "messenger/UnitHotBar.h"
#include "messenger/UnitNoteDesks.h"
#include "messenger/UnitRemindDropDown.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace {

const char kOpenNotePrefix[] = "miOpenNoteByID_";
const char kCreateNotePrefix[] = "miCreateNoteInDesc_";

// The note's icon, with the alarm clock over it when asked and it has a reminder.
int NoteImage(const TControlNotepad &notepad, const TOneNote &note, bool markReminder) {
  const int image = notepad.GetNoteIconIndex(&note);
  if (!markReminder || note.RemindTime() == 0) return image;
  TResourceImages *images = GetResourceImages();
  const int marked =
      images ? images->GetOverlayImageIndex(QStringLiteral("BTN_ALARMS"), 2, NoteIconName(note), -1)
             : -1;
  return marked >= 0 ? marked : image;
}

void AddNoteItem(THotBar &bar, TControlNotepad &notepad, QAction *parent, const TOneNote &note,
                 bool markReminder) {
  const std::int32_t id = note.Id();
  bar.AddMenuItem(QLatin1String(kOpenNotePrefix) + QString::number(id), note.Name(), parent,
                  [id](QAction *) { OpenNoteOrTell(id); }, NoteImage(notepad, note, markReminder));
}

// Level 1 at the menu's root, 2 in "Важные", 3 in "Пометки"; a separator after each level
// that listed a note.
void FillAttentionMenu(THotBar &bar, TControlNotepad &notepad, QMenu *root) {
  for (int level = 1; level <= 3; ++level) {
    const std::vector<TOneNote *> marked = notepad.MarkedNotes(level);
    if (marked.empty()) continue;
    QAction *folder = nullptr;
    if (level > 1) {
      folder = TAttentionOnCmp::GetMarkFolderMenuItem(root, level);
      if (!folder) continue;
    }
    for (const TOneNote *note : marked) AddNoteItem(bar, notepad, folder, *note, false);
    bar.AddMenuSeparator(folder);
  }
}

// Each desk in desk order, the default one at the root and the others in a submenu of
// their own: the item that creates a note there, then the desk's notes.
void FillDesksMenu(THotBar &bar, TControlNotepad &notepad) {
  TResourceImages *images = GetResourceImages();
  const int createImage = [&] {
    const int marked = images ? images->GetOverlayImageIndex(QStringLiteral("MARK_UNDER"), 0,
                                                             QStringLiteral("ZZZ_NOTE_C0"), -1)
                              : -1;
    return marked >= 0 ? marked : GetResIconIndex(QStringLiteral("ZZZ_NOTE_C0"));
  }();
  const TNoteDeskTops &desks = notepad.Desks();
  for (int i = 0; i < desks.Count(); ++i) {
    const TNoteDesktop *desk = desks.GetDesk(i);
    const std::int32_t deskId = desk->Id();
    QAction *parent = desk->IsDefault()
                          ? nullptr
                          : bar.AddMenuItem(QString(), desk->Name(), nullptr, {},
                                            GetResImageIndex(QStringLiteral("CATALOG_MAIN"), 5));
    QPointer<TControlNotepad> owner(&notepad);
    bar.AddMenuItem(QLatin1String(kCreateNotePrefix) + QString::number(deskId),
                    QStringLiteral("Создать заметку"), parent,
                    [owner, deskId](QAction *) {
                      if (owner) owner->CreateNoteInDesk(deskId);
                    },
                    createImage);
    bar.AddMenuSeparator(parent);
    for (const TOneNote *note : notepad.DeskNotes(deskId))
      AddNoteItem(bar, notepad, parent, *note, true);
  }
}

}  // namespace

TNoteHotMenus::TNoteHotMenus() : events_(std::make_unique<TOvantEvents>()) {
  events_->OnEvent = [this](QObject *, TMessage &message) { HandleEvent(message); };
}

TNoteHotMenus::~TNoteHotMenus() { events_->OnEvent = {}; }

void TNoteHotMenus::HandleEvent(TMessage &message) {
  if (message.Msg != evFillHotMenu || (message.WParam != 1 && message.WParam != 14)) return;
  TControlNotepad *notepad = ControlNotepad();
  THotBar *bar = GetHotBar();
  // One filler of the menu whether or not it has notes to list.
  ++message.Result;
  if (!notepad || !bar) return;
  GuardBoundary("TNoteHotMenus.FillMenu", [&] {
    if (message.WParam == 1)
      FillAttentionMenu(*bar, *notepad, message.Data.As<QMenu>());
    else
      FillDesksMenu(*bar, *notepad);
  });
}

QWidget *OpenNoteOrTell(std::int32_t id) {
  if (!NoteById(id)) {
    ExMessageDlg(nullptr,
                 QStringLiteral("Заметка под номером \"%1\" не найдена. Возможно она была удалена")
                     .arg(id),
                 mtError, MsgButtons(mbOK));
    return nullptr;
  }
  return OpenNoteById(id, false);
}
