// libFuzzer target for what the service pushes about the contact list and what the
// program keeps of it: status records and groups, public-note records and groups, the
// list's server copy, and the list's own file "profile.dat". One signed-in contact list
// lives for the whole run; each input signs it in again over its own file.
//
// Input: a flags byte (bit 0: the first chunk is the content of profile.dat), then
// chunks of a kind byte, a 16-bit little-endian length and that many bytes. The kind's
// low three bits pick the record (status group, status, note group, note, the server
// copy from the user, from the service, from someone else), the high bits the sender.
// Every status must stay a known one, and the list written to its file must read back
// as the same list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <QDir>
#include <QFile>

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitCatalogUsers.h"
#include "connection/UnitOnlineClient.h"
#include "connection/UnitOvantProtocol.h"
#include "connection/UnitRegContainer.h"
#include "connection/UnitShortMsgJobs.h"
#include "core/SDK/UnitIniFile.h"
#include "messenger/UnitAutoAway.h"
#include "messenger/UnitContactListService.h"
#include "messenger/UnitContactStatus.h"
#include "messenger/UnitSMControl.h"
#include "tests/fuzz/FuzzApplication.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

constexpr std::int32_t kOwn = 45001;
constexpr std::int32_t kUsers[] = {7001, 7002, 7003, kOwn};

struct TNeverIdle : TIdleSource {
  bool CanMeasureIdle() const override { return false; }
  std::int64_t IdleTime() override { return 0; }
  bool CanTestLock() const override { return false; }
  bool DesktopLocked() override { return false; }
};

struct TNoTimer : TPollTimer {
  void Start(int) override {}
  void Stop() override {}
  bool Active() const override { return false; }
  int Interval() const override { return 0; }
};

struct TWorld {
  TWorld() {
    folder = FuzzTempFolder() + QStringLiteral("/45001");
    QDir().mkpath(folder);
    SetSettingsFilePath(folder + QStringLiteral("/profile.ini"));
    QFile settings(folder + QStringLiteral("/profile.ini"));
    if (!settings.open(QIODevice::WriteOnly)) FuzzFail(QStringLiteral("no settings file"));
    settings.write("[Options]\r\nOnlineAtStart=0\r\n");
    settings.close();
    users = dynamic_cast<TCatalogUsers *>(catalogs.GetOrCreateCatalog(cidUsers));
    for (const std::int32_t id : kUsers)
      users->AddElement(id, QStringLiteral("u%1").arg(id), 0, QString());
    catalogs.SetCurrentUserID(kOwn);
    online = AcquireOnlineClient();
    list = std::make_unique<TContactList>(
        nullptr, nullptr, online, users,
        std::make_unique<TControlAutoAway>(std::make_unique<TNeverIdle>(),
                                           std::make_unique<TNoTimer>()));
  }
  QString ListFile() const { return folder + QStringLiteral("/profile.dat"); }

  QString folder;
  TBaseCatalogClient catalogs;
  TCatalogUsers *users = nullptr;
  TOnlineClient *online = nullptr;
  std::unique_ptr<TContactList> list;
};

// Let go on purpose at the end of the run, like the application.
TWorld &World() {
  static TWorld *const world = new TWorld;
  return *world;
}

std::int32_t TypeWordOf(std::uint8_t kind) {
  switch (kind & 7) {
    case 0:
    case 1:
      return MakeMsgType(0, mbStatus);
    case 2:
    case 3:
      return MakeMsgType(0, mbLiveMessage);
    default:
      return kContactListObjectID;
  }
}

std::int32_t SenderOf(std::uint8_t kind) {
  switch (kind & 7) {
    case 0:
    case 2:
    case 5:
      return 0;  // the service
    case 4:
      return kOwn;
    default:
      return kUsers[(kind >> 3) % std::size(kUsers)];
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  EnsureFuzzApplication();
  World();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  TWorld &world = World();
  TContactList &list = *world.list;
  std::size_t at = 1;
  bool fileChunk = (data[0] & 1) != 0;
  QFile::remove(world.ListFile());
  std::vector<std::unique_ptr<TRNembJob>> pushed;
  while (at + 3 <= size) {
    const std::uint8_t kind = data[at];
    const std::size_t length =
        std::min<std::size_t>(data[at + 1] | std::size_t(data[at + 2]) << 8, size - at - 3);
    const QByteArray text = FuzzBytes(data + at + 3, length);
    at += 3 + length;
    if (std::exchange(fileChunk, false)) {
      QFile file(world.ListFile());
      if (!file.open(QIODevice::WriteOnly)) FuzzFail(QStringLiteral("profile.dat not written"));
      file.write(text);
      continue;
    }
    auto job = std::make_unique<TRNembJob>();
    job->Peer = SenderOf(kind);
    job->TypeWord = TypeWordOf(kind);
    job->Date = 1700000000 + kind;
    job->Text = text;
    pushed.push_back(std::move(job));
  }
  list.SignIn();
  for (std::unique_ptr<TRNembJob> &job : pushed) list.Dispatcher().Dispatch(job);
  // What the list posted for itself; the queue is not to grow over the run.
  QCoreApplication::sendPostedEvents();

  for (const std::int32_t id : kUsers) {
    const TUserElement *user = world.users->GetUser(id);
    FuzzCheck(user && user->Status() >= 0 && user->Status() < kStatusCount,
              "a status is a known one");
  }
  const QByteArray written = list.GetText(false);
  try {
    list.SaveToFile();
  } catch (const std::exception &) {
    FuzzFail(QStringLiteral("profile.dat not saved"));
  }
  if (!list.LoadFromFile()) FuzzFail(QStringLiteral("its own file refused: ") + list.LastError());
  FuzzCheck(list.GetText(false) == written, "the list reads back from its file as it was");
  return 0;
}
