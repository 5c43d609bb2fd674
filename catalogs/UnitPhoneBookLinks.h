// What the personal phone book needs of the layers above the catalogs: the user's
// comments on elements (kept with the messenger's history) and the soft-phone's call
// history and favourites. The program installs each at start-up; without one the phone
// book does without (no comment, nothing refreshed).
#pragma once

#include <QString>

#include "core/UnitWayUp.h"

class TBaseElement;

class TElementCommentStore {
 public:
  virtual ~TElementCommentStore() = default;
  virtual QString GetElementComment(const TBaseElement &element) = 0;
  // An empty text removes the comment.
  virtual void SetElementComment(const TBaseElement &element, const QString &text) = 0;
};

class TPhoneBookSoftPhone {
 public:
  virtual ~TPhoneBookSoftPhone() = default;
  // The callers' names in the call history are read again from the phone book.
  virtual void RefreshCallHistory() = 0;
  virtual void AddFavourite(TBaseElement *element) = 0;
};

extern TWayUp<TElementCommentStore> ElementCommentStoreUp;
extern TWayUp<TPhoneBookSoftPhone> PhoneBookSoftPhoneUp;

// Not owned; nullptr when none is installed.
inline TElementCommentStore *GetElementCommentStore() { return ElementCommentStoreUp.Get(); }
inline TPhoneBookSoftPhone *GetPhoneBookSoftPhone() { return PhoneBookSoftPhoneUp.Get(); }
