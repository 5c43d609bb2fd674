// TServersOptions, the user's own list of message servers on the servers page: one
// option of the program-wide container over the whole section "Ovant_Servers", shown in
// a list with a check box per entry (used or not) and edited with the add-server
// dialog. The main form reads the same section when it builds its connections.
#pragma once

#include <QString>

#include <memory>
#include <vector>

#include "shell/UnitOptionsPageKit.h"

class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

struct TServerObj {
  QString Host;
  QString Port;
  bool Used = true;
};

class TServersOptions : public TOwnStateOption {
 public:
  // The list and the buttons belong to the page; the option only drives them.
  TServersOptions(TOptionContainer *container, QTreeWidget *list, QToolButton *add,
                  QToolButton *edit, QToolButton *remove);

  void LoadValue(TIniFile *ini) override;
  bool SaveValue(TIniFile *ini, QString &errorText) override;
  bool IsChanged() const override;
  void HookControl() override;

  void ButtonClick(QObject *sender);
  void UpdateButtons();
  const std::vector<std::unique_ptr<TServerObj>> &Servers() const { return servers_; }

 private:
  QTreeWidgetItem *AddItem(const QString &host, const QString &port, bool used, TServerObj *object);
  static TServerObj *ObjectOf(const QTreeWidgetItem *item);

  QTreeWidget *list_;
  QToolButton *add_, *edit_, *remove_;
  // As last loaded or saved; the items point at them.
  std::vector<std::unique_ptr<TServerObj>> servers_;
};

// The page's list, made as the servers page shows it.
QTreeWidget *CreateServerListView(QWidget *parent);
