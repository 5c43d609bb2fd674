/*
 * Builds the settings window, loads its controls from two option containers and writes the changed
 * ones back. The global container holds program-wide settings and the profile one the user's own;
 * in demo mode the profile does not exist and only the servers and proxy pages are built. The
 * constructor makes the containers, then the pages bound to them, then the tree that selects
 * pages; showing the window loads the values. An edit reaches OptionsChanged, which switches the
 * Apply button, and ApplyOptions saves and then announces what was written. One window exists at a
 * time, reached through gWindow by the free functions at the end.
 */
#include "shell/UnitOvantParams.h"

#include "shell/UnitAutoUpdater.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogSettings.h"
#include "catalogs/UnitCatalogUsers.h"
#include "catalogs/UnitTagText.h"
#include "controls/UnitFlatStyle.h"
#include "controls/UnitResImages.h"
#include "controls/UnitWTPanels.h"
#include "core/SDK/IniFiles.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitErrorGuard.h"
#include "core/UnitOvantHandler.h"
#include "core/base/UnitOvantSystem.h"
#include "core/widgets/UnitHelpHandler.h"
#include "core/widgets/UnitOptionContainer.h"
#include "messenger/UnitAutoAway.h"
#include "messenger/UnitContactListService.h"
#include "messenger/UnitHotBar.h"
#include "messenger/UnitMessengerLinks.h"
#include "phone/UnitSipCalls.h"
#include "phone/UnitSipPhoneCtrl.h"
#include "phone/UnitTelephonyEvents.h"
#include "phone/UnitTelephonySounds.h"
#include "shell/UnitFormContact.h"
#include "shell/UnitFrameTerminalParams.h"
#include "shell/UnitOptionsPageKit.h"
#include "shell/UnitOvantForm.h"
#include "shell/UnitSavePwdOption.h"
#include "shell/UnitServersOption.h"
#include "shell/UnitSettingsApply.h"
#include "shell/UnitSettingsBinding.h"
#include "shell/UnitVoiceOptions.h"

namespace {

const QString kProduct = QStringLiteral("Ворсилон");
const QString &O = kOptionsSection;
const QString kColors = QStringLiteral("Colors");
const QString kConnecting = QStringLiteral("Connecting");

// A QPointer turns null by itself when the window is destroyed. Closing clears it earlier, because
// the deletion comes later and a ShowSettings in between must not pick up the dying window.
QPointer<TFormOvantParams> gWindow;

QVBoxLayout *PageLayout(QWidget *page) {
  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(8, 8, 8, 8);
  return layout;
}

// The new layout comes back through inner, and the caller fills it. Widgets created with the page
// as parent move under the box once they are added to that layout; a findChild on the page still
// finds them, since it searches all depths.
QGroupBox *Group(QWidget *page, QVBoxLayout *outer, const QString &caption, QVBoxLayout *&inner) {
  auto *box = new QGroupBox(caption.trimmed(), page);
  inner = new QVBoxLayout(box);
  outer->addWidget(box);
  return box;
}

// The key must be in the settings table for section O, as its entry is used unchecked. The row
// must already belong to a widget, which becomes the parent of the spin box and its unit label.
QSpinBox *BindSpin(TOptionContainer &options, QBoxLayout *row, const char *key, int min, int max,
                   int step, const QString &unit) {
  const TSettingsKey *entry = FindSettingsKey(O, QLatin1String(key));
  auto *spin = new QSpinBox(row->parentWidget());
  spin->setObjectName(entry->Control);
  // The range comes before the binding: a new QSpinBox accepts 0 to 99 and would cut a stored 600
  // down to 99.
  spin->setRange(min, max);
  spin->setSingleStep(step);
  row->addWidget(spin);
  row->addWidget(new QLabel(unit, row->parentWidget()));
  row->addStretch();
  BindSettingsKey(options, O, entry->Key, spin);
  return spin;
}

void SetColour(QLabel *label, const char *colour) {
  label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
}

}  // namespace

// Shared by all windows and filled in by TOptionsWiring. While it is empty, a found update is
// still shown but its button stays disabled.
std::function<void(QWidget *dialog, const QString &url)> TFormOvantParams::OnDownloadAndInstall;

// One row of the page tree. Number is not unique, since several pages carry kOptionsPageGeneral.
// Page belongs to the page stack, not to the entry. Child hangs the row under the nearest
// top-level page added before it.
struct TFormOvantParams::TPageEntry {
  QString Caption;
  int Number = 0;
  QWidget *Page = nullptr;
  bool Child = false;
};

// ---------------------------------------------------------------------------------------
// The update check

bool IsNewerBuild(const QString &fileVersion, const QString &newVersion) {
  const QStringList parts = fileVersion.split(u'.');
  if (parts.size() < 4) return false;
  int numbers[4] = {};
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    numbers[i] = parts[i].trimmed().toInt(&ok);
    if (!ok) return false;
  }
  bool ok = false;
  const int build = newVersion.trimmed().toInt(&ok);
  return ok && numbers[3] < build;
}

QString CheckNewVersion(const QString &controlVersion, const QString &fileVersion) {
  const QString newVersion = ExtractBetweenExact(QStringLiteral("<newver>"), QStringLiteral("</newver>"), controlVersion);
  const QString url = ExtractBetweenExact(QStringLiteral("<url>"), QStringLiteral("</url>"), controlVersion);
  // An empty result means there is no update to offer. With "<newver>46</newver>" and a filled url
  // tag, the file version "v.1.2.3.45" returns the url; if either tag is missing or empty, the
  // build is not even compared.
  if (newVersion.isEmpty() || url.isEmpty()) return {};
  QString version = fileVersion;
  version.remove(QStringLiteral("v."));
  return IsNewerBuild(version.trimmed(), newVersion) ? url : QString();
}

namespace {

QString ProgramVersion() {
  // The "v." prefix has to go because the first part must parse as an integer in IsNewerBuild, and
  // the cleaned text is also what the updates page shows.
  QString version = GetFileVersionText(QCoreApplication::applicationFilePath());
  version.remove(QStringLiteral("v."));
  return version.trimmed();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Creation

TFormOvantParams::TFormOvantParams()
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("FormOvantParams"));
  setWindowTitle(QStringLiteral("Настройки"));
  // Deletion follows every close, so the object must live on the heap and nobody may keep a plain
  // pointer to it past that point.
  setAttribute(Qt::WA_DeleteOnClose);
  // The pages' glyphs come from the shared registry, held while the window lives.
  AcquireResourceImages();
  TOvantForm *form = GetOvantForm();
  auto *users = dynamic_cast<TCatalogUsers *>(GetUsersCatalog());
  // A missing users catalog counts as demo mode. Builders that dereference profile_ rely on this
  // flag, because the container is created only when it is false.
  demo_ = users == nullptr || users->IsDemoMode();

  global_ = std::make_unique<TOptionContainer>(form != nullptr ? form->IniFileName() : GetIniFileName());
  InstallSettingsCallbacks(*global_);
  global_->OnChange = [this](QObject *sender) { OptionsChanged(sender); };
  if (!demo_) {
    profile_ = std::make_unique<TOptionContainer>(SettingsFilePath());
    InstallSettingsCallbacks(*profile_);
    profile_->OnChange = [this](QObject *sender) { OptionsChanged(sender); };
  }

  auto *outer = new QVBoxLayout(this);
  pageControl_ = new QTabWidget(this);
  pageControl_->setObjectName(QStringLiteral("PageControl1"));
  outer->addWidget(pageControl_, 1);
  auto *messenger = new QWidget(pageControl_);
  messenger->setObjectName(QStringLiteral("tsMessanger"));
  auto *split = new QHBoxLayout(messenger);
  split->setContentsMargins(4, 4, 4, 4);
  split->setSpacing(4);
  treeMenu_ = new QTreeWidget(messenger);
  treeMenu_->setObjectName(QStringLiteral("TreeMenu"));
  treeMenu_->setHeaderHidden(true);
  treeMenu_->setFixedWidth(169);
  split->addWidget(treeMenu_);
  pageList_ = new QStackedWidget(messenger);
  pageList_->setObjectName(QStringLiteral("PageListCm"));
  split->addWidget(pageList_, 1);
  pageControl_->addTab(messenger, kProduct);

  // Pages bind their controls while they are built, so both containers must exist by now. This
  // also fills entries_, from which BuildPageTree makes the tree further down.
  BuildPages();
  if (!demo_) {
    CreateTerminalOptionsPage(pageControl_, *profile_, QStringLiteral("Терминал"), true, kTerminalTabTag,
                              QStringLiteral("::/Terminal Options.htm"),
                              QStringLiteral("Help/TARSKTerminal.chm"), QStringLiteral("tarsk"));
  }
  // With the messenger's tab alone, the tab strip is not shown.
  pageControl_->tabBar()->setVisible(pageControl_->count() > 1);
  BuildPageTree();

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  bOk_ = new QPushButton(QStringLiteral("ОК"), this);
  bOk_->setObjectName(QStringLiteral("BOk"));
  bOk_->setDefault(true);
  bApply_ = new QPushButton(QStringLiteral("Применить"), this);
  bApply_->setObjectName(QStringLiteral("BApply"));
  bCancel_ = new QPushButton(QStringLiteral("Отмена"), this);
  bCancel_->setObjectName(QStringLiteral("BCancel"));
  for (QPushButton *button : {bOk_, bApply_, bCancel_}) buttons->addWidget(button);
  buttons->addStretch();
  outer->addLayout(buttons);
  connect(bOk_, &QPushButton::clicked, this, [this] {
    GuardBoundary("TFormOvantParams.BOk", [this] {
      // The window closes only when everything was saved. After a failure it stays open, with the
      // unsaved values still in the controls.
      if (ApplyOptions()) close();
    }, this);
  });
  connect(bApply_, &QPushButton::clicked, this, [this] {
    GuardBoundary("TFormOvantParams.BApply", [this] { ApplyOptions(); }, this);
  });
  connect(bCancel_, &QPushButton::clicked, this, &QDialog::close);
  bApply_->setEnabled(false);

  events_ = new TOvantEvents(this);
  events_->OnEvent = [this](QObject *, TMessage &message) { HandleEvent(message); };
  InstallEffects();
  SetHelpContext(this, RegisterHelpTopic(QStringLiteral("::/011_Ovant_option.htm")));
  resize(sizeHint().expandedTo(QSize(564, 395)));
}

TFormOvantParams::~TFormOvantParams() {
  // The event object is a child of the window and is destroyed only after this body has run.
  // Without its handler, no event can reach members that are already gone.
  events_->OnEvent = {};
  // Effects are registered outside the window and outlive it, and one of them captures this. Each
  // key recorded by InstallEffects therefore gets an empty effect back.
  for (const auto &[section, key] : effects_) SetSettingsEffect(section, key, {});
  if (micTest_) GuardBoundary("TFormOvantParams.StopMicTest", [this] { micTest_->Stop(); });
  delete micTest_;  // before the button and the bar it drives
  micTest_ = nullptr;
  updateUrl_.clear();
  // The options go before the pages they point at.
  profile_.reset();
  global_.reset();
  // The comparison matters: when this window was closed and a new one opened before the deletion,
  // gWindow already points at the new one and must be kept.
  if (gWindow == this) gWindow = nullptr;
  ReleaseResourceImages();
}

QWidget *TFormOvantParams::AddPage(const QString &caption, int number, bool child) {
  auto *page = new QWidget(pageList_);
  // OpenPage looks pages up by this property on the widget, not by the entry's Number, so both are
  // set from the same argument.
  page->setProperty(kTagProperty, number);
  pageList_->addWidget(page);
  auto entry = std::make_unique<TPageEntry>();
  entry->Caption = caption;
  entry->Number = number;
  entry->Page = page;
  entry->Child = child;
  entries_.push_back(std::move(entry));
  return page;
}

void TFormOvantParams::BuildPages() {
  // The order of the calls is the order in the tree, and it also decides the nesting. Colours must
  // follow General, USB must follow Voice and Proxy must follow Servers, because a child page
  // joins the last top-level page before it. Moving BuildColoursPage after BuildStatusPage would
  // put the colours under the status page.
  if (!demo_) {
    BuildContactsPage();
    BuildMessagesPage();
    BuildForumPage();
    BuildGeneralPage();
    BuildColoursPage();
    BuildStatusPage();
    BuildVoicePage();
    BuildUsbPage();
    BuildSoundPage();
  }
  BuildServersPage();
  BuildProxyPage();
  if (!demo_) {
    BuildStartPage();
    BuildUpdatesPage();
  }
}

void TFormOvantParams::BuildPageTree() {
  treeMenu_->clear();
  // Remembers the last top-level item. A child that comes first, with no parent yet, becomes
  // top-level itself.
  QTreeWidgetItem *parent = nullptr;
  for (const auto &entry : entries_) {
    auto *item = new QTreeWidgetItem({entry->Caption});
    // The page is stored as a void pointer made from QWidget*, and both readers cast it back to
    // exactly that type. Storing another pointer type here would break them.
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void *>(entry->Page)));
    if (entry->Child && parent != nullptr) {
      parent->addChild(item);
    } else {
      treeMenu_->addTopLevelItem(item);
      parent = item;
    }
  }
  treeMenu_->expandAll();
  // Connected before the first item is selected below, so that this selection already brings its
  // page to the front.
  connect(treeMenu_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
    if (item != nullptr) pageList_->setCurrentWidget(static_cast<QWidget *>(item->data(0, Qt::UserRole).value<void *>()));
  });
  if (treeMenu_->topLevelItemCount() > 0) treeMenu_->setCurrentItem(treeMenu_->topLevelItem(0));
}

QWidget *TFormOvantParams::PageOf(const QString &caption) const {
  // The match is on the caption text, so a caption changed in AddPage has to be changed in the
  // callers as well; UpdateProxyControls would otherwise find no page and do nothing.
  for (const auto &entry : entries_)
    if (entry->Caption == caption) return entry->Page;
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// The pages

QWidget *TFormOvantParams::BuildContactsPage() {
  QWidget *page = AddPage(QStringLiteral("Контакты"), kOptionsPageContacts, false);
  TOptionContainer &p = *profile_;
  auto *outer = PageLayout(page);
  QVBoxLayout *l = nullptr;
  Group(page, outer, QStringLiteral("%1 Контакты").arg(kProduct), l)->setObjectName(QStringLiteral("GroupBoxFormContacts"));
  BindCheck(p, l, O, "ChDontShowFormAtStart", QStringLiteral("Скрывать окно %1 Контакты при запуске").arg(kProduct));
  BindCheck(p, l, O, "ContactFormOnTop", QStringLiteral("Поверх всех окон"));
  BindCheck(p, l, O, "ChShowWarningDelContact", QStringLiteral("Выводить предупреждение перед удалением"));
  BindCheck(p, l, O, "chAllowSortContactsByStatus", QStringLiteral("Сортировать контакты по статусу (в сети)"));
  BindCheck(p, l, O, "chShowCountInGroups", QStringLiteral("Отображать количество контактов в группе"));
  BindCheck(p, l, O, "ContactMinimizeBtn", QStringLiteral("Добавить кнопку минимизации формы"));
  QCheckBox *transparent = BindCheck(p, l, O, "ChContactFormTransparent", QStringLiteral("Прозрачная форма контактов"));
  std::vector<QWidget *> transparency;
  for (const auto &[key, caption, labelName] :
       {std::tuple{"speActiveFormTransparency", "Видимость активной формы:", "lblActiveTranspValue"},
        std::tuple{"speNonActiveFormTransparency", "Видимость неактивной формы:", "lblNonActiveTranspValue"}}) {
    // Both sliders are built alike from a key, a caption and the name of the percent label. The
    // key has to exist in the settings table, which also supplies the slider's object name.
    const TSettingsKey *entry = FindSettingsKey(O, QLatin1String(key));
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(QString::fromUtf8(caption), page);
    auto *slider = new QSlider(Qt::Horizontal, page);
    slider->setObjectName(entry->Control);
    // The range starts at 1, so neither form can be set to zero visibility from here.
    slider->setRange(1, 100);
    auto *percent = new QLabel(page);
    percent->setObjectName(QLatin1String(labelName));
    // Room for the widest text is reserved, so the slider does not change its length while the
    // label goes from "9 %" to "100 %".
    percent->setMinimumWidth(percent->fontMetrics().horizontalAdvance(QStringLiteral("100 %")));
    // The label follows the position when it is loaded, moved and saved alike.
    connect(slider, &QSlider::valueChanged, percent, [percent](int value) { percent->setText(QStringLiteral("%1 %").arg(value)); });
    row->addSpacing(16);
    row->addWidget(label);
    row->addWidget(slider, 1);
    row->addWidget(percent);
    l->addLayout(row);
    BindSettingsKey(p, O, entry->Key, slider);
    // valueChanged fires only on a real change. If the binding left the slider where it started,
    // no signal came and the label would still be blank.
    percent->setText(QStringLiteral("%1 %").arg(slider->value()));
    transparency.insert(transparency.end(), {label, slider, percent});
  }
  // The lambda keeps its own copy of the widget list, because it runs long after this method has
  // returned. Labels, sliders and percent texts are switched together.
  const auto follow = [transparent, transparency] {
    for (QWidget *w : transparency) w->setEnabled(transparent->isChecked());
  };
  connect(transparent, &QCheckBox::toggled, page, follow);
  // Sets the starting state by hand, since toggled is not emitted until the check mark changes.
  follow();
  BindCheck(p, l, O, "chAutoRestoreCntForm", QStringLiteral("Восстанавливать форму когда мышь у края экрана"));
  BindCombo(p, l, O, "ChContactUserName", QStringLiteral("Отображение пользователя в списке контактов"));
  outer->addStretch();
  return page;
}

QWidget *TFormOvantParams::BuildMessagesPage() {
  QWidget *page = AddPage(QStringLiteral("Сообщения"), kOptionsPageMessages, false);
  TOptionContainer &p = *profile_;
  auto *outer = PageLayout(page);
  QVBoxLayout *l = nullptr;
  Group(page, outer, QStringLiteral("%1 Сообщения").arg(kProduct), l)->setObjectName(QStringLiteral("GroupBoxFormMsg"));
  BindCheck(p, l, O, "ChShowWarningDelMsg", QStringLiteral("Выводить предупреждение перед удалением из истории"));
  BindCheck(p, l, O, "EnsureNewMsgFormExsist", QStringLiteral("Создавать окно переписки при поступлении нового сообщения"));
  BindCheck(p, l, O, "ChTabInMemoMsg", QStringLiteral("Разрешить Tab в окне ввода сообщения"));
  BindCombo(p, l, O, "ChMessageHotkey", QStringLiteral("Отправка сообщения по нажатию"));
  BindCheck(p, l, O, "ChMsgFormAsLineStatus", QStringLiteral("Отображать статус пользователя в заголовке формы переписки"));
  BindCheck(p, l, O, "ChMsgShowSmiles", QStringLiteral("Отображать \"смайлы\" в виде картинок"));
  QVBoxLayout *radios = nullptr;
  QGroupBox *style = Group(page, l, QStringLiteral("История сообщений в окне переписки"), radios);
  style->setObjectName(QStringLiteral("GroupBoxViewStyle"));
  int tag = 0;
  for (const char *caption : {"Показывать всегда", "Показывать, если обмен сообщениями с контактом был сегодня", "Не показывать"}) {
    auto *radio = new QRadioButton(QString::fromUtf8(caption), style);
    // Buttons are numbered 0, 1 and 2 in the order of the captions. Inserting a caption between
    // them would renumber those after it, so new ones belong at the end.
    radio->setProperty(kTagProperty, tag++);
    radios->addWidget(radio);
  }
  // The option is given the group box instead of a single button, and is created once the three
  // radio buttons are inside.
  p.Add<TRadioOption>(*FindSettingsKey(O, QStringLiteral("msgformHistoryViewCountStyle")), style);
  BindCheck(p, l, O, "chBoldMsgHeader", QStringLiteral("Отображать время и имя жирным шрифтом"));
  BindCheck(p, l, O, "chOtherLineMsgHeader", QStringLiteral("Отображать время и имя в отдельной строке"));
  outer->addStretch();
  return page;
}

QWidget *TFormOvantParams::BuildForumPage() {
  QWidget *page = AddPage(QStringLiteral("Форум"), kOptionsPageForum, false);
  TOptionContainer &p = *profile_;
  auto *outer = PageLayout(page);
  QVBoxLayout *l = nullptr;
  Group(page, outer, QStringLiteral("%1 Форум").arg(kProduct), l)->setObjectName(QStringLiteral("GroupBoxFormBoard"));
  BindCheck(p, l, O, "ChShowWarningDelNotice", QStringLiteral("Выводить предупреждение перед удалением"));
  auto *row = new QHBoxLayout;
  // The row joins the group's layout before anything is bound into it, because a layout without a
  // parent has no parent widget to offer to new controls.
  l->addLayout(row);
  BindCheck(p, row, O, "AutoDeleteOldNotice", QStringLiteral("Автоматически удалять объявления старше"));
  BindCombo(p, row, O, "AutoDeleteOldNoticeTime", QString());
  BindCheck(p, l, O, "chAllowUnreadNotices", QStringLiteral("Информировать о новых объявлениях"));
  BindCheck(p, l, O, "ChLetUnderMouseFocus", QStringLiteral("\"Подсвечивать\" объявление при совмещении с ним курсора"));
  outer->addStretch();
  return page;
}

QWidget *TFormOvantParams::BuildGeneralPage() {
  QWidget *page = AddPage(QStringLiteral("Общие"), kOptionsPageGeneral, false);
  TOptionContainer &p = *profile_;
  auto *l = PageLayout(page);
  BindCheck(p, l, O, "ShowStstusBar", QStringLiteral("Отображать строку статуса"));
  BindCheck(p, l, O, "ChMenuByOneClick", QStringLiteral("Меню по клику левой кнопкой \"мыши\" на иконке приложения"));
  BindCheck(p, l, O, "DefaultSortDirectionIsDescended", QStringLiteral("Показывать последние сообщения сверху"));
  BindCheck(p, l, O, "ShowElipsisInView", QStringLiteral("Показывать многоточие при обрыве строки"));
  BindCheck(p, l, O, "RunAllAttOnAtStart", QStringLiteral("Открыть \"Не забыть\" при старте"));
  l->addStretch();
  return page;
}

QWidget *TFormOvantParams::BuildColoursPage() {
  // Shares its number with the General page. OpenPage takes the first match in tree order, so that
  // number opens General and this page is reached through the tree.
  QWidget *page = AddPage(QStringLiteral("Цвета"), kOptionsPageGeneral, true);
  // Colours are bound to the global container, so they are saved in the program-wide file even
  // though the page is built only when a user profile exists.
  TOptionContainer &g = *global_;
  auto *outer = PageLayout(page);
  QVBoxLayout *rows = nullptr, *ages = nullptr;
  Group(page, outer, QStringLiteral("Фоновые цвета таблицы"), rows);
  TBrdPanel *even = BindColour(g, rows, kColors, "COLOR_EVEN_LINE", QStringLiteral("Четные"));
  TBrdPanel *odd = BindColour(g, rows, kColors, "COLOR_ODD_LINE", QStringLiteral("Нечетные"));
  Group(page, outer, QStringLiteral("Цветовое выделение даты получения"), ages);
  TBrdPanel *h1 = BindColour(g, ages, kColors, "COLOR_MSG_RCV_1_HOUR", QStringLiteral("до 1 часа"));
  TBrdPanel *h2 = BindColour(g, ages, kColors, "COLOR_MSG_RCV_2_HOUR", QStringLiteral("от 1 до 2 часов"));
  TBrdPanel *h4 = BindColour(g, ages, kColors, "COLOR_MSG_RCV_4_HOUR", QStringLiteral("от 2 до 4 часов"));
  TBrdPanel *h8 = BindColour(g, ages, kColors, "COLOR_MSG_RCV_8_HOUR", QStringLiteral("от 4 до 8 часов"));
  const std::vector<QWidget *> panels = {even, odd, h1, h2, h4, h8};
  for (QWidget *widget : panels) {
    // The cast back is valid because each pointer in the list came from BindColour. A widget of
    // another kind must not be added to this list.
    auto *panel = static_cast<TBrdPanel *>(widget);
    OnPanelClick(panel, [this, panel, h1, h2, h4, h8] {
      // Here only the oldest age offers the gradient.
      if (ChooseColourFor(panel) && panel == h8) OfferGradient(this, h1, h2, h4, h8);
    });
  }
  auto *defaults = new QPushButton(QStringLiteral("Установить цвета по умолчанию"), page);
  defaults->setObjectName(QStringLiteral("bSetDefColors"));
  // The panel list is copied into the lambda, which runs after the method has ended. The reset is
  // limited to these six colours and leaves other global options alone.
  connect(defaults, &QPushButton::clicked, this, [this, panels] { global_->ResetCheckBoxes(panels); });
  outer->addWidget(defaults, 0, Qt::AlignRight);
  outer->addStretch();
  return page;
}

QWidget *TFormOvantParams::BuildStatusPage() {
  QWidget *page = AddPage(QStringLiteral("Статус"), kOptionsPageGeneral, false);
  TOptionContainer &p = *profile_;
  auto *l = PageLayout(page);
  const auto row = [&](const char *checkKey, const QString &caption, const char *spinKey, int min, int max,
                       int step, const QString &unit) {
    // Each row gets a widget of its own, which gives its layout a parent at once; BindSpin needs
    // one for the controls it creates.
    auto *line = new QWidget(page);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    QCheckBox *box = BindCheck(p, layout, O, checkKey, caption);
    BindSpin(p, layout, spinKey, min, max, step, unit);
    l->addWidget(line);
    return box;
  };
  // The two idle ranges meet at 15 minutes: away can be set from 1 to 15 and the longer absence
  // from 15 to 120.
  QCheckBox *away = row("ChAutoAwayOnTime", QStringLiteral("При бездействии в течение"), "speAutoAwayOnTimeInterval",
                        1, 15, 1, QStringLiteral("мин."));
  BindCheck(p, l, O, "ChAutoAwayOnWLock", QStringLiteral("При блокировке Windows"));
  QCheckBox *na = row("ChAutoNAOnTime", QStringLiteral("\"Отошел надолго\" при бездействии в течение"),
                      "speAutoNAOnTimeInterval", 15, 120, 1, QStringLiteral("мин."));
  // Seconds here, not minutes: the arrows go from 10 to 15 to 20, while typing can give any value
  // from 10 to 10000.
  row("ChAllowReconnect", QStringLiteral("Восстанавливать соединение каждые"), "speReconnectTimeOut", 10, 10000, 5,
      QStringLiteral("сек."));
  BindCheck(p, l, O, "ChDontGoOnlineAtStart", QStringLiteral("Не выходить в сеть при запуске"));
  // Idle time that cannot be measured cannot make anyone away.
  TControlAutoAway *control = GetControlAutoAway();
  const bool idle = control != nullptr && control->CanMeasureIdle();
  away->setEnabled(idle);
  na->setEnabled(idle);
  l->addStretch();
  return page;
}

QWidget *TFormOvantParams::BuildVoicePage() {
  QWidget *page = AddPage(QStringLiteral("Голосовая связь"), kOptionsPageVoice, false);
  TOptionContainer &p = *profile_;
  auto *l = PageLayout(page);
  BindCheck(p, l, O, "ChAllowVoiceConnect", QStringLiteral("Разрешить голосовую связь"));
  BindCheck(p, l, O, "ChAutoDenyCallsUnknUsers", QStringLiteral("Автоматически отклонять звонки от пользователей вне контактов"));
  BindCheck(p, l, O, "ChAutoDenyCallsInDND", QStringLiteral("Автоматически отклонять звонки в статусе \"Не беспокоить\""));
  QVBoxLayout *devices = nullptr;
  Group(page, l, QStringLiteral("Звуковые устройства"), devices);
  TFSAltComboBox *combos[3] = {};
  // The last number picks what the button does: 0 plays the ringing file, 1 the busy file and 2
  // tests the microphone. The row order matters too, because the microphone test below takes its
  // combos by position, input at 0 and voice at 2.
  const std::tuple<const char *, const char *, TDeviceRole, const char *, int> rows[] = {
      {"InputSoundDevice", "Вход - Микрофон, Гарнитура", TDeviceRole::drInput, "btnTestMicro", 2},
      {"NotificationSoundDevice", "Поступающие звонки", TDeviceRole::drRinging, "btnIncCall", 0},
      {"VoiceOutSoundDevice", "Голос", TDeviceRole::drVoice, "btnInVoice", 1}};
  QPushButton *testMicro = nullptr;
  int i = 0;
  for (const auto &[key, caption, role, buttonName, tag] : rows) {
    const TSettingsKey *entry = FindSettingsKey(O, QLatin1String(key));
    devices->addWidget(new QLabel(QString::fromUtf8(caption), page));
    auto *line = new QHBoxLayout;
    auto *combo = new TFSAltComboBox(page);
    combo->setObjectName(entry->Control);
    combo->setProperty(kTagProperty, 1);
    // The property marks the combo as a device list. showEvent uses it to refill the list and
    // OptionsChanged to mark a missing device; a combo without it is passed over by both.
    combo->setProperty("ovantDeviceRole", static_cast<int>(role));
    FillDeviceList(combo, role);
    line->addWidget(combo, 1);
    auto *button = new QPushButton(tag == 2 ? QStringLiteral("Тестировать") : QStringLiteral("Проверить"), page);
    button->setObjectName(QLatin1String(buttonName));
    SetGlyph(button, QStringLiteral("BTN_VOLUME"), tag == 2 ? 0 : 1);
    line->addWidget(button);
    devices->addLayout(line);
    p.Add<TVoiceOption>(*entry, combo, role);
    combos[i++] = combo;
    // The microphone button plays no file. It is only remembered here, and gets its click handler
    // after the loop, when the test object exists.
    if (tag == 2) {
      testMicro = button;
      continue;
    }
    // Folder and relative path are joined without a separator, so the folder text has to end in
    // one.
    const QString file = GetProgramFolder() + (tag == 0 ? QStringLiteral("Sounds/ringin.wav") : QStringLiteral("Sounds/busy.wav"));
    connect(button, &QPushButton::clicked, this, [this, file, combo] {
      GuardBoundary("TFormOvantParams.btnIncCallClick", [&] {
        if (!QFileInfo::exists(file)) {
          ShowOptionError(this, QStringLiteral("Файл %1 отсутствует! Тестирование невозможно.").arg(file));
          return;
        }
        // The sound goes to the device now chosen in the combo, so a choice can be heard before it
        // is applied. Without a phone controller the click does nothing.
        if (TSipPhoneCtrl *phone = SipPhoneCtrl()) phone->Sounds().PlaySound(file, combo->currentText());
      }, this);
    });
  }
  auto *level = new QProgressBar(page);
  level->setObjectName(QStringLiteral("pbMicro"));
  level->setTextVisible(false);
  devices->addWidget(level);
  // Created after the loop because it needs both the input and the voice combo. The destructor
  // deletes it explicitly, ahead of the widgets it was given.
  micTest_ = new TMicTest(testMicro, level, combos[0], combos[2], this);
  micTest_->OnError = [this](const QString &text) { ShowOptionError(this, text); };
  connect(testMicro, &QPushButton::clicked, this, [this] {
    GuardBoundary("TFormOvantParams.btnTestMicro", [this] {
      // One button both starts and stops the test, depending on whether it is running at the
      // moment of the click.
      if (micTest_->Running()) micTest_->Stop(); else micTest_->Start();
    });
  });
  BindCheck(p, l, O, "ChAutoUnMuteOut", QStringLiteral("Автоматически включать звук на период звонка"));
  l->addStretch();
  return page;
}

QWidget *TFormOvantParams::BuildUsbPage() {
  QWidget *page = AddPage(QStringLiteral("USB Гарнитура"), kOptionsPageUsb, true);
  TOptionContainer &p = *profile_;
  auto *l = PageLayout(page);
  BindCheck(p, l, O, "chApplyUsbPhone", QStringLiteral("Подключать USB-телефон (skypemate)"));
  QVBoxLayout *inner = nullptr;
  QGroupBox *group = Group(page, l, QStringLiteral("Устройство не подключено"), inner);
  group->setObjectName(QStringLiteral("gbUSBPhone"));
  // Builds one captioned combo row. The combo comes back through the last parameter and the
  // enclosing panel as the result, since the option below needs both.
  const auto panel = [&](const char *name, const QString &caption, const char *comboName, const QStringList &items,
                         QComboBox *&combo) {
    auto *w = new QWidget(group);
    w->setObjectName(QLatin1String(name));
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(caption, w));
    combo = new QComboBox(w);
    combo->setObjectName(QLatin1String(comboName));
    combo->addItems(items);
    row->addWidget(combo, 1);
    inner->addWidget(w);
    return w;
  };
  QStringList melodies;
  // Gives ten entries, numbered from 1 to 10, at list positions 0 to 9.
  for (int m = 1; m <= 10; ++m) melodies << QStringLiteral("Мелодия%1").arg(m);
  QComboBox *mode = nullptr, *melody = nullptr;
  QWidget *modePanel = panel("pDefaultUsb", QStringLiteral("Режим работы"), "cbDefaultUsb",
                             {QStringLiteral("ГТС по умолчанию"), QStringLiteral("USB по умолчанию"), QStringLiteral("Только USB")}, mode);
  QWidget *melodyPanel = panel("pUSBMelody", QStringLiteral("Мелодия звонка"), "cbUSBMelody", melodies, melody);
  // The pointer is kept so that HandleEvent can refresh the option when the device changes. It
  // stays null in demo mode, where this page is not built.
  usb_ = p.Add<TUSBSettingsOption>(group, modePanel, mode, melodyPanel, melody);
  l->addStretch();
  return page;
}

QWidget *TFormOvantParams::BuildSoundPage() {
  QWidget *page = AddPage(QStringLiteral("Звуковое оповещение"), kOptionsPageGeneral, false);
  TOptionContainer &p = *profile_;
  auto *l = PageLayout(page);
  const auto row = [&](const char *checkKey, const QString &caption, const char *pathKey, const char *openName,
                       const char *playName) {
    BindCheck(p, l, O, checkKey, caption);
    const TSettingsKey *entry = FindSettingsKey(O, QLatin1String(pathKey));
    auto *line = new QHBoxLayout;
    auto *path = new QLabel(page);
    path->setObjectName(entry->Control);
    path->setFrameShape(QFrame::StyledPanel);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path->setMinimumWidth(200);
    auto *open = new QToolButton(page);
    open->setObjectName(QLatin1String(openName));
    open->setToolTip(QStringLiteral("Открыть файл"));
    SetGlyph(open, QStringLiteral("ACT_SOUND_FILE"), 0);
    auto *play = new QToolButton(page);
    play->setObjectName(QLatin1String(playName));
    play->setToolTip(QStringLiteral("Проиграть выбранный файл"));
    SetGlyph(play, QStringLiteral("ACT_SOUND_FILE"), 1);
    line->addSpacing(16);
    line->addWidget(path, 1);
    line->addWidget(open);
    line->addWidget(play);
    l->addLayout(line);
    // The option is kept for the click handler below. A QLabel has no signal for changed text, so
    // the handler has to report the new path to the option itself.
    TOption *option = BindSettingsKey(p, O, entry->Key, path);
    connect(open, &QToolButton::clicked, this, [this, path, option] {
      GuardBoundary("TFormOvantParams.bOpenVoiceClick", [&] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Открыть файл"), path->text(),
                                                          QStringLiteral("WAV (*.wav);;MIDI (*.mid)"));
        // A cancelled file dialog returns an empty name; the old path then stays and the option is
        // not marked as changed.
        if (file.isEmpty()) return;
        path->setText(file);
        option->ControlChanged(path);
      }, this);
    });
    connect(play, &QToolButton::clicked, this, [path] {
      GuardBoundary("TFormOvantParams.bPlayVoiceClick", [&] {
        // A path that is empty or leads nowhere is passed over silently, unlike on the voice page,
        // where a missing file is reported.
        if (!QFileInfo::exists(path->text())) return;
        if (TSipPhoneCtrl *phone = SipPhoneCtrl()) {
          // Sounds still open are closed first, so a second click starts the file afresh. Playback
          // uses the default device and not the one chosen on the voice page.
          phone->Sounds().CloseAll();
          phone->Sounds().PlaySound(path->text(), kDefaultDeviceName);
        }
      });
    });
  };
  row("PlaySoundOnRcvMsg", QStringLiteral("При поступлении нового сообщения"), "SoundMsgRcvFileName", "bOpenMsg", "bPlayMsg");
  row("PlaySoundOnRcvMsgVoice", QStringLiteral("В режиме разговора"), "SoundMsgVoiceRcvFileName", "bOpenVoice", "bPlayVoice");
  l->addStretch();
  return page;
}

QWidget *TFormOvantParams::BuildServersPage() {
  QWidget *page = AddPage(QStringLiteral("Серверы"), kOptionsPageServers, false);
  TOptionContainer &g = *global_;
  auto *l = PageLayout(page);
  // Bound to the global container, like the server list, because this page also exists in demo
  // mode where there is no profile.
  QCheckBox *automatic = BindCheck(g, l, kOvantSettingsSection, "AutoSetOvantServers",
                                   QStringLiteral("Настраивать серверы автоматически"));
  QVBoxLayout *inner = nullptr;
  QGroupBox *group = Group(page, l, QStringLiteral("Серверы %1").arg(kProduct), inner);
  group->setObjectName(QStringLiteral("GroupBoxOvant"));
  auto *tools = new QHBoxLayout;
  const auto tool = [&](const char *name, const QString &caption) {
    auto *button = new QToolButton(group);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setAutoRaise(true);
    tools->addWidget(button);
    return button;
  };
  QToolButton *add = tool("tbOvantAdd", QStringLiteral("Добавить"));
  QToolButton *edit = tool("tbOvantEdit", QStringLiteral("Редактировать"));
  QToolButton *remove = tool("tbOvantDel", QStringLiteral("Удалить"));
  tools->addStretch();
  inner->addLayout(tools);
  QTreeWidget *list = CreateServerListView(group);
  inner->addWidget(list);
  servers_ = g.Add<TServersOptions>(list, add, edit, remove);
  // The list takes the page's height; without it the switch stays at the top.
  l->setStretchFactor(group, 1);
  l->addStretch(0);
  // With automatic setup on, the whole group disappears, toolbar included. The call below covers
  // the state at creation, for which no toggled signal comes.
  const auto follow = [automatic, group] { group->setVisible(!automatic->isChecked()); };
  connect(automatic, &QCheckBox::toggled, page, follow);
  follow();
  return page;
}

QWidget *TFormOvantParams::BuildProxyPage() {
  QWidget *page = AddPage(QStringLiteral("Прокси"), kOptionsPageProxy, true);
  TOptionContainer &g = *global_;
  auto *l = PageLayout(page);
  BindCheck(g, l, kConnecting, "ConnectingUseProxy", QStringLiteral("Использовать прокси сервер"));
  BindCombo(g, l, kConnecting, "ConnectionType", QStringLiteral("Тип proxy сервера"));
  // Adds a captioned line bound to a key of the connection section. The label is made the line's
  // buddy, which is how UpdateProxyControls later finds the label to grey out with it.
  const auto edit = [&](const char *key, const QString &caption, bool masked) {
    const TSettingsKey *entry = FindSettingsKey(kConnecting, QLatin1String(key));
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(caption, page);
    label->setMinimumWidth(90);
    auto *line = new QLineEdit(page);
    line->setObjectName(entry->Control);
    if (masked) line->setEchoMode(QLineEdit::Password);
    label->setBuddy(line);
    row->addWidget(label);
    row->addWidget(line, 1);
    l->addLayout(row);
    BindSettingsKey(g, kConnecting, entry->Key, line);
    return line;
  };
  edit("ProxyAdres", QStringLiteral("Адрес"), false);
  QLineEdit *port = edit("ProxyPort", QStringLiteral("Порт"), false);
  // The validator limits what can be typed to a port number from 0 to 65535. It is owned by the
  // line edit and goes with it.
  port->setValidator(new QIntValidator(0, 65535, port));
  BindCheck(g, l, kConnecting, "ProxyAuth", QStringLiteral("Авторизация"));
  edit("ProxyLogin", QStringLiteral("Пользователь"), false);
  edit("ProxyPasswd", QStringLiteral("Пароль"), true);
  l->addStretch();
  // These are object names, not settings keys. They must match the control names of
  // ConnectingUseProxy and ProxyAuth in the settings table, or the search finds no check box to
  // connect.
  for (const char *name : {"chConnectionUseProxy", "cbConnectionProxyAuthorization"}) {
    auto *box = page->findChild<QCheckBox *>(QLatin1String(name));
    connect(box, &QCheckBox::toggled, this, [this] { UpdateProxyControls(); });
  }
  return page;
}

void TFormOvantParams::UpdateProxyControls() {
  QWidget *page = PageOf(QStringLiteral("Прокси"));
  if (page == nullptr) return;
  const bool use = page->findChild<QCheckBox *>(QStringLiteral("chConnectionUseProxy"))->isChecked();
  auto *auth = page->findChild<QCheckBox *>(QStringLiteral("cbConnectionProxyAuthorization"));
  // The captions have no object names, so the label is found through its buddy. A control without
  // such a label gives null and is then switched alone.
  const auto buddyOf = [page](QWidget *w) -> QWidget * {
    for (QLabel *label : page->findChildren<QLabel *>())
      if (label->buddy() == w) return label;
    return nullptr;
  };
  const auto set = [&](const char *name, bool on) {
    QWidget *w = page->findChild<QWidget *>(QLatin1String(name));
    w->setEnabled(on);
    if (QWidget *label = buddyOf(w)) label->setEnabled(on);
  };
  for (const char *name : {"cbConnectionProxyType", "eConnectionProxyAddress", "eConnectionProxyPort"}) set(name, use);
  auth->setEnabled(use);
  // Login and password need both marks. With the proxy on and authorization off, the address can
  // be edited but the credentials cannot; with the proxy off, a checked authorization box counts
  // for nothing.
  const bool credentials = use && auth->isChecked();
  set("eConnectionProxyUser", credentials);
  set("eConnectionProxyPassword", credentials);
}

QWidget *TFormOvantParams::BuildStartPage() {
  QWidget *page = AddPage(QStringLiteral("Параметры запуска"), kOptionsPageGeneral, false);
  auto *l = PageLayout(page);
  // The autostart switch goes to the program-wide file, whereas the password option below belongs
  // to the user's profile. The page thus needs both containers.
  BindCheck(*global_, l, kMainSection, "AllowRunAtSturtup", QStringLiteral("Разрешить автозапуск при старте Windows"));
  auto *box = new QCheckBox(QStringLiteral("Сохранить пароль"), page);
  box->setObjectName(QStringLiteral("CheckBoxSavePWD"));
  auto *row = new QHBoxLayout;
  auto *label = new QLabel(QStringLiteral("Пароль"), page);
  auto *edit = new QLineEdit(page);
  edit->setObjectName(QStringLiteral("PWDEdit"));
  edit->setEchoMode(QLineEdit::Password);
  row->addSpacing(16);
  row->addWidget(label);
  row->addWidget(edit, 1);
  l->addWidget(box);
  l->addLayout(row);
  TOvantForm *form = GetOvantForm();
  // The main form may not exist, in which case the option gets a null registry container. The
  // pointer is kept so that OptionsChanged can recognise this option and ask for the password.
  savePwd_ = profile_->Add<TSavePWDOption>(box, edit, form != nullptr ? form->RegContainer() : nullptr);
  l->addStretch();
  return page;
}

QWidget *TFormOvantParams::BuildUpdatesPage() {
  QWidget *page = AddPage(QStringLiteral("Обновления"), kOptionsPageUpdates, false);
  auto *l = PageLayout(page);
  lblCurVersion_ = new QLabel(QStringLiteral("Текущая версия приложения: %1").arg(ProgramVersion()), page);
  lblCurVersion_->setObjectName(QStringLiteral("lblCurVersion"));
  lblNewVersionInfo_ = new QLabel(page);
  lblNewVersionInfo_->setObjectName(QStringLiteral("lblNewVersionInfo"));
  btnUpdateVersion_ = new QPushButton(page);
  btnUpdateVersion_->setObjectName(QStringLiteral("btnUpdateVersion"));
  l->addWidget(lblCurVersion_);
  l->addWidget(lblNewVersionInfo_);
  l->addWidget(btnUpdateVersion_, 0, Qt::AlignLeft);
  l->addStretch();
  connect(btnUpdateVersion_, &QPushButton::clicked, this, [this] {
    GuardBoundary("TFormOvantParams.btnUpdateVersionClick", [this] {
      // The button has two jobs, told apart by its tag: 0 checks for a new version and 1 starts
      // the installation. RefreshUpdatePage sets tag and caption together, so they have to be
      // changed together.
      if (btnUpdateVersion_->property(kTagProperty).toInt() == 0) {
        RefreshUpdatePage();
      } else if (OnDownloadAndInstall) {
        OnDownloadAndInstall(this, updateUrl_);
      }
    }, this);
  });
  return page;
}

void TFormOvantParams::RefreshUpdatePage() {
  // The labels exist only when the updates page was built. In demo mode this is still called on
  // every load and must leave without touching them.
  if (lblNewVersionInfo_ == nullptr) return;
  // Cleared before the guarded part, so that a read that fails or returns early ends in the "no
  // new version" branch and not with the address from an earlier check.
  updateUrl_.clear();
  const QString version = ProgramVersion();
  QString setting;
  // A setting that cannot be read counts as no new version.
  GuardBoundary("TFormOvantParams.RefreshUpdatePage", [&] {
    TOvantForm *form = GetOvantForm();
    // Leaves only the lambda. The code after the guard still runs and resets the label and the
    // button.
    if (form == nullptr || form->CatalogClient() == nullptr) return;
    setting = form->CatalogClient()->GetSettingText(QLatin1String(kSettingControlVersion));
    updateUrl_ = CheckNewVersion(setting, version);
  });
  if (!updateUrl_.isEmpty()) {
    const QString newVersion = ExtractBetweenExact(QStringLiteral("<newver>"), QStringLiteral("</newver>"), setting);
    lblNewVersionInfo_->setText(QStringLiteral("Новая версия: %1").arg(version.left(version.lastIndexOf(u'.') + 1) + newVersion));
    SetColour(lblNewVersionInfo_, "green");
    btnUpdateVersion_->setText(QStringLiteral("Обновить приложение"));
    btnUpdateVersion_->setProperty(kTagProperty, 1);
    // Without the updater in the program there is nothing the button could start.
    btnUpdateVersion_->setEnabled(bool(OnDownloadAndInstall));
  } else {
    lblNewVersionInfo_->setText(QStringLiteral("Последняя проверка обновлений: %1\nНовых версий нет.")
                                    .arg(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yy hh:mm"))));
    SetColour(lblNewVersionInfo_, "red");
    btnUpdateVersion_->setText(QStringLiteral("Проверить обновления"));
    btnUpdateVersion_->setProperty(kTagProperty, 0);
    btnUpdateVersion_->setEnabled(true);
  }
}

// ---------------------------------------------------------------------------------------
// Showing, changing, applying

void TFormOvantParams::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, for example when a minimised window is
  // restored. Loading again then would throw away edits not yet applied.
  if (event->spontaneous()) return;
  GuardBoundary("TFormOvantParams.FormShow", [this] {
    global_->LoadAll();
    RefreshUpdatePage();
    // The device lists are filled again because devices may have come or gone since the pages were
    // built. This has to precede the profile's loading, so that a stored device can be found in an
    // up-to-date list.
    for (auto *combo : findChildren<TFSAltComboBox *>()) {
      const QVariant role = combo->property("ovantDeviceRole");
      if (role.isValid()) FillDeviceList(combo, static_cast<TDeviceRole>(role.toInt()));
    }
    if (profile_) profile_->LoadAll();
    // Runs after the global values were loaded, because the enabled state follows the two proxy
    // check boxes.
    UpdateProxyControls();
    // Comes last: loading changes the controls, and any change notice on the way may have switched
    // the button on although the user edited nothing.
    bApply_->setEnabled(false);
  }, this);
}

void TFormOvantParams::closeEvent(QCloseEvent *event) {
  // The next ShowSettings makes a new window: nothing unsaved survives a close.
  if (gWindow == this) gWindow = nullptr;
  // The deletion happens later, from the event loop, so the test is stopped now and not left
  // running until the destructor.
  if (micTest_) micTest_->Stop();
  QDialog::closeEvent(event);
}

void TFormOvantParams::done(int result) {
  // Escape ends a dialog through done without a close event, so the clean-up of closeEvent is
  // repeated here. When both run, the second pass finds the pointer already cleared.
  if (gWindow == this) gWindow = nullptr;
  if (micTest_) micTest_->Stop();
  QDialog::done(result);
  // Also covers an end that came without a close event. Asking more than once is allowed, as Qt
  // deletes the object a single time.
  deleteLater();
}

void TFormOvantParams::OptionsChanged(QObject *sender) {
  // Worked out anew from both containers on each notice, so the button can go off again as well as
  // on. In demo mode only the global container is asked.
  bApply_->setEnabled(global_->IsChanged() || (profile_ && profile_->IsChanged()));
  // The sender may be null, as SaveChangedOptions sends it; the cast then yields null and only the
  // Apply button is refreshed.
  if (auto *combo = qobject_cast<TFSAltComboBox *>(sender)) {
    const QVariant role = combo->property("ovantDeviceRole");
    if (role.isValid()) MarkMissingDevice(combo, static_cast<TDeviceRole>(role.toInt()));
  }
  // Asks for the password only when the changed control belongs to the password option itself. The
  // pointer is null in demo mode, so it is tested first.
  if (savePwd_ != nullptr && sender == savePwd_->Control() && savePwd_->NeedsPassword()) {
    ShowOptionError(this, QStringLiteral("Для изменения параметра необходимо ввести пароль"));
    savePwd_->Edit()->setFocus();
  }
}

namespace {

// Every changed option is tried, and every failure is kept, so that the user learns each
// value that was not saved, not only the last one.
void SaveChangedOptions(TOptionContainer &options, QStringList &errors) {
  {
    // The file object lives only in the inner block. It is gone before the change notice below
    // goes out, so handlers never run while it is still open here.
    TIniFile ini(options.FileName());
    for (int i = 0; i < options.Count(); ++i) {
      TOption *option = options.GetOption(i);
      QString error;
      // An unchanged option is skipped without touching the file. One that fails adds its text to
      // the list and the loop goes on; ApplyOptions later relies on such an option still reporting
      // itself as changed.
      if (option->IsChanged() && !option->SaveValue(&ini, error)) errors << error;
    }
  }
  // A null sender stands for the container as a whole and not for one control.
  options.NotifyChange(nullptr);
}

}  // namespace

bool TFormOvantParams::ApplyOptions() {
  QStringList errors;
  if (profile_) {
    TIniFileHolder hold;  // the shared per-user settings stay the same object meanwhile
    // Only what reached the file is announced: a window told to re-read a key that was
    // not written would show the old value as if it were the new one.
    std::vector<std::pair<TOption *, std::int32_t>> announced;
    // Candidates are collected before saving, because a successful save ends the changed state and
    // they could not be told apart afterwards. Options without a positive ApplyID, or with
    // ApplyFlag off, are saved but not announced.
    for (int i = 0; i < profile_->Count(); ++i) {
      TOption *option = profile_->GetOption(i);
      if (option->ApplyID > 0 && option->ApplyFlag && option->IsChanged()) announced.emplace_back(option, option->ApplyID);
    }
    SaveChangedOptions(*profile_, errors);
    // The set sends each number once, however many options share it. If options with numbers 3, 3
    // and 7 were all saved, the events are 3 and 7; if one of the two with number 3 failed, 3 is
    // still sent for the other.
    std::set<std::int32_t> numbers;
    for (const auto &[option, number] : announced)
      if (!option->IsChanged()) numbers.insert(number);
    for (std::int32_t number : numbers) SendAppEvent(evOptionsApplied, number, 0);
  }
  // The program-wide settings are saved even when the user's could not be; the main form
  // takes changed connection settings even after a failed save.
  if (global_->IsChanged()) {
    // Asked before saving, since the answer depends on changes that a successful save clears.
    const bool reload = ConnectionSettingsChanged(*global_);
    SaveChangedOptions(*global_, errors);
    if (reload && OnConnectionSettingsChanged) OnConnectionSettingsChanged();
  }
  // Failures from both containers are shown in one message, one per line, after all saving is
  // done.
  if (!errors.isEmpty()) ShowOptionError(this, errors.join(QStringLiteral("\n")));
  bApply_->setEnabled(global_->IsChanged() || (profile_ && profile_->IsChanged()));
  return errors.isEmpty();
}

void TFormOvantParams::OpenPage(int page, std::int32_t subpage) {
  // Tab 0 is the messenger's own page and the fallback. For the terminal page the subpage is
  // compared with the tab's tag; tab 0 is left out, because a widget without a tag reads as 0.
  // With no match the window opens on the messenger tab.
  int tab = 0;
  if (page == kOptionsPageTerminal) {
    for (int i = 0; i < pageControl_->count(); ++i)
      if (pageControl_->widget(i)->property(kTagProperty).toInt() == subpage && i > 0) tab = i;
  }
  if (pageControl_->count() > 1) pageControl_->setCurrentIndex(tab);
  if (tab == 0) {
    // The iterator visits parents before their children and stops at the first page with the
    // number. When none has it, as for most pages in demo mode, the current selection stays.
    for (QTreeWidgetItemIterator it(treeMenu_); *it; ++it) {
      auto *pageWidget = static_cast<QWidget *>((*it)->data(0, Qt::UserRole).value<void *>());
      if (pageWidget->property(kTagProperty).toInt() == page) {
        treeMenu_->setCurrentItem(*it);
        break;
      }
    }
  }
  // Showing a hidden window triggers the loading in showEvent. One that is already visible is only
  // raised, so its unsaved edits survive a second request.
  if (!isVisible()) show();
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void TFormOvantParams::SetSoundOptions(bool on) {
  // The sound options belong to the profile, so there is nothing to update in demo mode.
  if (!profile_) return;
  for (int i = 0; i < profile_->Count(); ++i) {
    TOption *option = profile_->GetOption(i);
    if (option->Key() == QLatin1String("PlaySoundOnRcvMsg") || option->Key() == QLatin1String("PlaySoundOnRcvMsgVoice")) {
      // The stored value is set along with the control so that the two agree. Changing the control
      // alone would look like an edit made by the user and waiting to be applied.
      option->SetStoredValue(SettingsBoolText(on));
      option->SetControlValue(SettingsBoolText(on));
    }
  }
  bApply_->setEnabled(global_->IsChanged() || profile_->IsChanged());
}

void TFormOvantParams::HandleEvent(TMessage &message) {
  // The USB option is null when its page was not built. The event is then ignored.
  if (message.Msg == evTelephonyDeviceChanged && usb_ != nullptr)
    GuardBoundary("TFormOvantParams.evTelephonyDeviceChanged", [this] { usb_->RefreshFromDevice(true); }, this);
  // A new settings catalog may announce another build.
  if (message.Msg == evSettingsCatalogChanged) RefreshSettingsUpdates();
}

void TFormOvantParams::InstallEffects() {
  // Registers an effect and records its key. The destructor clears only recorded keys, so an
  // effect set without this helper would stay registered after the window is gone.
  const auto effect = [this](const char *key, TSettingsEffect action) {
    SetSettingsEffect(O, QLatin1String(key), std::move(action));
    effects_.emplace_back(O, QLatin1String(key));
  };
  // Wraps an action on the phone controller. The controller is looked up each time the effect
  // runs, not when it is installed, so it may appear or vanish in between; without one the new
  // value is simply not passed on.
  const auto phone = [](auto &&action) {
    return [action](const TSettingsKey &, const QString &value) {
      if (TSipPhoneCtrl *ctrl = SipPhoneCtrl()) action(*ctrl, value);
    };
  };
  const auto on = [](const QString &value) { return SettingsBool(value, false); };
  effect("InputSoundDevice", phone([](TSipPhoneCtrl &c, const QString &v) { c.SetInputDevice(v); }));
  effect("NotificationSoundDevice", phone([](TSipPhoneCtrl &c, const QString &v) { c.SetNotificationDevice(v); }));
  effect("VoiceOutSoundDevice", phone([](TSipPhoneCtrl &c, const QString &v) { c.SetVoiceOutDevice(v); }));
  effect("ChAllowVoiceConnect", phone([on](TSipPhoneCtrl &c, const QString &v) { c.SetVoiceAllowed(on(v)); }));
  effect("chApplyUsbPhone", phone([on](TSipPhoneCtrl &c, const QString &v) { c.SetUsbPhoneApplied(on(v)); }));
  effect("ChAutoDenyCallsUnknUsers", phone([on](TSipPhoneCtrl &c, const QString &v) { c.SetDenyUnknown(on(v)); }));
  effect("ChAutoDenyCallsInDND", phone([on](TSipPhoneCtrl &c, const QString &v) { c.SetDenyInDnd(on(v)); }));
  effect("ChAutoUnMuteOut", phone([on](TSipPhoneCtrl &c, const QString &v) { c.SipAgent().Telephony().SetAutoUnMute(on(v)); }));
  for (const char *key : {"PlaySoundOnRcvMsg", "PlaySoundOnRcvMsgVoice"}) {
    effect(key, [](const TSettingsKey &, const QString &) {
      // The value passed in is ignored, and both keys share the action: the button's state is
      // taken from the contact window and is active while that window's sound is off.
      if (TFormContact *window = GetContactWindow()) SetHotButtonActive(5, !window->GetSoundOn());
    });
  }
  for (const char *key : {"ChMsgFormAsLineStatus", "msgformHistoryViewCountStyle", "chBoldMsgHeader",
                          "chOtherLineMsgHeader", "ChMessageHotkey", "ChTabInMemoMsg"}) {
    effect(key, [](const TSettingsKey &, const QString &) {
      // The message windows take no single value. Any of these six keys makes the manager read its
      // settings again, provided there is a manager at that time.
      if (TMsgManagerLink *manager = SettingsTargets().MsgManager) manager->LoadSettings();
    });
  }
  effect("ChContactUserName", [this](const TSettingsKey &, const QString &) {
    auto *users = dynamic_cast<TCatalogUsers *>(GetUsersCatalog());
    bool renamed = false;
    if (users != nullptr) {
      // The search stops at the first contact with a name of its own, since one is enough to ask
      // the question.
      for (int i = 0; i < users->Count() && !renamed; ++i)
        if (auto *user = dynamic_cast<TUserElement *>(users->GetItem(i))) renamed = !user->ContactName().isEmpty();
    }
    // The names are cleared only after a yes. Without renamed contacts, or without an installed
    // question handler, they stay as they are.
    if (renamed && AskOptionQuestion &&
        AskOptionQuestion(this, QStringLiteral("Некоторые контакты были переименованы. Отменить переименование?")))
      users->ClearContactNames();
    if (TFormContact *window = GetContactWindow()) {
      // The contact window is redrawn whatever the answer was, because the way users are displayed
      // has changed in any case.
      window->RefreshWindow();
      window->UpdateOwnStatus();
    }
  });
}

// ---------------------------------------------------------------------------------------

TFormOvantParams *GetOptionsWindow() { return gWindow; }

void ShowSettings(int page, std::int32_t subpage) {
  // An open window is used again, so a second request changes only the page.
  if (!gWindow) gWindow = new TFormOvantParams;
  gWindow->OpenPage(page, subpage);
}

void CloseSettings() {
  GuardBoundary("CloseSettings", [] {
    TFormOvantParams *window = gWindow;
    // The pointer is cleared before the deletion, so anything that asks for the window while it is
    // being destroyed finds none. Deleting directly, instead of closing, makes sure the window is
    // gone when this returns; with no window the delete does nothing.
    gWindow = nullptr;
    delete window;
  });
}

void SetSoundOptions(bool on) {
  // Without an open window nothing happens, as the next one loads its values from the file when it
  // is shown.
  if (gWindow) GuardBoundary("SetSoundOptions", [on] { gWindow->SetSoundOptions(on); });
}

void RefreshSettingsUpdates() {
  if (gWindow) GuardBoundary("RefreshSettingsUpdates", [] { gWindow->RefreshUpdatePage(); });
}

class TOptionsWiring::TLink : public TOptionsDialog {
 public:
  // The interface knows only pages, so a request coming this way uses the default subpage.
  void ShowOptions(int page) override { ShowSettings(page); }
};

// The link must be built first because the installation takes a reference to it. Members are
// initialised in the order of their declaration, so link_ has to stay declared ahead of install_.
TOptionsWiring::TOptionsWiring()
    : link_(std::make_unique<TLink>()),
      install_(std::make_unique<TWayUpInstall<TOptionsDialog>>(OptionsDialogUp, *link_)) {
  TFormOvantParams::OnDownloadAndInstall = [](QWidget *dialog, const QString &url) { DownloadAndInstall(dialog, url); };
}

TOptionsWiring::~TOptionsWiring() {
  // The link is withdrawn first, so no new window can be asked for through it while the old one is
  // closed. The download handler goes last, when no window is left whose button could call it.
  install_.reset();
  CloseSettings();
  TFormOvantParams::OnDownloadAndInstall = nullptr;
}
