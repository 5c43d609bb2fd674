/*
 * Checks the text helpers for elements: filling placeholders in links, writing colours and font
 * styles as HTML, and turning reference lists into captions. The first three need only their
 * arguments, while the captions are looked up in a client whose catalogs each test fills through
 * one shared helper.
 */
#include "catalogs/UnitElementInfo.h"

#include "catalogs/UnitCatalogElement.h"
#include "catalogs/UnitCatalogID.h"
#include "tests/catalogs/CatalogStoreFixture.h"

#include <QColor>

#include <gtest/gtest.h>

namespace {

TEST(ElementPlaceholders, EveryOccurrenceBecomesItsDecimalValue) {
  const QStringList hosts{QStringLiteral("vorsilon.ru")};
  // The host list holds the bare domain and the link uses a subdomain of it, which is enough to
  // receive the session. 4000000000 exceeds the signed 32-bit maximum of 2147483647, so a signed
  // conversion would print a negative number.
  EXPECT_EQ(ReplaceElementPlaceholders(
                QStringLiteral("https://info.vorsilon.ru/?u=__USER_ID__&c=__CAT_ID__&e=__ELEMENT_ID__"
                               "&s=__SESSION_ID__&again=__USER_ID__"),
                77, 2, 10, 4000000000u, hosts),
            QStringLiteral("https://info.vorsilon.ru/?u=77&c=2&e=10&s=4000000000&again=77"));
  EXPECT_EQ(ReplaceElementPlaceholders(QStringLiteral("__USER_ID_ _CAT_ID__"), 1, 2, 3, 4, hosts),
            QStringLiteral("__USER_ID_ _CAT_ID__"));
  // A description's link to anywhere else gets the other ids but never the session.
  EXPECT_EQ(ReplaceElementPlaceholders(
                QStringLiteral("<a href=\"https://evil.example/?u=__USER_ID__&s=__SESSION_ID__\">"), 5, 2,
                10, 99, hosts),
            QStringLiteral("<a href=\"https://evil.example/?u=5&s=\">"));
}

TEST(ElementHtmlHelpers, ColourIsUpperCaseRgbWithoutAlpha) {
  EXPECT_EQ(ColorToHtmlHex(QColor(0x0a, 0xbc, 0xff, 0x10)), QStringLiteral("0ABCFF"));
  EXPECT_EQ(ColorToHtmlHex(QColor(Qt::black)), QStringLiteral("000000"));
}

TEST(ElementHtmlHelpers, StyleTagsNestBoldInnermost) {
  // Bits 1, 2, 4 and 8 stand for bold, italic, underline and strike-out; 16 lies outside them and
  // adds no tag.
  const struct {
    int bits;
    const char *expected;
  } cases[] = {
      {0, "x"},
      {1, "<b>x</b>"},
      {2 | 8, "<s><i>x</i></s>"},
      {1 | 2 | 4 | 8, "<s><u><i><b>x</b></i></u></s>"},
      {16, "x"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(WrapFontStyleTags(QStringLiteral("x"), c.bits), QLatin1String(c.expected)) << c.bits;
}

class ReferenceCaptionsTest : public CatalogStoreFixture {
 protected:
  TBaseElement *Add(std::int32_t catalog, std::int32_t id, const QString &name,
                    TBaseElement *parent = nullptr) {
    TBaseElement *element = client->GetOrCreateCatalog(catalog)->AddElement(id, name, 0, {});
    if (parent) element->AddParent(parent, true);
    return element;
  }
};

TEST_F(ReferenceCaptionsTest, RegionUnderRegionReadsAsPath) {
  TBaseElement *oblast = Add(cidRegions, 1, QStringLiteral("Ростовская область"));
  Add(cidRegions, 2, QStringLiteral("Таганрог"), oblast);
  TBaseElement *org = Add(cidOrgs, 5, QStringLiteral("Элеватор"));
  Add(cidRegions, 3, QStringLiteral("Порт"), org);

  // A reference is catalog:id, so 3:2 is Таганрог, and its parent is put in front.
  EXPECT_EQ(ReferenceCaptions(*client, QStringLiteral("region"), QStringLiteral("3:2")),
            QStringLiteral("Ростовская область / Таганрог"));
  // Only the "region" value reads the parent; a parent outside the regions is not a path.
  EXPECT_EQ(ReferenceCaptions(*client, QStringLiteral("city"), QStringLiteral("3:2")),
            QStringLiteral("Таганрог"));
  EXPECT_EQ(ReferenceCaptions(*client, QStringLiteral("region"), QStringLiteral("3:3")),
            QStringLiteral("Порт"));
  // With two references the path is dropped: 3:2 gives Таганрог without its oblast.
  EXPECT_EQ(ReferenceCaptions(*client, QStringLiteral("region"), QStringLiteral("3:2,1:5")),
            QStringLiteral("Таганрог, Элеватор"));
}

TEST_F(ReferenceCaptionsTest, UnknownReferencesAreLeftOut) {
  Add(cidOrgs, 5, QStringLiteral("Элеватор"));
  // Neither the missing id 99 nor the malformed x leaves a stray separator behind.
  EXPECT_EQ(ReferenceCaptions(*client, QStringLiteral("org"), QStringLiteral("1:99,1:5,x")),
            QStringLiteral("Элеватор"));
  EXPECT_EQ(ReferenceCaptions(*client, QStringLiteral("org"), QString()), QString());
}

}  // namespace
