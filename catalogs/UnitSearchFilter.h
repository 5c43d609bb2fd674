// TSearchFilter: the text search of a list view, on an edit and an on/off check box that
// it borrows from its owner's tool bar (or makes itself with CreateSearchFilter). Typing
// a new text stops the old search until the user switches it on again.
#pragma once

#include "catalogs/UnitBaseFilter.h"

#include <QPointer>

class QCheckBox;
class TFSEdit;

class TSearchFilter : public TBaseFilter {
 public:
  explicit TSearchFilter(const QString &filterName);
  ~TSearchFilter() override;

  const QString &Text() const { return text_; }
  void SetText(const QString &text);
  TFSEdit *Edit() const { return edit_.data(); }
  QCheckBox *CheckBox() const { return checkBox_.data(); }
  void SetEdit(TFSEdit *edit);
  void SetCheckBox(QCheckBox *checkBox);
  // The owner's tree, focused when the user clicks the check box; not owned.
  QPointer<QWidget> Tree;

  // The text in upper case while active, else empty; owners compare upper-cased rows.
  QString GetActiveText() const;
  void EditChanged(QObject *sender);

  bool IsActive() const override;
  void LoadStateValue(const QString &key, const QString &value) override;
  void SaveState(QString &text) const override;
  void GetDescription(QString &text) const override;
  void DoDragOver(QWidget *sender, const TFilterDrag &drag, bool &accept) override;
  void DoDragDrop(QWidget *sender, const TFilterDrag &drag) override;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QString text_;
  QPointer<TFSEdit> edit_;
  QPointer<QCheckBox> checkBox_;
  QMetaObject::Connection editConnection_;
};

// A search filter with its own controls on the parent.
std::unique_ptr<TSearchFilter> CreateSearchFilter(const QString &name, QWidget *parent);
void PlaceSearchControls(TSearchFilter *filter, QWidget *parent, int spacerWidth);
