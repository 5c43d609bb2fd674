// TFrameLibrary: the window part in which the trader renames, deletes, reorders, sorts
// and opens his saved filter sets. It shows a TLibraryFilters it does not own, follows its
// changes, and hands an opened set to the terminal window through OnApply.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class TLibFilter;
class TLibraryFilters;
class TSpeedButton;

inline constexpr char kLibraryWindowTitle[] = "Библиотека фильтров";
inline constexpr char kLibraryHelpTopic[] = "::/Save Filter.htm";
inline constexpr char kLibraryEmptyNameText[] = "Название фильтра не может быть пустым";
inline constexpr char kLibraryOverwriteText[] = "Фильтр \"%1\" уже существует. Перезаписать?";

class TFrameLibrary : public QWidget {
 public:
  explicit TFrameLibrary(QWidget *parent = nullptr);
  ~TFrameLibrary() override;

  // Not owned, and it outlives the frame; its OnChange is the frame's until the frame
  // goes or another library is set.
  void SetLibrary(TLibraryFilters *library);
  TLibraryFilters *Library() const { return library_; }
  // One row per set, the focused row kept in view.
  void Refresh();
  int FocusedIndex() const;
  void FocusIndex(int index);

  void tbOnBtnClick(QObject *sender);
  void tbHelpClick();
  void sbMoveUpClick();
  void sbMoveDownClick();
  void sbSortAlphabeticalClick();
  void TreeLibDblClick();
  // A new caption typed for the row; the rules of an empty or a taken caption.
  void TreeLibNewText(int index, const QString &text);

  // The window opens a view with the set (by default its menu item is triggered), then
  // the hosting window closes.
  std::function<void(TLibFilter *item)> OnApply;
  std::function<void()> OnClose;
  std::function<void(const QString &topic)> OnHelp;
  // Questions and messages to the trader; set to boxes by default.
  std::function<bool(const QString &question)> Ask;
  std::function<void(const QString &text)> Tell;
  // The picture of a view kind.
  std::function<QIcon(std::uint8_t viewKind)> KindIcon;

  TSpeedButton *tbChangeName, *tbDel, *tbApply, *sbMoveUp, *sbMoveDown, *sbSortAlphabetical,
      *tbHelp;
  QWidget *ToolBar1;
  QWidget *Panel1;
  QTreeWidget *TreeLib;

 private:
  void UpdateButtons();
  void Move(int by);

  TLibraryFilters *library_ = nullptr;
  bool filling_ = false;
};
