/*
 * Turns a drag into an object holding its elements, asking the source widget's detectors first and
 * parsing the carried reference text when they yield none.
 */
#include "catalogs/UnitElementDrag.h"

#include "catalogs/UnitElementList.h"
#include "core/widgets/UnitExActions.h"

#include <QMimeData>
#include <QWidget>

std::unique_ptr<TDragBaseObj> DragObjectOf(const QMimeData *data, QObject *source,
                                           TExActionList *actions,
                                           const TElementRefResolver *resolver) {
  std::unique_ptr<TDragBaseObj> object;
  // A failed detection may have left something in object; dropping it lets the references be
  // tried. The same happens when detection succeeds with no elements.
  if (auto *widget = qobject_cast<QWidget *>(source); widget && actions)
    if (!actions->Detectors().DetectTarget(source, widget, object)) object.reset();
  if (object && object->Count() > 0) return object;
  if (!data || !resolver) return nullptr;
  const QByteArray bytes = data->data(QString::fromLatin1(kElementRefsMimeType));
  if (bytes.isEmpty() || bytes.size() > kMaxElementRefsBytes) return nullptr;
  TElementList elements;
  ParseElementRefs(*resolver, QString::fromLatin1(bytes), elements);
  if (elements.Count() == 0) return nullptr;
  object = std::make_unique<TDragBaseObj>(source);
  for (int i = 0; i < elements.Count(); ++i) object->AddObject(elements.GetItem(i), true);
  return object;
}
