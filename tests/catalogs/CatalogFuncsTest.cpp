/*
 * Checks the free helpers around the catalogs: reference texts, element lists, tag readers,
 * bracket keys, id arrays, captions and the narrowing of candidates by tree ancestors. Cases that
 * need elements share a fixture whose client is new for each test, so ids may repeat from one test
 * to the next. The text and array cases run without a model. A reference is written catalog first,
 * then element: 2:15 is element 15 of catalog 2.
 */
#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogFuncs.h"
#include "catalogs/UnitElementList.h"
#include "catalogs/UnitTagText.h"

#include <gtest/gtest.h>

namespace {

class CatalogFuncs : public ::testing::Test {
 protected:
  // The zero marks the element as not deleted and the empty string is its content, so the element
  // has no style, priority or hidden flag of its own.
  TBaseElement *Add(int catalogID, int id, const char *name) {
    return client.GetOrCreateCatalog(catalogID)->AddElement(id, QString::fromUtf8(name), 0,
                                                            QString());
  }
  TBaseCatalogClient client;
};

TEST_F(CatalogFuncs, ReferenceTextsParseToUniqueElements) {
  TBaseElement *a = Add(1, 5, "a");
  TBaseElement *b = Add(2, 7, "b");
  TBaseElement *c = Add(2, 15, "c");
  TElementList list;
  // Comma, semicolon and blank all separate references, and the repeated 1:5 is listed once.
  list.LoadRefText(client, QStringLiteral("1:5, 1:5; 2:7"));
  EXPECT_EQ(list.GetList(), (std::vector<TBaseElement *>{a, b}));
  // A second load replaces the list. 9:9 finds no element and junk is no reference, so both are
  // skipped without failing the rest.
  list.LoadRefText(client, QStringLiteral("2:15 2:15 9:9 junk"));
  EXPECT_EQ(list.GetList(), std::vector<TBaseElement *>{c});
  // The text follows the order of the list, not of the ids, so 15 comes before 7.
  list.Add(b);
  EXPECT_EQ(ElementListToRefText(list, QLatin1Char(';')), QStringLiteral("2:15;2:7"));
}

TEST_F(CatalogFuncs, ElementListAddRules) {
  TBaseElement *a = Add(1, 1, "a");
  TBaseElement *b = Add(1, 2, "b");
  TElementList list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.GetItem(0), nullptr);
  // A null element is refused with -1 and leaves the list as it was.
  EXPECT_EQ(list.Add(nullptr), -1);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Add(a), 0);
  EXPECT_EQ(list.Add(b), 1);
  // AddUnique answers with the place the element already has, 0, while the plain Add below appends
  // it again at 2. The list is then a, b, a.
  EXPECT_EQ(list.AddUnique(a), 0);
  EXPECT_EQ(list.Add(a), 2);
  EXPECT_EQ(list.IndexOfAny({nullptr, b}), 1);
  // The flag asks for unique entries: the null is skipped and b is not added again.
  EXPECT_EQ(list.AddFromList({nullptr, b}, true), 1);
  // Remove takes out the first match only, so a, b, a becomes b, a.
  list.Remove(a);
  EXPECT_EQ(list.GetList(), (std::vector<TBaseElement *>{b, a}));
  list.Sort(CompareElementCaptions);
  EXPECT_EQ(list.GetList(), (std::vector<TBaseElement *>{a, b}));
}

TEST(TagText, ReadersTakeTheFirstCompletePiece) {
  const QString text = QStringLiteral("<a>1</a><a>2</a><b>x</b><open>no close<n> 42</n>");
  EXPECT_EQ(GetTagValue(QStringLiteral("a"), text), QStringLiteral("1"));
  // HasTag looks for the opening alone, so it finds a tag that has no value because it is not
  // closed.
  EXPECT_EQ(GetTagValue(QStringLiteral("open"), text), QString());
  EXPECT_TRUE(HasTag(QStringLiteral("open"), text));
  EXPECT_FALSE(HasTag(QStringLiteral("A"), text)) << "names are case-sensitive";
  // The default is returned both for a missing tag and for a value that is no number; a leading
  // blank, as in " 42", does no harm.
  EXPECT_EQ(GetTagInt(QStringLiteral("b"), text, -1), -1);
  EXPECT_EQ(GetTagInt(QStringLiteral("missing"), text, 7), 7);
  EXPECT_EQ(GetTagInt(QStringLiteral("n"), text, 0), 42);
  EXPECT_EQ(GetTagIntOrZero(QStringLiteral("b"), text), 0);
  // The closing mark is searched for after the opening one, so the "]" that comes before "[" does
  // not end the piece.
  EXPECT_EQ(ExtractBetweenExact(QStringLiteral("["), QStringLiteral("]"), QStringLiteral("x]y[z]")),
            QStringLiteral("z"));
}

TEST(TagText, OneWalkReadsWhatEachReaderReads) {
  const char *kLong = "a_name_longer_than_most_of_the_tag_names";
  // The single-tag reader is the reference here: for every text the set must give what GetTagValue
  // gives for each name.
  const TTagSet tags{"a", "b", "open", "n", "el_style", "missing", kLong};
  const char *texts[] = {
      "<a>1</a><a>2</a><b>x</b><open>no close<n> 42</n>",
      "<b><a>inner</a></b>",               // a tag inside another's value
      "<x<a>y</a> <<b>z</b> <a <n>1</n>",  // a "<" before the name's ">"
      "<a></a><a>late</a>",                // the first opening decides, even when empty
      "<open><a>1</open></a>",             // values may overlap
      "</a><a>1</a><el_style>catFontColor:clRed;</el_style>",
      "<a>",
      "",
      "<a_name_longer_than_most_of_the_tag_names_too>1</a_name_longer_than_most_of_the_tag_names_"
      "too><a_name_longer_than_most_of_the_tag_names>2</a_name_longer_than_most_of_the_tag_names>",
  };
  for (const char *raw : texts) {
    const QString text = QString::fromUtf8(raw);
    std::vector<QString> values;
    tags.Read(text, values);
    ASSERT_EQ(int(values.size()), tags.Count());
    std::vector<qsizetype> openings;
    // The openings are positions in this same text, from which ValueAt cuts one value on demand.
    tags.FindOpenings(text, openings);
    for (const char *name : {"a", "b", "open", "n", "el_style", "missing", kLong}) {
      const QString key = QLatin1String(name);
      const int index = tags.IndexOf(key);
      EXPECT_EQ(values[std::size_t(index)], GetTagValue(key, text)) << name << " in " << raw;
      EXPECT_EQ(tags.ValueAt(text, openings, index), GetTagValue(key, text)) << name;
      // QString compares a null and an empty string as equal, so the difference between them needs
      // a check of its own.
      EXPECT_EQ(values[std::size_t(index)].isNull(), GetTagValue(key, text).isNull()) << name;
    }
  }
  // A name that is merely the beginning of a member, here of el_style, is not found.
  EXPECT_EQ(tags.IndexOf(u"el_styl"), -1);
}

TEST(CatalogTextHelpers, BracketKeys) {
  // A key must stand as a whole word before the bracket, so b does not match in xb[1]. Blanks
  // around keys are dropped, and a list without keys matches any text.
  const struct {
    const char *text;
    const char *keys;
    bool expected;
  } cases[] = {
      {"b[1]", "a, b", true},  {"x[1] b[2]", "a, b", true}, {"xb[1]", "a, b", false},
      {"anything", " ", true}, {"a[1]", "", true},          {"c[1]", "a,b", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ContainsAnyBracketKey(QString::fromUtf8(c.text), QString::fromUtf8(c.keys)),
              c.expected)
        << c.text << " / " << c.keys;
}

TEST(CatalogIdArrays, RefIdsOfOneCatalog) {
  std::vector<int> ids{99};
  // The old 99 goes, as the parse replaces the array. Only 2:15 and 2:8 remain: 12:5 must not be
  // read as catalog 2, and 2: and 2:x carry no id.
  ParseCatalogRefIDs(cidUsers, ids, QStringLiteral("2:15,1:7 2:8; 2: 3:2 2:x 12:5"));
  EXPECT_EQ(ids, (std::vector<int>{15, 8}));
  std::vector<int> array;
  EXPECT_TRUE(AddIntToArray(3, array, true));
  EXPECT_FALSE(AddIntToArray(3, array, true));
  // Without the uniqueness flag the second 3 is appended, which makes the size 2.
  EXPECT_TRUE(AddIntToArray(3, array, false));
  EXPECT_EQ(array.size(), 2u);
  EXPECT_TRUE(IntInArray(3, array));
}

TEST_F(CatalogFuncs, RestrictCandidatesClimbsToOfferedAncestors) {
  TBaseElement *root = Add(3, 1, "root");
  TBaseElement *region = Add(3, 2, "region");
  TBaseElement *org = Add(1, 3, "org");
  TBaseElement *other = Add(1, 4, "other");
  region->AddParent(root, true);
  org->AddParent(region, true);

  TElementList::TItems candidates{root, region, other};
  TElementList wanted;
  wanted.Add(org);  // not offered, its tree parent is
  // The climb from org meets region first and root next, which gives the order of the result;
  // other is not an ancestor and drops out.
  RestrictCandidates(candidates, wanted, true);
  EXPECT_EQ(candidates, (TElementList::TItems{region, root}));

  TElementList::TItems again{root, region, other};
  TElementList keep;
  keep.Add(org);
  RestrictCandidates(again, keep, false);
  EXPECT_EQ(again, (TElementList::TItems{org, region, root}))
      << "without the flag the wanted element stays and its offered parents follow it";
}

TEST_F(CatalogFuncs, CaptionsAndCommandColour) {
  TBaseElement *a = Add(1, 1, "Тара");
  TBaseElement *q = Add(1, 2, "ООО \"Колос\"");
  // Quotes are put around a name only if it has none, so the company name below stays as it is.
  EXPECT_EQ(GetElementCaptionQuoted(a), QStringLiteral("\"Тара\""));
  EXPECT_EQ(GetElementCaptionQuoted(q), QStringLiteral("ООО \"Колос\""));
  EXPECT_EQ(GetElementCaptionQuoted(nullptr), QString());
  EXPECT_EQ(GetElementPathCaption(a), QStringLiteral("\\\\Тара"));
  TElementList both;
  both.Add(a);
  both.Add(q);
  EXPECT_EQ(ElementListCaptions(both, QStringLiteral(", ")), QStringLiteral("Тара, ООО \"Колос\""));
  SetCommandElementColor(a);
  ASSERT_NE(a->GetStyle(), nullptr);
  // Colours are stored as blue, green, red, so 0x800000 is navy. The element had no style before
  // the call.
  EXPECT_EQ(a->GetStyle()->Cat.FontColor, 0x800000);
  std::int32_t id = -1, catalog = -1;
  // A null element sets both results to 0, overwriting the -1 they start with.
  GetElementIDs(nullptr, id, catalog);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(catalog, 0);
}

}  // namespace
