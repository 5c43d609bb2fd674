// A multi-line edit that reports losing the focus after it has handled it.
#pragma once

#include <QPlainTextEdit>
#include <functional>

class TMemoKillFocus : public QPlainTextEdit {
  Q_OBJECT
 public:
  using QPlainTextEdit::QPlainTextEdit;

  std::function<void(TMemoKillFocus *)> OnKillFocus;

 protected:
  void focusOutEvent(QFocusEvent *event) override;
};
