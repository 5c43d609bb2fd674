// TButtonFormFilter: the base of a filter whose value is picked in a form opened from a
// speed button and shown as text in a value control (a period, say). Descendants make
// the controls and the form; the base keeps the value rules every owner relies on.
#pragma once

#include "catalogs/UnitBaseFilter.h"

#include <QPointer>

class QLineEdit;
class TWTSpeedButton;

class TButtonFormFilter : public TBaseFilter {
 public:
  explicit TButtonFormFilter(const QString &filterName);
  ~TButtonFormFilter() override;

  QLineEdit *ValueControl() const { return valueControl_.data(); }
  TWTSpeedButton *Button() const { return button_.data(); }
  QWidget *Form() const { return form_.data(); }
  const QString &DefaultText() const { return defaultText_; }
  void SetDefaultText(const QString &text) { defaultText_ = text; }

  // The shown text, empty when it stands for no value.
  QString GetValueText() const;
  // Loads the value, switches the filter on exactly when there is one and releases the
  // button.
  void SetValue(const QString &text);
  virtual void ShowForm() = 0;
  // The form closes: it goes and is forgotten.
  virtual void FormClose(QWidget *form);

  bool IsActive() const override;
  void Clear() override;
  void LoadStateValue(const QString &key, const QString &value) override;
  void SaveState(QString &text) const override;
  void GetDescription(QString &text) const override;

 protected:
  // Owned from here on; the value control and the button are freed with the filter.
  void SetControls(QLineEdit *valueControl, TWTSpeedButton *button);
  void SetForm(QWidget *form) { form_ = form; }

 private:
  QPointer<QLineEdit> valueControl_;
  QPointer<TWTSpeedButton> button_;
  QPointer<QWidget> form_;
  QString defaultText_;
};
