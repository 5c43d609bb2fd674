// TBasisElement, the trading terminal's bases (cidTarskBasises): the colours and font
// style the content gives a basis, and the user's own look for it, which wins over the
// content's.
#pragma once

#include "catalogs/UnitCatalogElement.h"

#include <QString>

#include <cstdint>

class TBasisElement : public TBaseElement {
 public:
  using TBaseElement::TBaseElement;

  void SetContent(const QString &text) override;

  void SetUserStyleText(const QString &text);
  void GetUserStyleText(QString &text) const;
  void ResetUserStyle();
  void SetUserBackground(TColor color);
  void SetUserFontColor(TColor color);
  void SetUserFontStyle(std::uint8_t style);
  bool HasUserStyle() const;
  bool HasBackground() const { return background_ != clWindow; }
  bool HasFontColor() const { return fontColor_ != 0; }

  TColor ContentBackground() const { return contentBackground_; }
  TColor ContentFontColor() const { return contentFontColor_; }
  std::uint8_t ContentFontStyle() const { return contentFontStyle_; }
  TColor Background() const { return background_; }
  TColor FontColor() const { return fontColor_; }
  std::uint8_t FontStyle() const { return fontStyle_; }

 private:
  void UseContentValues();

  TColor contentBackground_ = clWindow;
  TColor contentFontColor_ = 0;  // 0: no colour of its own
  std::uint8_t contentFontStyle_ = 0;
  TColor background_ = clWindow;
  TColor fontColor_ = 0;
  bool backgroundOverridden_ = false;
  bool fontColorOverridden_ = false;
  bool fontStyleOverridden_ = false;
  std::uint8_t fontStyle_ = 0;
};
