/*
 * Reads a forum's settings from its content and tracks its counters of new messages, posting
 * evElementStateChanged when they change its state. Availability and subscription are set from
 * outside, and an unavailable forum reports itself deleted.
 */
#include "catalogs/UnitCatalogForums.h"

#include "catalogs/UnitCatalogKinds.h"

#include "core/UnitOvantHandler.h"
#include "catalogs/UnitTagText.h"

void TForumElement::SetContent(const QString &text) {
  TBaseElement::SetContent(text);
  msgType_ = GetTagIntOrZero(QStringLiteral("msg_type"), text);
  rights_ = GetTagValue(QStringLiteral("rights"), text);
  description_ = GetTagValue(QStringLiteral("descr"), text);
  // Any text but blanks hides, even "0".
  hiddenInTerminal_ = !GetTagValue(QStringLiteral("hide_in_terminal"), text).trimmed().isEmpty();
  important_ = !GetTagValue(QStringLiteral("important"), text).isEmpty();
  subscribeByDefault_ = !GetTagValue(QStringLiteral("defsubscribe"), text).isEmpty();
  // Reading the content puts the subscription back to the default, so SetSubscribed has to follow
  // it.
  subscribed_ = subscribeByDefault_;
}

bool TForumElement::IsDeleted() const {
  // IsVisible goes through this override, so an unavailable forum is invisible too.
  return TBaseElement::IsDeleted() || !available_;
}

QString TForumElement::GetDebugText() const {
  return TBaseElement::GetDebugText() + QStringLiteral(" MsgType=%1").arg(msgType_);
}

void TForumElement::PostStateChanged() const {
  PostAppEvent(evElementStateChanged, GetCatalogID(), ID());
}

void TForumElement::SetNewCount(int count) {
  if (count == newCount_) return;
  const bool hadNew = newCount_ > 0;
  newCount_ = count;
  // Keeps the important part within the total: from 5 with 4 important, a count of 2 leaves 2
  // important.
  if (newImportantCount_ > count) newImportantCount_ = count;
  // Posts on crossing zero: 3 to 5 is silent, 5 to 0 is not.
  if (hadNew != (count > 0)) PostStateChanged();
}

void TForumElement::SetNewImportantCount(int count) {
  if (count == newImportantCount_) return;
  newImportantCount_ = count;
  PostStateChanged();
}

TCatalogForums::TCatalogForums(TBaseCatalogClient *client, std::int32_t catalogID)
    : TBaseCatalog(client, catalogID) {
  SetElementClass(&CreateElementOf<TForumElement>);
}

bool TCatalogForums::HasNewMessages() const {
  for (int i = 0; i < Count(); ++i) {
    const auto *forum = dynamic_cast<const TForumElement *>(GetItem(i));
    if (forum && forum->NewCount() > 0) return true;
  }
  return false;
}

namespace {

const TCatalogKindRegistration kForumsKind({cidForums},
                                           {.CatalogClass = &CreateCatalogOf<TCatalogForums>});

}  // namespace
