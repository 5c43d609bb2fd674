// TWTLinkedControl, TWTLinkedControls and TWTCheckBox, the check box of option pages:
// its width follows its caption, and it switches other controls on and off by per-link
// options. A link remembers the enabled state its control had when it was linked and
// can give it back when the link goes.
#pragma once

#include <QCheckBox>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

enum TWTLinkedControlsOption : unsigned {
  wtloLinkChecked = 1,
  wtloLinkEnabled = 2,
  wtloInvertChecked = 4,
  wtloInvertEnabled = 8,
};
using TWTLinkedControlsOptions = unsigned;
inline constexpr TWTLinkedControlsOptions kDefaultLinkOptions = wtloLinkChecked | wtloLinkEnabled;

class TWTCheckBox;
class TWTLinkedControls;

// The enabled state a linked control gets from the box's checked and enabled states.
bool LinkState(TWTLinkedControlsOptions Options, bool Checked, bool Enabled);

class TWTLinkedControl {
 public:
  explicit TWTLinkedControl(TWTLinkedControls *Collection);
  ~TWTLinkedControl();
  TWTLinkedControl(const TWTLinkedControl &) = delete;
  TWTLinkedControl &operator=(const TWTLinkedControl &) = delete;

  QWidget *Control() const { return control_; }
  // Linking the box to itself throws "Cannot link to owner control".
  void SetControl(QWidget *Value);
  TWTLinkedControlsOptions Options() const { return options_; }
  void SetOptions(TWTLinkedControlsOptions Value);
  QString GetDisplayName() const;
  void Assign(const TWTLinkedControl &Source);

 private:
  void Changed();
  void RestoreControl();

  TWTLinkedControls *collection_;
  QPointer<QWidget> control_;
  TWTLinkedControlsOptions options_ = kDefaultLinkOptions;
  bool savedEnabled_ = true;
  QMetaObject::Connection destroyed_;
};

class TWTLinkedControls {
 public:
  explicit TWTLinkedControls(TWTCheckBox *Box);
  ~TWTLinkedControls();

  TWTCheckBox *Box() const { return box_; }
  bool RestoreEnabled() const { return restoreEnabled_; }
  void SetRestoreEnabled(bool Value) { restoreEnabled_ = Value; }
  int Count() const { return static_cast<int>(items_.size()); }
  TWTLinkedControl *Items(int Index) const { return items_[Index].get(); }
  TWTLinkedControl *Add();
  void Delete(int Index);
  void Clear();
  void Assign(const TWTLinkedControls &Source);
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  // Every link to a control that goes away is emptied.
  void ControlRemoved(QWidget *Control);
  void Update();

  std::function<void()> OnChange;

 private:
  TWTCheckBox *box_;
  bool restoreEnabled_ = true;
  int updateCount_ = 0;
  std::vector<std::unique_ptr<TWTLinkedControl>> items_;
};

class TWTCheckBox : public QCheckBox {
 public:
  explicit TWTCheckBox(QWidget *Parent = nullptr);
  ~TWTCheckBox() override;

  TWTLinkedControls &LinkedControls() { return *linkedControls_; }
  void SetLinkedControls(const TWTLinkedControls &Value) { linkedControls_->Assign(Value); }
  int ExtraWidth() const { return extraWidth_; }
  void SetExtraWidth(int Value) { extraWidth_ = Value; }
  bool AutoWidth() const { return autoWidth_; }
  void SetAutoWidth(bool Value);
  bool Destroying() const { return destroying_; }
  // The caption; the width follows it.
  void SetCaption(const QString &Value);

  virtual void UpdateLinkedControls();
  virtual void AdjustWidth();
  int PreferredWidth() const;

 protected:
  void nextCheckState() override;
  void checkStateSet() override;
  void changeEvent(QEvent *Event) override;
  void keyPressEvent(QKeyEvent *Event) override;
  void showEvent(QShowEvent *Event) override;

 private:
  std::unique_ptr<TWTLinkedControls> linkedControls_;
  int extraWidth_ = 0;
  bool autoWidth_ = true;
  bool destroying_ = false;
};
