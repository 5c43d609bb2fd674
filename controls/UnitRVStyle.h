// The style sheet of rich views: numbered text styles and paragraph styles that a
// document's items refer to by number, so that several views share one look and a
// change of a style restyles every view. Numbers become Qt formats here and only here.
#pragma once

#include <QString>
#include <QTextFormat>
#include <unordered_map>
#include <vector>

#include "controls/UnitColors.h"
#include "controls/UnitDrawText.h"

// Properties the document's formats carry beside Qt's own.
inline constexpr int kRVStyleNoProperty = QTextFormat::UserProperty + 1;   // text style
inline constexpr int kRVParaNoProperty = QTextFormat::UserProperty + 2;    // paragraph style
inline constexpr int kRVItemTextProperty = QTextFormat::UserProperty + 3;  // picture's text
inline constexpr int kRVItemTagProperty = QTextFormat::UserProperty + 4;   // link target
inline constexpr int kRVUserValueProperty = QTextFormat::UserProperty + 5;

// The largest point size a text style takes (that of the rich-edit control): a size
// read from text beyond it names no font that can be drawn.
inline constexpr int kMaxFontPointSize = 1638;

struct TFontInfo {
  QString FontName = QStringLiteral("Arial");
  int Size = 10;  // points
  TFontStyles Style = 0;
  TColor Color = clWindowText;
  TColor BackColor = clNone;
  bool Jump = false;  // a link style
  int BaseStyleNo = -1;
  bool Standard = true;

  // What is seen: font, size, styles, colours and the link flag.
  bool IsEqual(const TFontInfo &other) const;
};

enum TRVAlignment { rvaLeft, rvaRight, rvaCenter };

struct TParaInfo {
  int FirstIndent = 0;
  int LeftIndent = 0;
  int RightIndent = 0;
  TColor BackgroundColor = clNone;
  int BorderLeftOffset = 0;
  int BorderRightOffset = 0;
  TRVAlignment Alignment = rvaLeft;
  bool Standard = true;

  bool IsEqual(const TParaInfo &other) const;
};

class TRVStyle {
 public:
  // One text style and one paragraph style, both in their defaults.
  TRVStyle();
  TRVStyle(const TRVStyle &) = delete;
  TRVStyle &operator=(const TRVStyle &) = delete;

  int TextStyleCount() const { return static_cast<int>(textStyles_.size()); }
  // An unknown number reads as style 0.
  const TFontInfo &TextStyle(int styleNo) const;
  void SetTextStyle(int styleNo, const TFontInfo &info);
  int AddTextStyle(const TFontInfo &info);
  // The first style equal to info, -1 when none.
  int FindTextStyle(const TFontInfo &info) const;

  int ParaStyleCount() const { return static_cast<int>(paraStyles_.size()); }
  const TParaInfo &ParaStyle(int paraNo) const;
  int AddParaStyle(const TParaInfo &info);
  int FindParaStyle(const TParaInfo &info) const;

  // Formats that carry their style number; cached until the style changes.
  const QTextCharFormat &CharFormat(int styleNo) const;
  QTextBlockFormat BlockFormat(int paraNo) const;

  // Raised by every change of a style, so that views can restyle their documents.
  int ChangeCount() const { return changeCount_; }

 private:
  void Reindex();

  std::vector<TFontInfo> textStyles_;
  std::vector<TParaInfo> paraStyles_;
  std::unordered_multimap<std::size_t, int> textIndex_;
  mutable std::vector<QTextCharFormat> charFormats_;
  mutable std::vector<bool> charFormatValid_;
  int changeCount_ = 0;
};

QTextCharFormat FontInfoToCharFormat(const TFontInfo &info);
