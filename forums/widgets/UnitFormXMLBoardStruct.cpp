/*
 * Turns a board XML text into an HTML page and shows it in a browser window. The text is parsed
 * into a tree, which is walked depth first to write captions, values and nested groups. One window
 * is tracked at a time: showing another text replaces the tracked form. Its settings are stored on
 * closing and restored before the next form is shown.
 */
#include "forums/widgets/UnitFormXMLBoardStruct.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/UnitOvantManager.h"
#include "controls/UnitWTBrowser.h"
#include "core/SDK/UnitIniFile.h"
#include "core/UnitErrorGuard.h"
#include "forums/UnitXMLBoardStuct.h"

namespace {

const QString kFormName = QStringLiteral("FormXMLBoardStruct");

QPointer<TFormXMLBoardStruct> &OpenForm() {
  static QPointer<TFormXMLBoardStruct> form;
  return form;
}

// The dialect's "&" entities are undone first, so that the page shows what the writer
// meant, and then everything is escaped for the page.
QString PageText(const QString &value) {
  // A value written as "a &lt; b" becomes "a < b" and then "a &lt; b" again; escaped directly it
  // would be "a &amp;lt; b", and the reader would see the entity.
  return BoardXmlUnescape(value).toHtmlEscaped();
}

// Writes the children of list, not list itself, so the root gets no line. A node without a caption
// is skipped with all it holds, such as an element group whose tag gives none. The parser's depth
// limit bounds the recursion.
void AddBlocks(const TTagList &list, QString &page) {
  for (int i = 0; i < list.Count(); ++i) {
    const TTagProp &node = *list.GetItem(i);
    if (node.Caption.isEmpty()) continue;
    const auto *group = node.IsGroup() ? static_cast<const TTagList *>(&node) : nullptr;
    // An empty value gets no line, but a group with children does, as their heading. An author
    // group holding only a "name" has no children, yet is written, since that name became its
    // Value.
    if (!node.Value.isEmpty() || (group && group->Count() > 0))
      page += PageText(node.Caption) + QStringLiteral(": <b>") + PageText(node.Value) +
              QStringLiteral("</b><br>");
    if (group) {
      page += QStringLiteral("<div style=\"margin-left:10px\">");
      AddBlocks(*group, page);
      page += QStringLiteral("</div>");
    }
  }
}

}  // namespace

// Throws what Parse throws on a format error, so a partial page is never returned.
QString MakeXMLBoardStructPage(const QString &text) {
  TOvantBoardTagContainer tree;
  tree.Parse(text);
  QString page = QStringLiteral("<html><body>");
  AddBlocks(tree, page);
  return page + QStringLiteral("</body></html>");
}

TFormXMLBoardStruct::TFormXMLBoardStruct(QWidget *owner)
    : QWidget(owner, Qt::Window),
      browser_(new TWTBrowser(this)),
      bClose_(new QPushButton(QStringLiteral("Закрыть"), this)) {
  setObjectName(kFormName);
  setAttribute(Qt::WA_DeleteOnClose);
  resize(552, 534);
  setMinimumSize(100, 200);
  RegisterRichControl(nullptr);
  browser_->setFrameShape(QFrame::NoFrame);
  bClose_->setObjectName(QStringLiteral("bClose"));
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(bClose_);
  buttons->addStretch();
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 4);
  layout->addWidget(browser_, 1);
  layout->addLayout(buttons);
  connect(bClose_, &QPushButton::clicked, this, &QWidget::close);
}

TFormXMLBoardStruct::~TFormXMLBoardStruct() {
  UnregisterRichControl(nullptr);
}

void TFormXMLBoardStruct::Fill(const QString &caption, const QString &text) {
  setWindowTitle(caption);
  GuardBoundary("TFormXMLBoardStruct.Fill", [&] {
    // When parsing throws, html_ and the browser keep what they had; only the title has changed.
    html_ = MakeXMLBoardStructPage(text);
    browser_->LoadHtml(html_);
  });
}

void TFormXMLBoardStruct::closeEvent(QCloseEvent *event) {
  GuardBoundary("TFormXMLBoardStruct.StorePlacement", [this] {
    TIniFileHolder ini;
    ini->StoreObjectSettings(this, kFormName);
  });
  QWidget::closeEvent(event);
}

TFormXMLBoardStruct *ShowXMLBoardStruct(QWidget *owner, const QString &caption,
                                        const QString &text) {
  QPointer<TFormXMLBoardStruct> &open = OpenForm();
  if (open) {
    // Hidden at once but deleted from the event loop, so a call made from the old form's own
    // handlers does not destroy it while they run.
    open->hide();
    open->deleteLater();
  }
  auto *form = new TFormXMLBoardStruct(owner);
  open = form;
  form->Fill(caption, text);
  GuardBoundary("TFormXMLBoardStruct.RestorePlacement", [form] {
    TIniFileHolder ini;
    ini->ReStoreObjectSettings(form, kFormName);
  });
  form->show();
  return form;
}

TFormXMLBoardStruct *OpenXMLBoardStruct() {
  return OpenForm().data();
}
