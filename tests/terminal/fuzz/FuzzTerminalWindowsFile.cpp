// libFuzzer target for the terminal's window file: any text reads without failing, and
// what was read, written again and read back, gives the same windows, so a set the
// terminal rewrites at every close never drifts from what the user had.
#include <cstddef>
#include <cstdint>

#include "core/base/UnitStrUtils.h"
#include "terminal/UnitTerminalWindowsFile.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

TSavedWindow AsSaved(const TChildWindowInfo &info) {
  TSavedWindow w;
  w.Caption = info.Caption;
  w.Left = info.Left;
  w.Top = info.Top;
  w.Width = info.Width;
  w.Height = info.Height;
  w.Minimized = info.Minimized;
  w.Active = info.Active;
  w.ViewKind = info.ViewKind;
  w.StateLines = info.StateLines;
  return w;
}

bool Same(const TChildWindowInfo &a, const TChildWindowInfo &b) {
  return a.Caption == b.Caption && a.Left == b.Left && a.Top == b.Top && a.Width == b.Width &&
         a.Height == b.Height && a.Minimized == b.Minimized && a.Active == b.Active &&
         a.ViewKind == b.ViewKind && a.StateLines == b.StateLines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  const std::vector<TChildWindowInfo> read = ParseTerminalWindows(AnsiToWide1251(FuzzBytes(data, size)));
  std::vector<TSavedWindow> saved;
  for (const TChildWindowInfo &info : read) saved.push_back(AsSaved(info));
  const std::vector<TChildWindowInfo> again =
      ParseTerminalWindows(AnsiToWide1251(WideToAnsi1251(FormatTerminalWindows(saved))));
  FuzzCheck(again.size() == read.size(), "every window written comes back");
  for (std::size_t i = 0; i < read.size(); ++i) FuzzCheck(Same(read[i], again[i]), "a window comes back as it was");
  return 0;
}
