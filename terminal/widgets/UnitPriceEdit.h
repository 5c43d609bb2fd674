// The key filter of the terminal's price, rate and volume fields: digits, backspace and
// one decimal separator, whichever of '.' and ',' was typed; and the red frame that marks
// a field whose text is no number of 0 or more.
#pragma once

class TFSEdit;

void InstallPriceKeyFilter(TFSEdit *edit);
// Marks or clears the field's error frame; whether its number is valid.
bool MarkPriceField(TFSEdit *edit);
