// TForumElement and TCatalogForums, the forums (cidForums): each forum's board message
// type, rights and flags from its content, and the counters and availability the forum
// subsystem keeps on it. A forum the user cannot reach counts as deleted everywhere in
// the catalogs.
#pragma once

#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogElement.h"

#include <QString>

#include <cstdint>

class TForumElement : public TBaseElement {
 public:
  using TBaseElement::TBaseElement;

  void SetContent(const QString &text) override;
  bool IsDeleted() const override;
  QString GetDebugText() const override;

  void SetNewCount(int count);
  void SetNewImportantCount(int count);
  // Kept by the forum subsystem from the subscriptions and the board access.
  void SetAvailable(bool on) { available_ = on; }
  void SetSubscribed(bool on) { subscribed_ = on; }

  std::int32_t MsgType() const { return msgType_; }
  const QString &Rights() const { return rights_; }
  const QString &Description() const { return description_; }
  bool HiddenInTerminal() const { return hiddenInTerminal_; }
  bool Important() const { return important_; }
  bool SubscribeByDefault() const { return subscribeByDefault_; }
  int NewCount() const { return newCount_; }
  int NewImportantCount() const { return newImportantCount_; }
  bool Available() const { return available_; }
  bool Subscribed() const { return subscribed_; }

 private:
  void PostStateChanged() const;

  std::int32_t msgType_ = 0;
  QString rights_;
  QString description_;
  bool hiddenInTerminal_ = false;
  bool important_ = false;
  bool subscribeByDefault_ = false;
  int newCount_ = 0;
  int newImportantCount_ = 0;
  bool available_ = true;
  bool subscribed_ = true;
};

class TCatalogForums : public TBaseCatalog {
 public:
  TCatalogForums(TBaseCatalogClient *client, std::int32_t catalogID);
  bool HasNewMessages() const;
};
