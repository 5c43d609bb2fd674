/*
 * Lets the base edit finish losing focus, then calls OnKillFocus.
 */
#include "controls/UnitMemoKillFocus.h"

void TMemoKillFocus::focusOutEvent(QFocusEvent *event) {
  QPlainTextEdit::focusOutEvent(event);
  if (OnKillFocus) OnKillFocus(this);
}
