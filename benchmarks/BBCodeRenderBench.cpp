// Speed of BBCode: a 1 MB message of styled text, links, smileys and a code block,
// read into a recording of its items (the dialect's own work), rendered into a
// document (plus Qt's piece table), and scanned by the one-line preview.
// Target: at least 20 MB/s of message text (bytes counted as the 1251 text on the wire).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextDocument>

#include "controls/UnitBBCodeEx.h"
#include "controls/UnitBBCodeRender.h"
#include "controls/UnitRVData.h"
#include "controls/UnitRVStyle.h"
#include "controls/UnitSmiles.h"

namespace {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "bbcode-bench";
  static char *argv[] = {name, nullptr};
  if (!QGuiApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
  }
}

QString Message() {
  QString message;
  const QString piece = QStringLiteral(
      "[b]Пшеница[/b] 3 класс, [color=#0000FF]цена 12500[/color] руб./т, см. www.grain.ru :-) "
      "[i]самовывоз[/i] [size=12]Ростов[/size]\r\n");
  while (message.size() < 1'000'000) message += piece;
  message += QStringLiteral("[code=pas]begin x := 'a'; end[/code]");
  return message;
}

// Keeps only what a document would need to know: item counts and the last paragraph.
class TRecordingData : public TCustomRVData {
 public:
  explicit TRecordingData(TRVStyle *style) : TCustomRVData(style) {}
  bool IsEmpty() const override { return items_ == 0; }
  int LastParaNo() const override { return lastPara_; }
  void AddTextItem(const QString &text, int, int paraNo, const QString &) override {
    Item(paraNo);
    characters_ += text.size();
  }
  void AddPictureItem(const QString &, const QImage &, const QString &, int paraNo,
                      const QVariant &) override {
    Item(paraNo);
  }
  long long Characters() const { return characters_; }

 private:
  void Item(int paraNo) {
    ++items_;
    if (paraNo >= 0) lastPara_ = paraNo;
  }
  long long items_ = 0;
  long long characters_ = 0;
  int lastPara_ = 0;
};

void BM_DialectMegabyteMessage(benchmark::State &state) {
  EnsureApplication();
  AcquireSmiles();
  const QString message = Message();
  TRVStyle sheet;
  for (auto _ : state) {
    TRecordingData data(&sheet);
    AddBBCodeToRichView(&data, message, 0, -1, false, bboAll, true);
    benchmark::DoNotOptimize(data.Characters());
  }
  state.SetBytesProcessed(state.iterations() * message.size());
  ReleaseSmiles();
}
BENCHMARK(BM_DialectMegabyteMessage)->Unit(benchmark::kMillisecond);

void BM_RenderMegabyteMessage(benchmark::State &state) {
  EnsureApplication();
  AcquireSmiles();
  const QString message = Message();
  TRVStyle sheet;
  for (auto _ : state) {
    QTextDocument document;
    document.setUndoRedoEnabled(false);
    TCustomRVData data(&document, &sheet);
    AddBBCodeToRichView(&data, message, 0, -1, false, bboAll, true);
    benchmark::DoNotOptimize(document.characterCount());
  }
  state.SetBytesProcessed(state.iterations() * message.size());
  ReleaseSmiles();
}
BENCHMARK(BM_RenderMegabyteMessage)->Unit(benchmark::kMillisecond);

void BM_PreviewScanMegabyteMessage(benchmark::State &state) {
  const QString message = Message();
  for (auto _ : state) benchmark::DoNotOptimize(BBCodeToPlainText(message, 0, false));
  state.SetBytesProcessed(state.iterations() * message.size());
}
BENCHMARK(BM_PreviewScanMegabyteMessage)->Unit(benchmark::kMillisecond);

}  // namespace
