#include "catalogs/UnitPhoneBookLinks.h"

namespace {

// Set and read on the GUI thread only.
TElementCommentStore *gCommentStore = nullptr;
TPhoneBookSoftPhone *gSoftPhone = nullptr;

}  // namespace

TElementCommentStore *GetElementCommentStore() {
  return gCommentStore;
}

void SetElementCommentStore(TElementCommentStore *store) {
  gCommentStore = store;
}

TPhoneBookSoftPhone *GetPhoneBookSoftPhone() {
  return gSoftPhone;
}

void SetPhoneBookSoftPhone(TPhoneBookSoftPhone *phone) {
  gSoftPhone = phone;
}
