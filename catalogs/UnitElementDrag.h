// What a drag between the program's views carries: the MIME type of its element
// references and the one reading of a drag into the elements it holds, shared by every
// view that takes drops of elements.
#pragma once

#include <memory>

class QMimeData;
class QObject;
class TDragBaseObj;
class TElementRefResolver;
class TExActionList;

// Element references ("catalog:element", comma-separated) of a drag between views.
inline constexpr char kElementRefsMimeType[] = "application/x-ovant-element-refs";

// A reference text longer than this is not one of ours and is refused unread.
inline constexpr int kMaxElementRefsBytes = 64 * 1024;

// A view of this program says itself what it drags (the action list's detectors); a drag
// from elsewhere only counts through the references it carries. None when neither
// yields an element.
std::unique_ptr<TDragBaseObj> DragObjectOf(const QMimeData *data, QObject *source,
                                           TExActionList *actions,
                                           const TElementRefResolver *resolver);
