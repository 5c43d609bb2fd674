// Syntax colouring of code blocks: each highlighter turns code into a list of BBCode
// styles (line N defines style N, style 0 is the block's own) and the code with "[sN]"
// style switches, every "[" of the code written "[ " so that it never opens a tag.
#pragma once

#include <QString>

// True for a known language ("bbcode", "ini", "pas", "php", "xml" and their other
// names, any case): code becomes the marked text ("bbcode" gives BBCode text, an empty
// style list and the language "BBCode"). False, with nothing changed, otherwise.
bool HighlightCode(QString &language, QString &styles, QString &code);
