// What the pages of the options dialog share: making a control for a key of the settings
// table and binding it there (named as the table names its control), the colour panels
// with their colour dialog and the offer of a gradient, and the questions the pages ask.
// The questions and the colour dialog go through replaceable functions, so that a test
// answers them without a modal loop.
#pragma once

#include <QString>

#include <functional>

#include "core/UnitColorNotation.h"
#include "core/widgets/UnitOptionContainer.h"
#include "shell/UnitSettingsBinding.h"

class QAbstractButton;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QWidget;
class TBrdPanel;

// An option that keeps its state in its own controls or elsewhere (the server list, the
// handset, the saved password): no single control value stands for it.
class TOwnStateOption : public TOption {
 public:
  TOwnStateOption(TOptionContainer *container, const QString &section, QWidget *anchor)
      : TOption(container, section, QString(), QString(), anchor) {}
  QString GetControlValue() const override { return {}; }
  void SetControlValue(const QString &) override {}
};

// The radio buttons of a group stand for one key of the table; the checked button's Tag
// is its value.
class TRadioOption : public TSettingsOption {
 public:
  TRadioOption(TOptionContainer *container, const TSettingsKey &key, QGroupBox *group);
  QString GetControlValue() const override;
  void SetControlValue(const QString &text) override;
  void HookControl() override;

 private:
  QGroupBox *group_;
};

// A colour chosen for the panel; false when the user cancelled.
extern std::function<bool(QWidget *owner, TColor &colour)> ChooseOptionColour;
// A Yes/No question; true for Yes.
extern std::function<bool(QWidget *owner, const QString &text)> AskOptionQuestion;
// An error box with OK.
extern std::function<void(QWidget *owner, const QString &text)> ShowOptionError;

// The controls, parented to the page and added to its layout; each is bound to its key
// in the container and named as the table names it.
QCheckBox *BindCheck(TOptionContainer &options, QBoxLayout *layout, const QString &section,
                     const char *key, const QString &caption);
QComboBox *BindCombo(TOptionContainer &options, QBoxLayout *layout, const QString &section,
                     const char *key, const QString &caption);
TBrdPanel *BindColour(TOptionContainer &options, QBoxLayout *layout, const QString &section,
                      const char *key, const QString &caption);

// Frame `frame` of the shared registry's strip on the button, beside its text.
void SetGlyph(QAbstractButton *button, const QString &strip, int frame);

// Runs the action when the panel is clicked with the left button.
void OnPanelClick(TBrdPanel *panel, std::function<void()> action);

// Asks for a new colour for the panel (the custom colours kept between dialogs); true
// when the panel took one.
bool ChooseColourFor(TBrdPanel *panel);
// The intermediate age colours as blends of the first and the last, when the user wants.
void OfferGradient(QWidget *owner, TBrdPanel *hour1, TBrdPanel *hour2, TBrdPanel *hour4,
                   TBrdPanel *hour8);
