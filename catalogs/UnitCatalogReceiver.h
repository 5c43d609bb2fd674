// TOvantCatalogRcv keeps the local directory in step with the server: asks for the
// catalog messages not seen yet (by the last numbers stored, or from the beginning),
// subscribes to their types so that new changes are pushed, and hands every message to
// the worker thread.
#pragma once

#include "connection/UnitBaseSendOvantScrObject.h"
#include "core/UnitWayUp.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class QTimer;
class TBaseCatalogClient;
class TIdJob;
class TMsgsIDStorage;
class TOvantCatThread;
struct TCustomShortMsgInfo;

// Where the catalog messages that were refused are kept rather than applied: the
// signed-in user's table of unknown messages, which the messenger owns and installs.
// Called on the GUI thread, one message at a time, at the end of the worker's pass.
class TRefusedCatalogMsgSink {
 public:
  virtual ~TRefusedCatalogMsgSink() = default;
  virtual void StoreRefusedMessage(const TCustomShortMsgInfo &message) = 0;
};

// One group of catalogs published under one message type, with the catalogs loaded as
// elements, as the parent side and as the child side of links.
struct TCatalogGroup {
  std::uint32_t MsgType;
  std::vector<int> ElementIDs;
  std::vector<int> LinkParentIDs;
  std::vector<int> LinkChildIDs;
};
inline constexpr int kCatalogGroupCount = 6;
// A pushed catalog change of its own type, taken whatever groups are active.
inline constexpr std::uint32_t kPushedCatalogMsgType = 40005;
inline constexpr int kCatalogRefreshIntervalMs = 180000;

const std::array<TCatalogGroup, kCatalogGroupCount> &CatalogGroups();

class TOvantCatalogRcv : public TBaseSendOvantScrObject {
 public:
  TOvantCatalogRcv();
  ~TOvantCatalogRcv() override;

  void SetCatalogClient(TBaseCatalogClient *client);
  // The worker's slot for the refused messages' keeper.
  TWayUp<TRefusedCatalogMsgSink> &RefusedMsgs();
  TBaseCatalogClient *CatalogClient() const { return catalogClient_; }
  void ActivateGroup(int group);
  bool SubscribeTypes(const std::vector<std::uint32_t> &types);
  bool RequestUpdates(const std::vector<std::uint32_t> &types);
  void JobsDone(TIdJob *job);

  bool IsBusy() const override;
  void DoReady() override;
  TPushOutcome ReceivePushedMessage(std::unique_ptr<TRNembJob> &&job) override;
  bool AcceptsMessageType(std::int32_t msgType) const override;
  bool DoSubscribe() override;
  bool DoLoad() override;

  const std::vector<std::uint32_t> &ActiveTypes() const { return activeTypes_; }
  bool AutoRefresh() const { return autoRefresh_; }
  void SetAutoRefresh(bool on) { autoRefresh_ = on; }
  QTimer &RefreshTimer() { return *refreshTimer_; }
  TOvantCatThread &Thread() { return *thread_; }
  TMsgsIDStorage &MsgNumbers() { return *msgNumbers_; }

  std::function<void(TOvantCatalogRcv *sender, const QString &text)> OnLog;

 private:
  void Log(const QString &text) const;
  void RefreshTick();

  std::unique_ptr<TMsgsIDStorage> msgNumbers_;
  std::unique_ptr<TOvantCatThread> thread_;
  TBaseCatalogClient *catalogClient_ = nullptr;  // not owned; outlives the receiver
  std::vector<std::uint32_t> activeTypes_;
  std::set<int> activeGroups_;
  bool autoRefresh_ = false;
  std::unique_ptr<QTimer> refreshTimer_;
  bool loading_ = false;
};
