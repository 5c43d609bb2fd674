// TFormSetStyleForGroup ("Стиль группы"), the modeless dialog that edits one contact
// group's font colour, background, contact background and font style with a preview of
// the group's name. One window per group id: asking again brings the same one forward.
// It remembers the group by id, so a group deleted meanwhile is left alone by OK.
#pragma once

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QPushButton;
class TBaseContactList;
class TBaseGroup;
class TBrdPanel;
class TChooseColor;
class TWTGroupBox;
class TWTSplitButton;

class TFormSetStyleForGroup : public QDialog {
 public:
  // The group's dialog, shown and in front; none for no group or list. The owner, when
  // given, owns a new dialog.
  static TFormSetStyleForGroup *ShowGroupStyle(TBaseGroup *group, TBaseContactList *list,
                                               QWidget *owner = nullptr);

  std::int32_t GroupId() const { return groupId_; }
  TBrdPanel *BpResult() const { return bpResult_; }
  TWTSplitButton *SbFontColor() const { return sbFontColor_; }
  TWTSplitButton *SbBgColor() const { return sbBgColor_; }
  TWTSplitButton *SbBgCntColor() const { return sbBgCntColor_; }
  TChooseColor *FontColor() const { return fontColor_; }
  TChooseColor *BgColor() const { return bgColor_; }
  TChooseColor *BgCntColor() const { return bgCntColor_; }
  QCheckBox *ChBold() const { return chBold_; }
  QCheckBox *ChItalic() const { return chItalic_; }
  QCheckBox *ChUnderline() const { return chUnderline_; }
  QCheckBox *ChStrikeOut() const { return chStrikeOut_; }
  QPushButton *BOk() const { return bOk_; }
  QPushButton *BCancel() const { return bCancel_; }

  // The checked styles as the group keeps them (bold 1, italic 2, underline 4, strike 8).
  std::uint8_t ChosenFontStyle() const;
  void OnChanged();
  // From Cancel: closes. From a chooser's reset: that colour goes back to none.
  void bCancelClick(QObject *sender);
  void bOkClick();

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  TFormSetStyleForGroup(QWidget *owner, std::int32_t groupId, TBaseContactList *list);
  void TakeGroup(const TBaseGroup &group);
  TChooseColor *MakeChooser(TWTSplitButton *button, std::uint32_t defaultColor);

  std::int32_t groupId_;
  TBaseContactList *list_;  // not owned
  int changeGuard_ = 0;
  TBrdPanel *bpResult_;  // children
  TWTGroupBox *groupBox_;
  TWTSplitButton *sbFontColor_;
  TWTSplitButton *sbBgColor_;
  TWTSplitButton *sbBgCntColor_;
  QCheckBox *chBold_;
  QCheckBox *chItalic_;
  QCheckBox *chUnderline_;
  QCheckBox *chStrikeOut_;
  QWidget *buttonPanel_;
  QPushButton *bOk_;
  QPushButton *bCancel_;
  TChooseColor *fontColor_ = nullptr;  // children
  TChooseColor *bgColor_ = nullptr;
  TChooseColor *bgCntColor_ = nullptr;
};
