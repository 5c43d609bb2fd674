#include "terminal/widgets/UnitPriceEdit.h"

#include <QKeyEvent>
#include <QObject>

#include "controls/UnitFlatStyle.h"
#include "terminal/UnitPriceText.h"

namespace {

class TPriceKeyFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto *key = static_cast<QKeyEvent *>(event);
    auto *edit = qobject_cast<TFSEdit *>(watched);
    // Shortcuts (copy, paste, cut) and keys without a character go on as they are.
    if (!edit || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
    const QString text = key->text();
    if (text.size() != 1 || !text.at(0).isPrint()) return false;
    const QChar c = text.at(0);
    if (c.isDigit() && c.unicode() < 128) return false;
    if (c == u'.' || c == u',') {
      QString kept = edit->text();
      if (edit->hasSelectedText()) kept.remove(edit->selectionStart(), edit->selectedText().size());
      if (!kept.contains(u'.') && !kept.contains(u',')) edit->insert(QString(kPriceSeparator));
    }
    return true;
  }
};

}  // namespace

void InstallPriceKeyFilter(TFSEdit *edit) {
  edit->installEventFilter(new TPriceKeyFilter(edit));
}

bool MarkPriceField(TFSEdit *edit) {
  const bool valid = IsNonNegativeNumber(edit->text());
  edit->SetErrorBorder(valid ? kFrameNormal : kFrameError);
  return valid;
}
