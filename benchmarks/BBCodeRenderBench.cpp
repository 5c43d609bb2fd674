// Speed of BBCode: a 1 MB message of styled text, links, smileys and a code block,
// read into a recording of its items (the dialect's own work), rendered into a bare
// document beside the same items put straight into a document with nothing but Qt's
// cursor (what the document itself costs), into the message view's own document (plus
// the view's layout), and scanned by the one-line preview.
// Targets: at least 20 MB/s of message text (bytes counted as the 1251 text on the wire);
// into a bare document at most 1.2 x Qt's own insertion of the same items.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSet>
#include <QTextImageFormat>
#include <QUrl>
#include <QTextCursor>
#include <QTextDocument>
#include <vector>

#include "benchmarks/SideBySide.h"
#include "controls/UnitBBCodeEx.h"
#include "controls/UnitBBCodeRender.h"
#include "controls/UnitRVData.h"
#include "controls/UnitRVStyle.h"
#include "controls/UnitSmiles.h"
#include "controls/UnitWTRichView.h"

namespace {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "bbcode-bench";
  static char *argv[] = {name, nullptr};
  if (!QApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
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

// Keeps only what a document would need to know: item counts and the last paragraph;
// on request the text items themselves.
class TRecordingData : public TCustomRVData {
 public:
  struct Item {
    QString text;
    int styleNo, paraNo;
    QString tag;
    QString imageName;  // a picture's; empty for text
    QImage image;
  };

  explicit TRecordingData(TRVStyle *style, bool keepItems = false)
      : TCustomRVData(style), keepItems_(keepItems) {}
  bool IsEmpty() const override { return items_ == 0; }
  int LastParaNo() const override { return lastPara_; }
  void AddTextItem(const QString &text, int styleNo, int paraNo, const QString &tag) override {
    Count(paraNo);
    characters_ += text.size();
    if (keepItems_) kept_.push_back({text, styleNo, paraNo, tag, QString(), QImage()});
  }
  void AddPictureItem(const QString &imageName, const QImage &image, const QString &, int paraNo,
                      const QVariant &) override {
    Count(paraNo);
    if (keepItems_) kept_.push_back({QString(), 0, paraNo, QString(), imageName, image});
  }
  long long Characters() const { return characters_; }
  const std::vector<Item> &Items() const { return kept_; }

 private:
  void Count(int paraNo) {
    ++items_;
    if (paraNo >= 0) lastPara_ = paraNo;
  }
  const bool keepItems_;
  long long items_ = 0;
  long long characters_ = 0;
  int lastPara_ = 0;
  std::vector<Item> kept_;
};

// One run over the message: the application and the smiley table for its length, the
// message's bytes counted at its end.
class TMessageRun {
 public:
  explicit TMessageRun(benchmark::State &state) : state_(state) {
    EnsureApplication();
    AcquireSmiles();
  }
  ~TMessageRun() {
    state_.SetBytesProcessed(state_.iterations() * message.size());
    ReleaseSmiles();
  }
  TMessageRun(const TMessageRun &) = delete;
  TMessageRun &operator=(const TMessageRun &) = delete;

  const QString message = Message();

 private:
  benchmark::State &state_;
};

void BM_DialectMegabyteMessage(benchmark::State &state) {
  TMessageRun run(state);
  TRVStyle sheet;
  for (auto _ : state) {
    TRecordingData data(&sheet);
    AddBBCodeToRichView(&data, run.message, 0, -1, false, bboAll, true);
    benchmark::DoNotOptimize(data.Characters());
  }
}
BENCHMARK(BM_DialectMegabyteMessage)->Unit(benchmark::kMillisecond);

void BM_RenderMegabyteMessageIntoRichView(benchmark::State &state) {
  TMessageRun run(state);
  TWTRichView view;
  view.resize(600, 400);
  for (auto _ : state) {
    AddBBCodeToRichView(view.RVData(), run.message, 0, -1, false, bboAll, true);
    benchmark::DoNotOptimize(view.document()->characterCount());
    state.PauseTiming();
    view.Clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RenderMegabyteMessageIntoRichView)->Unit(benchmark::kMillisecond);

// The message into a bare document, beside its anchor: the same items put into a
// document with Qt's cursor alone (one cursor at the end, one edit block, one format per
// style, a link's target on its text, each picture once among the resources, a
// paragraph break wherever an item starts one).
void BM_MegabyteMessageIntoDocumentAgainstQt(benchmark::State &state) {
  TMessageRun run(state);
  TRVStyle sheet;
  TRecordingData recording(&sheet, true);
  AddBBCodeToRichView(&recording, run.message, 0, -1, false, bboAll, true);
  int anchorCharacters = 0, programCharacters = 0;
  bench::TSideBySide figures{bench::TGoal::TimeAtMost, 1.2};
  bench::RunSideBySide(
      state, figures,
      [&] {
        QTextDocument document;
        document.setUndoRedoEnabled(false);
        QTextCursor cursor(&document);
        cursor.beginEditBlock();
        bool first = true;
        QSet<QString> pictures;
        for (const TRecordingData::Item &item : recording.Items()) {
          if (item.paraNo >= 0 && !first) cursor.insertBlock(sheet.BlockFormat(item.paraNo));
          first = false;
          if (!item.imageName.isEmpty()) {
            if (!pictures.contains(item.imageName)) {
              document.addResource(QTextDocument::ImageResource, QUrl(item.imageName), item.image);
              pictures.insert(item.imageName);
            }
            QTextImageFormat picture;
            picture.setName(item.imageName);
            picture.setWidth(item.image.width());
            picture.setHeight(item.image.height());
            cursor.insertImage(picture);
          } else if (!item.tag.isEmpty()) {
            QTextCharFormat link = sheet.CharFormat(item.styleNo);
            link.setAnchor(true);
            link.setAnchorHref(item.tag);
            cursor.insertText(item.text, link);
          } else if (!item.text.isEmpty()) {
            cursor.insertText(item.text, sheet.CharFormat(item.styleNo));
          }
        }
        cursor.endEditBlock();
        anchorCharacters = document.characterCount();
      },
      [&] {
        QTextDocument document;
        document.setUndoRedoEnabled(false);
        TCustomRVData data(&document, &sheet);
        AddBBCodeToRichView(&data, run.message, 0, -1, false, bboAll, true);
        programCharacters = document.characterCount();
      });
  // The same items make the same text (a picture is one character either way).
  if (anchorCharacters != programCharacters) state.SkipWithError("the documents differ");
  figures.Report(state);
}
BENCHMARK(BM_MegabyteMessageIntoDocumentAgainstQt)
    ->Iterations(11)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_PreviewScanMegabyteMessage(benchmark::State &state) {
  const QString message = Message();
  for (auto _ : state) benchmark::DoNotOptimize(BBCodeToPlainText(message, 0, false));
  state.SetBytesProcessed(state.iterations() * message.size());
}
BENCHMARK(BM_PreviewScanMegabyteMessage)->Unit(benchmark::kMillisecond);

}  // namespace
