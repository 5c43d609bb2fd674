// TColorOptionControl, TOptionContainer and TOption, binding of settings keys to the
// controls of an options page: a container stands for one ini file and owns one option
// per bound control; each option shows the stored value, tells whether the user changed
// it and writes back only what changed.
#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TIniFile;
class TOption;
class TOptionContainer;

// A control whose value is one colour (the bordered panel) implements this, so that the
// binding reaches its colour as settings text and its colour-changed event without
// knowing its class.
class TColorOptionControl {
 public:
  virtual ~TColorOptionControl() = default;
  // The colour in the settings notation ("clBtnFace", "$00BBGGRR").
  virtual QString GetColorText() const = 0;
  // Throws Exception for a text that names no colour.
  virtual void SetColorText(const QString &text) = 0;
  virtual std::function<void(QObject *sender)> &ColorChangedEvent() = 0;
};

// The dynamic property that carries a control's tag (combo boxes store their text with 1).
inline constexpr char kTagProperty[] = "Tag";

using TOptionEvent = std::function<void(TOption *option)>;
using TControlEvent = std::function<void(QObject *sender)>;

class TOptionContainer {
 public:
  explicit TOptionContainer(QString iniFileName);
  ~TOptionContainer();
  TOptionContainer(const TOptionContainer &) = delete;
  TOptionContainer &operator=(const TOptionContainer &) = delete;

  // Options are made here, so that the value of a descendant shows in its control and its
  // hook is in place before anything is loaded.
  template <class T = TOption, class... Args>
  T *Add(Args &&...args) {
    auto option = std::make_unique<T>(this, std::forward<Args>(args)...);
    T *raw = option.get();
    Adopt(std::move(option));
    return raw;
  }
  TOption *AddOption(const QString &section, const QString &key, const QString &defaultValue,
                     QWidget *control);

  void LoadAll();
  // Writes every changed option; true only when every write succeeded. An option whose
  // write failed stays changed, so that the next call tries it again.
  bool SaveChanged(QString &errorText);
  bool IsChanged() const;
  void NotifyChange(QObject *sender);
  TOption *FindByCheckBox(const QWidget *control) const;
  void ResetCheckBoxes(const std::vector<QWidget *> &controls);
  TOption *GetOption(int index) const { return options_.at(static_cast<size_t>(index)).get(); }
  int Count() const { return static_cast<int>(options_.size()); }
  const QString &FileName() const { return fileName_; }
  bool Loading() const { return loading_; }

  TOptionEvent OnOptionLoaded;
  TControlEvent OnChange;
  TOptionEvent OnOptionSaved;

 private:
  void Adopt(std::unique_ptr<TOption> option);

  std::vector<std::unique_ptr<TOption>> options_;
  QString fileName_;
  bool loading_ = false;
};

class TOption {
 public:
  TOption(TOptionContainer *container, QString section, QString key, QString defaultValue,
          QWidget *control);
  virtual ~TOption();
  TOption(const TOption &) = delete;
  TOption &operator=(const TOption &) = delete;

  virtual bool SaveValue(TIniFile *ini, QString &errorText);
  virtual bool IsChanged() const;
  virtual void LoadValue(TIniFile *ini);
  virtual QString GetControlValue() const;
  virtual QString GetStoreValue() const;
  virtual void HookControl();
  virtual void SetControlValue(const QString &text);
  virtual bool IsValid() const { return true; }

  void ControlChanged(QObject *sender);
  void ResetToDefault();

  TOptionContainer *Container() const { return container_; }
  const QString &Section() const { return section_; }
  const QString &Key() const { return key_; }
  const QString &StoredValue() const { return storedValue_; }
  // For OnOptionLoaded, which may replace the value before it reaches the control.
  void SetStoredValue(const QString &value) { storedValue_ = value; }
  const QString &DefaultValue() const { return defaultValue_; }
  QWidget *Control() const { return control_; }

  bool ApplyFlag = true;
  std::int32_t ApplyID = -1;
  bool QuoteValues = false;

 protected:
  QString storedValue_;

 private:
  enum class TKind {
    kUnknown,
    kCheck,
    kLineEdit,
    kTextEdit,
    kPlainEdit,
    kSpin,
    kDoubleSpin,
    kOtherSpin,
    kComboText,
    kComboIndex,
    kSlider,
    kColor,
    kLabel
  };
  TKind Kind() const;
  [[noreturn]] void NotLinked() const;

  TOptionContainer *container_;
  QString section_;
  QString key_;
  QString defaultValue_;
  QPointer<QWidget> control_;
  mutable TKind kind_ = TKind::kUnknown;
  // Signals stay connected for the other listeners; ours is cut when the option goes.
  QMetaObject::Connection connection_;
  // The colour control's event is a single handler: ours replaces it and calls the former.
  TControlEvent previousHandler_;
  bool hookedColorEvent_ = false;
};
