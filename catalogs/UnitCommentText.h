// A comment as the directory's memos give it back. Comments keep the line breaks every
// installation writes (CR LF); a text edit shows them as lines and gives them back with LF
// alone, which would make an untouched comment look changed to the other installations.
#pragma once

#include <QString>

// The memo's text with each line break as CR LF, whatever break the edit gave.
QString CommentOfMemoText(const QString &memoText);
