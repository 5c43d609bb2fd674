// Speed of the chat window's history: one message appended to a conversation tab as the
// window does it (header, BBCode with links and smileys, the view formatted and scrolled
// to its end), for a 1 MB message and for a short message of BBCode, links and smileys.
// A long message is laid out in slices over several event-loop turns; its bench reports
// the whole append and the longest single turn (counter "longest_turn_ms").
// Target: the short message within a frame (16 ms); no turn of the 1 MB append over two.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QTemporaryDir>

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogID.h"
#include "catalogs/UnitCatalogUsers.h"
#include "connection/UnitRegContainer.h"
#include "controls/UnitWTRichView.h"
#include "core/SDK/UnitIniFile.h"
#include "core/base/UnitDbBridges.h"
#include "messenger/UnitAutoAway.h"
#include "messenger/UnitContactListService.h"
#include "messenger/UnitFormMsg.h"
#include "messenger/UnitMsgController.h"
#include "messenger/UnitMsgManager.h"
#include "messenger/UnitWTMsgTabs.h"

namespace {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "chat-bench";
  static char *argv[] = {name, nullptr};
  if (!QApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
  }
}

QString LargeMessage() {
  QString message;
  const QString piece = QStringLiteral(
      "[b]Пшеница[/b] 3 класс, [color=#0000FF]цена 12500[/color] руб./т, см. "
      "[url=https://grain.example/price]прайс[/url] www.grain.ru :-) [i]самовывоз[/i]\r\n");
  while (message.size() < 1'000'000) message += piece;
  return message;
}

const QString kShort = QStringLiteral(
    "[b]Ячмень[/b] есть :) цены на https://grain.example/p и [url=about:7001]Петров[/url] ;-)");

// A signed-out contact list with one conversation open in its window.
struct ChatWindow {
  ChatWindow() {
    EnsureApplication();
    SetSettingsFilePath(dir.filePath(QStringLiteral("profile.ini")));
    users = dynamic_cast<TCatalogUsers *>(catalogs.GetOrCreateCatalog(cidUsers));
    users->AddElement(7001, QStringLiteral("Петров"), 0, QString());
    database = std::make_unique<TADOSimpleBridge>(dir.filePath(QStringLiteral("history.mdb")));
    database->SetScriptResource(QStringLiteral("SQL_HISTORY"));
    database->Open();
    online = AcquireOnlineClient();
    list = std::make_unique<TContactList>(nullptr, nullptr, online, users);
    GetMsgController()->SetDatabase(database.get());
    manager = std::make_unique<TMsgManager>(list.get());
    window = manager->OpenMsgWindow(7001, false);
    window->resize(657, 414);
  }
  ~ChatWindow() {
    manager.reset();
    GetMsgController()->SetDatabase(nullptr);
    list.reset();
    ReleaseOnlineClient();
  }
  QTemporaryDir dir;
  TBaseCatalogClient catalogs;
  TCatalogUsers *users = nullptr;
  std::unique_ptr<TADOSimpleBridge> database;
  TOnlineClient *online = nullptr;
  std::unique_ptr<TContactList> list;
  std::unique_ptr<TMsgManager> manager;
  TFormMsg *window = nullptr;
};

void Append(benchmark::State &state, const QString &text) {
  ChatWindow chat;
  TWTMsgTab *tab = chat.window->CurrentTab();
  std::int64_t date = 1700000000;
  for (auto _ : state) {
    state.PauseTiming();
    tab->View()->Clear();
    state.ResumeTiming();
    tab->AddMessage(kMsgIncomingUnread, text, ++date);
    QApplication::processEvents();  // the view lays out and paints what was added
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}

// Runs the event loop until the tab has laid out the whole message; a zero timer ticks
// between the turns, so the longest gap between its ticks is the longest turn.
void BM_AppendLargeMessage(benchmark::State &state) {
  ChatWindow chat;
  TWTMsgTab *tab = chat.window->CurrentTab();
  const QString text = LargeMessage();
  std::int64_t date = 1700000000;
  qint64 longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    tab->View()->Clear();
    QApplication::processEvents();
    state.ResumeTiming();
    QElapsedTimer turn;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      longest = std::max(longest, turn.restart());
    });
    turn.start();
    ticker.start();
    tab->AddMessage(kMsgIncomingUnread, text, ++date);
    longest = std::max(longest, turn.restart());
    while (tab->Appending()) QApplication::processEvents(QEventLoop::AllEvents);
    QApplication::processEvents();
    longest = std::max(longest, turn.restart());
  }
  state.counters["longest_turn_ms"] = double(longest);
  state.SetBytesProcessed(state.iterations() * text.size());
}
void BM_AppendShortBBCodeMessage(benchmark::State &state) { Append(state, kShort); }

BENCHMARK(BM_AppendLargeMessage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AppendShortBBCodeMessage)->Unit(benchmark::kMillisecond);

}  // namespace
