/*
 * Shows the user's own server list as a checkable two-column tree and keeps it in numbered keys of
 * one settings section. LoadValue builds servers_, the state last loaded or saved, and gives each
 * row a pointer to its object there; edits touch only the rows. IsChanged compares rows with
 * objects, and SaveValue writes the rows out and makes them the new state. Row pointers do not
 * own, so rows and servers_ have to be replaced together.
 */
#include "shell/UnitServersOption.h"

#include <QHeaderView>

#include <algorithm>
#include <QToolButton>
#include <QTreeWidget>

#include "core/SDK/IniFiles.h"
#include "core/UnitErrorGuard.h"
#include "shell/UnitOvantParamsAddServer.h"
#include "shell/UnitSettingsKeys.h"

namespace {

// Data role on column 0 under which a row carries its TServerObj pointer.
constexpr int kObjectRole = Qt::UserRole + 1;

// Numbers start at 1, so the second server's host is under "Server_2_Host"; FromUserList in
// UnitServerSettings.cpp builds the same names.
QString HostKey(int i) { return QStringLiteral("Server_%1_Host").arg(i); }
QString PortKey(int i) { return QStringLiteral("Server_%1_Port").arg(i); }
QString ActualKey(int i) { return QStringLiteral("Server_%1_Actual").arg(i); }
const QString kServersNumber = QStringLiteral("ServersNumber");
// A count read from the file is bounded: a damaged file must not make the page loop
// through millions of empty entries.
constexpr int kMaxServers = 1000;

}  // namespace

QTreeWidget *CreateServerListView(QWidget *parent) {
  auto *list = new QTreeWidget(parent);
  list->setObjectName(QStringLiteral("ListViewOvant"));
  list->setColumnCount(2);
  list->setHeaderLabels({QStringLiteral("Адрес"), QStringLiteral("Порт")});
  list->setColumnWidth(0, 150);
  list->setRootIsDecorated(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Cells are not edited in place: the texts change through the dialog, and only the check box can
  // be changed directly in a row.
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->header()->setSectionsClickable(false);
  list->setFrameShape(QFrame::NoFrame);
  return list;
}

TServersOptions::TServersOptions(TOptionContainer *container, QTreeWidget *list,
                                 QToolButton *add, QToolButton *edit, QToolButton *remove)
    : TOwnStateOption(container, kOvantServersSection, list),
      list_(list), add_(add), edit_(edit), remove_(remove) {}

void TServersOptions::HookControl() {
  // Fires on a ticked box as well as on texts set after the edit dialog, so both reach the
  // container.
  QObject::connect(list_, &QTreeWidget::itemChanged, list_, [this] {
    if (Container() != nullptr) Container()->NotifyChange(list_);
  });
  QObject::connect(list_, &QTreeWidget::itemClicked, list_, [this] { ButtonClick(list_); });
  // The buttons follow the selection however it moves (keys, a new entry).
  QObject::connect(list_, &QTreeWidget::currentItemChanged, list_, [this] { UpdateButtons(); });
  QObject::connect(list_, &QTreeWidget::itemDoubleClicked, list_, [this] {
    if (Container() != nullptr) Container()->NotifyChange(list_);
  });
  // Each button passes itself as the sender, by which ButtonClick tells the three apart.
  for (QToolButton *button : {add_, edit_, remove_}) {
    QObject::connect(button, &QToolButton::clicked, button, [this, button] {
      GuardBoundary("TServersOptions.ButtonClick", [&] { ButtonClick(button); }, list_);
    });
  }
}

// The pointer is stored as an integer and is null for a row added since the last load or save.
TServerObj *TServersOptions::ObjectOf(const QTreeWidgetItem *item) {
  return reinterpret_cast<TServerObj *>(item->data(0, kObjectRole).value<quintptr>());
}

// The row is filled before it joins the list, so these setters raise no itemChanged.
QTreeWidgetItem *TServersOptions::AddItem(const QString &host, const QString &port, bool used,
                                          TServerObj *object) {
  auto *item = new QTreeWidgetItem;
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setText(0, host);
  item->setText(1, port);
  item->setCheckState(0, used ? Qt::Checked : Qt::Unchecked);
  item->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
  list_->addTopLevelItem(item);
  return item;
}

void TServersOptions::LoadValue(TIniFile *ini) {
  // Filling the list is not a user's change. The blocker also holds back currentItemChanged, so
  // UpdateButtons is called by hand at the end.
  const QSignalBlocker quiet(list_);
  list_->clear();
  servers_.clear();
  const QString &section = Section();
  if (ini->SectionExists(section)) {
    // A missing or negative number gives no rows, and 5000 is cut to 1000.
    const int count = std::clamp(ini->ReadInteger(section, kServersNumber, 0), 0, kMaxServers);
    for (int i = 1; i <= count; ++i) {
      auto server = std::make_unique<TServerObj>();
      server->Port = ini->ReadString(section, PortKey(i), QString());
      server->Used = ini->ReadBool(section, ActualKey(i), true);
      server->Host = ini->ReadString(section, HostKey(i), QString());
      servers_.push_back(std::move(server));
    }
  }
  // Rows are made only after servers_ is full; they point at the objects on the heap, which do not
  // move when the vector is moved.
  for (const auto &server : servers_) AddItem(server->Host, server->Port, server->Used, server.get());
  UpdateButtons();
}

// A row with no object is new and so a change by itself: removing one server and adding another
// leaves the count equal but is still seen.
bool TServersOptions::IsChanged() const {
  const int count = list_->topLevelItemCount();
  if (count != static_cast<int>(servers_.size())) return true;
  std::vector<const TServerObj *> seen;
  for (int i = 0; i < count; ++i) {
    const QTreeWidgetItem *item = list_->topLevelItem(i);
    const TServerObj *object = ObjectOf(item);
    if (object == nullptr) return true;
    if ((item->checkState(0) == Qt::Checked) != object->Used || item->text(0) != object->Host ||
        item->text(1) != object->Port)
      return true;
    seen.push_back(object);
  }
  // With equal counts, this catches an object that no row stands for, as when two rows point at
  // the same one.
  for (const auto &server : servers_)
    if (std::find(seen.begin(), seen.end(), server.get()) == seen.end()) return true;
  return false;
}

bool TServersOptions::SaveValue(TIniFile *ini, QString &errorText) {
  // Collected apart from servers_, so a failed write leaves the old state and the rows' pointers
  // to it as they were.
  std::vector<std::unique_ptr<TServerObj>> saved;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem *item = list_->topLevelItem(i);
    auto server = std::make_unique<TServerObj>();
    server->Host = item->text(0);
    server->Port = item->text(1);
    server->Used = item->checkState(0) == Qt::Checked;
    saved.push_back(std::move(server));
  }
  const QString &section = Section();
  try {
    // Erased as a whole, or a list cut from three servers to two would leave the Server_3_ keys
    // behind.
    ini->EraseSection(section);
    ini->WriteInteger(section, kServersNumber, static_cast<std::int32_t>(saved.size()));
    for (size_t i = 0; i < saved.size(); ++i) {
      const int n = static_cast<int>(i) + 1;
      ini->WriteString(section, HostKey(n), saved[i]->Host);
      ini->WriteString(section, PortKey(n), saved[i]->Port);
      ini->WriteBool(section, ActualKey(n), saved[i]->Used);
    }
  } catch (const Exception &e) {
    // The list stays changed, so that the next Apply writes it again.
    errorText = QStringLiteral("Не удалось сохранить список серверов. Ошибка: \"%1\"").arg(e.Message());
    return false;
  }
  const QSignalBlocker quiet(list_);
  // Re-pointed before servers_ is replaced, since the assignment below frees the objects the rows
  // pointed to. Moving the vector keeps the new objects' addresses, and the blocker keeps setData
  // from reporting a change.
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    list_->topLevelItem(i)->setData(0, kObjectRole,
                                    QVariant::fromValue(reinterpret_cast<quintptr>(saved[i].get())));
  servers_ = std::move(saved);
  UpdateButtons();
  if (Container() != nullptr && Container()->OnOptionSaved) Container()->OnOptionSaved(this);
  return true;
}

void TServersOptions::UpdateButtons() {
  // Selects the first row when none is current. Unless signals are blocked, this re-enters
  // UpdateButtons through currentItemChanged; the inner call finds a current row and goes no
  // further down this path.
  if (list_->currentItem() == nullptr && list_->topLevelItemCount() > 0)
    list_->setCurrentItem(list_->topLevelItem(0));
  const bool selected = list_->currentItem() != nullptr;
  add_->setEnabled(true);
  edit_->setEnabled(selected);
  remove_->setEnabled(selected);
}

void TServersOptions::ButtonClick(QObject *sender) {
  QTreeWidgetItem *current = list_->currentItem();
  if (sender == add_) {
    // The suggested port 0 is outside the range from 1 to 65535, so the user has to enter one.
    QString address, port = QStringLiteral("0");
    if (AddServerDlg(list_->window(), address, port)) {
      // The null object marks the row as not yet saved, which IsChanged relies on.
      QTreeWidgetItem *item = AddItem(address, port, true, nullptr);
      list_->setCurrentItem(item);
      list_->scrollToItem(item);
    }
  } else if (sender == edit_) {
    if (current != nullptr) {
      QString address = current->text(0), port = current->text(1);
      if (EditServerDlg(list_->window(), address, port)) {
        current->setText(0, address);
        current->setText(1, port);
      }
    }
  } else if (sender == remove_) {
    // Deleting an item takes it out of the tree, and a null current does nothing. Its TServerObj
    // stays in servers_ until the next load or save, so the missing row shows as a change.
    delete current;
    UpdateButtons();
  } else {
    UpdateButtons();
  }
  // Reached on each path, a cancelled dialog or a plain click on a row included; whether anything
  // differs is for IsChanged to tell.
  if (Container() != nullptr) Container()->NotifyChange(sender);
}
