// TSavePWDOption, "Сохранить пароль" of the start-up page: whether the signed-in user's
// password is kept for the next sign-in. Its state lives in the secret store, never in a
// settings file; a change is checked with the account server before it is kept.
#pragma once

#include "shell/UnitOptionsPageKit.h"

class QCheckBox;
class QLineEdit;
class TRegContainer;

class TSavePWDOption : public TOwnStateOption {
 public:
  // What the edit shows for a password that is kept.
  static const QString &Stars();

  // registration: the program's; none while there is no main form (nothing is then kept).
  TSavePWDOption(TOptionContainer *container, QCheckBox *box, QLineEdit *edit, TRegContainer *registration);

  void HookControl() override;
  void LoadValue(TIniFile *ini) override;
  bool IsChanged() const override;
  bool SaveValue(TIniFile *ini, QString &errorText) override;

  // The box was changed while the edit still shows the kept password's stars.
  bool NeedsPassword() const;
  QLineEdit *Edit() const { return edit_; }

 private:
  QCheckBox *box_;
  QLineEdit *edit_;
  TRegContainer *registration_;
  bool loadedChecked_ = false;
  QString loadedText_;
};
