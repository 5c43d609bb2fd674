// TBaseFilter and TFilterList: the non-visual filters that own or borrow tool-bar
// controls and turn what the user does with them into one change notification at the
// right moment; each writes its state as one line and reads it back. The owners test
// their own rows against the filters' values; a filter never sees the rows.
//
// One change:  idle --control change--> DoChange when NeedsApply
//              idle --BeginUpdate--> updating (control changes only counted)
//              updating --outer EndUpdate--> one DoChange when changes were counted and
//                                           NeedsApply holds --> idle
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QMimeData;
class QWidget;
class TFilterList;

// One drag over or onto a filter's control: the widget it started in (when it is one of
// this program's), what it carries and where it is, in the control's coordinates.
struct TFilterDrag {
  QObject *Source = nullptr;
  const QMimeData *Data = nullptr;
  QPoint Pos;
};

// State-text values: "-1" / "0" written; any number (non-zero true) and "True"/"False"
// in any case read. A value that is neither raises the conversion error.
QString BoolToStateText(bool value);
bool StateTextToBool(const QString &text);
int StateTextToInt(const QString &text);

// The largest Left + Width + 1 over the visible children (0 when none).
int GetControlsRight(const QWidget *parent);
// A control created by a filter on a tool bar: a tool bar with a layout arranges it,
// any other parent gets it left-aligned after its visible children.
void PlaceFilterControl(QWidget *parent, QWidget *control);
// Trailing blanks trimmed, then a final "..." removed when the text is longer than 3.
QString StripEllipsis(const QString &text);
// An edit's text, an item view's focused cell, or the plain text the drag carries.
QString GetDragSourceText(const TFilterDrag &drag);

inline constexpr char kSwitchHint[] = "Включить/Выключить фильтр";

class TBaseFilter : public QObject {
 public:
  using TNotifyEvent = std::function<void(QObject *sender)>;
  using TDragOverEvent = std::function<void(QObject *sender, const TFilterDrag &drag, bool &accept)>;
  using TDragDropEvent = std::function<void(QObject *sender, const TFilterDrag &drag)>;
  using TMouseMoveEvent =
      std::function<void(QObject *sender, Qt::KeyboardModifiers shift, int x, int y)>;

  explicit TBaseFilter(const QString &filterName);
  ~TBaseFilter() override;

  const QString &FilterName() const { return filterName_; }
  TFilterList *OwnerList() const { return list_; }
  QWidget *SwitchControl() const { return switchControl_.data(); }
  bool WasActive() const { return wasActive_; }
  int UpdateCount() const { return updateCount_; }
  bool Updating() const { return updateCount_ > 0; }

  void BeginUpdate();
  void EndUpdate();
  void EndUpdateNoApply();
  void ControlChanged(QObject *sender);
  bool IsSwitchedOn() const;
  // As if the user had clicked the switch: the handler wired to it runs.
  void SetSwitchedOn(bool value);
  void ControlMouseMove(QObject *sender, Qt::KeyboardModifiers shift, int x, int y);
  bool UsesOwnDragHandling() const { return !(OnDragOver && OnDragDrop); }
  // Drags over and onto the control, and mouse moves over it, reach the filter.
  void RelayDrops(QWidget *control);
  void StopRelaying(QWidget *control);

  virtual void DoDragOver(QWidget *sender, const TFilterDrag &drag, bool &accept);
  virtual void DoDragDrop(QWidget *sender, const TFilterDrag &drag);
  virtual void DoChange();
  virtual void LoadStateValue(const QString &key, const QString &value);
  virtual bool IsActive() const { return IsSwitchedOn(); }
  virtual bool NeedsApply() const;
  virtual void Clear() { SetSwitchedOn(false); }
  virtual void LoadState(const QString &text);
  virtual void SaveState(QString &text) const;
  virtual void GetDescription(QString &text) const { text.clear(); }

  TNotifyEvent OnChange;
  TDragDropEvent OnDragDrop;
  TDragOverEvent OnDragOver;
  TMouseMoveEvent OnMouseMove;

 protected:
  // The on/off control (a check box or a speed button) and the handler its clicks run;
  // none detaches the previous one.
  void SetSwitchControl(QWidget *control, std::function<void(QObject *sender)> onClick);
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  friend class TFilterList;

  QString filterName_;
  TFilterList *list_ = nullptr;
  QPointer<QWidget> switchControl_;
  QMetaObject::Connection switchConnection_;
  std::function<void(QObject *sender)> switchClick_;
  bool wasActive_ = false;
  int changeCount_ = 0;
  int updateCount_ = 0;  // never below 0
};

class TFilterList : public QObject {
 public:
  explicit TFilterList(QObject *owner = nullptr);
  ~TFilterList() override;

  // Takes ownership; the filter's OnChange becomes the list's.
  void AddFilter(std::unique_ptr<TBaseFilter> filter);
  int Count() const { return int(filters_.size()); }
  TBaseFilter *GetFilter(int index) const { return filters_.at(std::size_t(index)).get(); }

  void BeginUpdate();
  void EndUpdate();
  void FilterChanged(QObject *sender);
  void Changed() { FilterChanged(this); }
  // Every filter cleared, the owner told at most once.
  void ResetAll();
  void DoChange();

  TBaseFilter::TNotifyEvent OnChange;

 private:
  std::vector<std::unique_ptr<TBaseFilter>> filters_;
  int changeCount_ = 0;
  int updateCount_ = 0;
};
