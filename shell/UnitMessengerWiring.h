// What the program installs into the messenger once the contact window of the run
// exists: the dispatcher's ways up to the chat windows, the contact window and the
// notepad, the note windows, and what the dispatcher and the message store work on (the
// stored objects, the registration). The soft-phone has a wiring of its own
// (shell/UnitPhoneWiring.h); the forums and the settings dialog are not part of the
// program yet, their slots stay empty.
#pragma once

#include "messenger/UnitControlNotepad.h"
#include "messenger/UnitMessengerLinks.h"

class TFormContact;
class TOnlineObjContainer;
class TRegContainer;
class TSMControl;

class TMessengerWiring {
 public:
  // All three outlive the wiring.
  TMessengerWiring(TFormContact &contactWindow, TOnlineObjContainer &onlineObjs,
                   TRegContainer &registration);
  ~TMessengerWiring();
  TMessengerWiring(const TMessengerWiring &) = delete;
  TMessengerWiring &operator=(const TMessengerWiring &) = delete;

 private:
  TSMControl &dispatcher_;
  TWayUpInstall<TMsgManagerLink> msgManager_;
  TWayUpInstall<TContactWindowLink> contactWindow_;
  TWayUpInstall<TNotepadLink> notepad_;
  TWayUpInstall<TNoteEditorWindow> noteEditor_;
  TWayUpInstall<TNotepadWindow> notepadWindow_;
};
