// TNoteHotMenus: the notes' part of the hot bar, a view of the notes controller. It fills
// the attention button's menu with the marked notes and the notes button's menu with the
// desks and their notes, as the bar's own items, and opens a note named from outside (a
// menu item, the command line), telling the user when it is no longer there.
#pragma once

#include <cstdint>
#include <memory>

class QWidget;
class TControlNotepad;
class TOvantEvents;
struct TMessage;

class TNoteHotMenus {
 public:
  // Answers the bar's menus for the global notes controller while it lives.
  TNoteHotMenus();
  ~TNoteHotMenus();
  TNoteHotMenus(const TNoteHotMenus &) = delete;
  TNoteHotMenus &operator=(const TNoteHotMenus &) = delete;

 private:
  void HandleEvent(TMessage &message);

  std::unique_ptr<TOvantEvents> events_;
};

// The note's editor in the front; a note that is not there (any more) is told.
QWidget *OpenNoteOrTell(std::int32_t id);
