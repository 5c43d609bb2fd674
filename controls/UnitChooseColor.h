// A colour picker on a split button, as a word processor's font-colour button: the main
// part applies the current colour again, the arrow part drops down a palette of named
// squares with an automatic (or no) colour entry and one that opens the desktop's colour
// dialog. The current colour shows as a thin bar on the button.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "controls/UnitColors.h"
#include "controls/UnitSpeedButton.h"

class QWidget;
class TDropPanel;
class TFormDropDown;
class TWTSplitButton;
class TWTSpeedButton;

struct TPaletteEntry {
  int Index;
  TColor Color;
  const char *Hint;
};

// Index 0 is the default entry, 1 the dialog entry, 2 to 41 the colours.
const TPaletteEntry &PaletteEntry(int Index);
// The palette indices a mode offers, in order: 40 in mode 0, 15 in mode 1.
std::vector<int> PaletteIndices(int Mode);

class TChooseColor : public QObject {
 public:
  explicit TChooseColor(QObject *Owner = nullptr);
  ~TChooseColor() override;

  int Mode() const { return mode_; }
  void SetMode(int Value) { mode_ = Value; }
  TColor Color() const { return color_; }
  void SetColor(TColor Value);
  bool ShowDown = false;
  TColor DownColor = clNone;
  bool UpdateButton = true;
  TWTSplitButton *Button() const;
  void SetButton(TWTSplitButton *Value);
  TFormDropDown *DropDownForm() const;
  TDropPanel *Palette() const;
  // The colour bar's rectangle on the button; empty when none is drawn.
  QRect ColorBarRect() const;

  // Opens the palette under the button, unless this click only closed it.
  void DropDown();
  // What a click on a palette entry does.
  void SelectEntry(int Index);

  TNotifyEvent OnSelectColor;
  TNotifyEvent OnSelectDefault;
  // Runs the desktop's colour dialog on the colour; false when cancelled. The default
  // one keeps its custom colours in the settings file.
  std::function<bool(TColor &Color)> ExecColorDialog;

 private:
  void ButtonClick();
  void BuildPalette(TDropPanel *Panel);

  int mode_ = 0;
  TColor color_ = clNone;
  QPointer<TWTSplitButton> button_;
  QPointer<QWidget> bar_;
  QPointer<TFormDropDown> form_;
  QPointer<TDropPanel> palette_;
};
