#include "shell/UnitMessengerWiring.h"

#include "messenger/UnitContactListService.h"
#include "messenger/UnitFormNewMyNote.h"
#include "messenger/UnitFormNotepad.h"
#include "messenger/UnitHistory.h"
#include "messenger/UnitMsgController.h"
#include "messenger/UnitMsgManager.h"
#include "messenger/UnitSMControl.h"
#include "shell/UnitFormContact.h"

TMessengerWiring::TMessengerWiring(TFormContact &contactWindow, TOnlineObjContainer &onlineObjs,
                                   TRegContainer &registration)
    : dispatcher_(contactWindow.ContactList().Dispatcher()),
      msgManager_(dispatcher_.MsgManager, contactWindow.MsgManager()),
      contactWindow_(dispatcher_.ContactWindow, contactWindow),
      // The dispatcher starts the notes' synchronisation after each login and stops it
      // offline.
      notepad_(dispatcher_.Notepad, contactWindow.History().Notepad()),
      noteEditor_(NoteEditorUp, NoteEditorWindow()),
      notepadWindow_(NotepadWindowUp, NotepadWindow()) {
  // The stored objects are fetched after each login and reset offline; the chat windows'
  // reminders and marks, the public note's seen state and the unread marks live in them.
  dispatcher_.SetObjContainer(&onlineObjs);
  // Pushed rights reach the signed-in trader.
  dispatcher_.SetRegContainer(&registration);
  if (TMsgController *store = GetMsgController()) store->SetObjContainer(&onlineObjs);
}

TMessengerWiring::~TMessengerWiring() {
  if (TMsgController *store = GetMsgController()) store->SetObjContainer(nullptr);
  dispatcher_.SetRegContainer(nullptr);
  dispatcher_.SetObjContainer(nullptr);
}
