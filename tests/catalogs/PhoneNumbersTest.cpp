/*
 * Checks the way from a typed phone number to the person or organisation behind it. Text is
 * reduced to a normal form, split from its extension and compared by a match code; lists of such
 * numbers are written to and read from XML cards and shown as HTML. The first tests need nothing
 * but values, while those on the PhoneBook fixture fill a store through Receive() or a contact
 * through Contact() and then ask the catalog whose number it is. Receive() must come before the
 * lookup that relies on it, and the catalog pointer has to be fetched again after Reopen().
 */
#include "catalogs/UnitCatalogPhones.h"
#include "catalogs/UnitElementList.h"
#include "catalogs/UnitPhoneCard.h"
#include "catalogs/UnitPhoneNumbers.h"
#include "tests/catalogs/CatalogStoreFixture.h"

#include <gtest/gtest.h>

namespace {

// One line of the table: typed text, whether a leading plus may stay, the expected normal form and
// the expected seven-character key. An empty numb7 means the key is not checked for that line, not
// that it should be empty.
struct TNormalCase {
  const char *typed;
  bool allowPlus;
  const char *number;
  const char *numb7;
};

// The first line runs "+7 (495) 123-45-67" to "+74951234567" and then to its last seven digits,
// "1234567". With allowPlus false just the plus goes; the 7 is not turned into 8. The word доб.
// between digits becomes #, giving "3812241516#15". At the very start a small д leaves nothing,
// while a capital Д leaves #. Text without digits gives an empty number.
TEST(PhoneNumbers, NormalFormAndTheSevenCharacterKey) {
  const TNormalCase cases[] = {
      {"+7 (495) 123-45-67", true, "+74951234567", "1234567"},
      {"+7 (495) 123-45-67", false, "74951234567", "1234567"},
      {"8-495-123-45-67", false, "84951234567", "1234567"},
      {"(3812) 24-15-16 доб. 15", false, "3812241516#15", ""},
      {"д123", false, "123", "123"},
      {"Д123", false, "#123", ""},
      {"*100#", true, "*100#", ""},
      {"тел. нет", true, "", ""},
  };
  for (const TNormalCase &c : cases) {
    QString number;
    NormalizePhoneNumber(QString::fromUtf8(c.typed), c.allowPlus, number);
    EXPECT_EQ(number, QString::fromUtf8(c.number)) << c.typed;
    if (*c.numb7 == 0) continue;
    QString extension, plain, numb7;
    // The extension comes off first, so that the key is taken from the line's own digits and not
    // from those after #.
    SplitPhoneExtension(number, extension, plain);
    GetPhoneNumb7(plain, numb7);
    EXPECT_EQ(numb7, QString::fromUtf8(c.numb7)) << c.typed;
  }
  QString extension, plain;
  SplitPhoneExtension(QStringLiteral("3812241516#15"), extension, plain);
  EXPECT_EQ(plain, QStringLiteral("3812241516"));
  EXPECT_EQ(extension, QStringLiteral("15"));
}

// The lookups differ in strictness. PhoneKindOfTag() wants the exact letter case and returns the
// caller's fallback, here -1, when nothing matches; PhoneKindOfKey() ignores case and falls back
// to ptOther. Numeric kinds out of range, such as 9 or 42, also count as ptOther.
TEST(PhoneNumbers, KindsKeysAndTexts) {
  EXPECT_EQ(PhoneKindOfTag(QStringLiteral("cellular"), -1), ptMobile);
  EXPECT_EQ(PhoneKindOfTag(QStringLiteral("long_pellmar"), -1), ptPellmar);
  EXPECT_EQ(PhoneKindOfTag(QStringLiteral("Cellular"), -1), -1) << "content keys match exactly";
  EXPECT_EQ(PhoneKindOfKey(QStringLiteral("PTMOBILE")), ptMobile);
  EXPECT_EQ(PhoneKindOfKey(QStringLiteral("nonsense")), ptOther);
  EXPECT_EQ(ClampPhoneKind(9), ptOther);
  QString text;
  GetPhoneKindText(ptFax | 0x80, text);
  EXPECT_EQ(text, QStringLiteral("Факс")) << "only the low 7 bits name the kind";
  GetPhoneKindText(42, text);
  EXPECT_EQ(text, QStringLiteral("Другой"));
  EXPECT_TRUE(IsPhoneNumberText(QStringLiteral("+7 (495) 123-45-67")));
  EXPECT_FALSE(IsPhoneNumberText(QStringLiteral("  ")));
  EXPECT_FALSE(IsPhoneNumberText(QStringLiteral("495 доб 1")));
}

// Code 0 means the same number and 1 the same line with a different prefix, 8 against 7. Ten is
// added when just one side has an extension, so 84951234567 with 12 against 74951234567 gives 1 +
// 10 = 11. Different extensions give -1, and so does 1234567 against 84951234567: sharing the last
// seven digits is not enough.
TEST(PhoneNumbers, MatchCodes) {
  struct TCase {
    const char *number;
    const char *extension;
    const char *stored;
    int code;
  } cases[] = {
      {"84951234567", "", "84951234567", 0},       {"84951234567", "", "74951234567", 1},
      {"84951234567", "", "84951234567#15", 11},   {"84951234567", "12", "84951234567", 10},
      {"84951234567", "12", "84951234567#13", -1}, {"84951234567", "12", "74951234567", 11},
      {"1234567", "", "84951234567", -1},          {"1234567", "", "1234567", 0},
      {"84951234568", "", "84951234567", -1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(MatchPhoneNumbers(QLatin1String(c.number), QLatin1String(c.extension),
                                QLatin1String(c.stored)),
              c.code)
        << c.number << "#" << c.extension << " ~ " << c.stored;

  // Here the texts are normalised first: +74951234567 against 84951234567 differs just in +7 and
  // 8, hence code 1.
  QString typed, dialled;
  NormalizePhoneNumber(QStringLiteral("+7 (495) 123-45-67"), true, typed);
  NormalizePhoneNumber(QStringLiteral("84951234567"), true, dialled);
  EXPECT_EQ(MatchPhoneNumbers(typed, QString(), dialled), 1) << "one line in two formats";
}

TEST(PhoneNumbers, ListKeepsEachNumberOnceUnderTheFirstKind) {
  TPhoneNumbers list;
  // Of the three pieces between the commas the blank one is skipped, so two numbers are added.
  AddPhoneNumbersFromList(QStringLiteral(" 8 (916) 555-12-34 , ,+7 495 1234567"), ptMobile, list);
  // The same digits arrive again under ptWork. The list compares numbers without regard to kind,
  // so the count stays 2 and the entry stays ptMobile.
  AddPhoneNumbersFromList(QStringLiteral("89165551234"), ptWork, list);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetItem(0)->Number, QStringLiteral("89165551234"));
  EXPECT_EQ(list.GetItem(0)->Kind, ptMobile);
  EXPECT_EQ(list.GetItem(1)->Number, QStringLiteral("+74951234567"));
  QString joined;
  list.GetNumbersOfKind(ptMobile, QStringLiteral(";"), joined);
  EXPECT_EQ(joined, QStringLiteral("89165551234;+74951234567"));
  TPhoneNumbers copy;
  // Assign() replaces what the list held, and a null source empties it.
  copy.Assign(&list);
  EXPECT_EQ(copy.Count(), 2);
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Count(), 0);
}

// The work number is added first, yet ptMobile is passed as the default and so is written first,
// after the defpt element that names it. The empty link leaves no element at all. Angle brackets
// in the name are written as they are, and the name still reads back whole.
TEST(PhoneCard, XmlRoundTripPutsTheDefaultKindFirst) {
  TPhoneNumbers numbers;
  numbers.Add(QStringLiteral("84951234567"), ptWork);
  numbers.Add(QStringLiteral("89165551234"), ptMobile);
  QString xml;
  BuildPhoneCardXml(QStringLiteral("Иван <Петров>"), QStringLiteral("ivan@grain.test"), QString(),
                    xml, numbers, ptMobile);
  EXPECT_EQ(xml, QStringLiteral("<name>Иван <Петров></name>\r\n<user_email>ivan@grain.test"
                                "</user_email>\r\n<defpt>ptMobile</defpt>\r\n<ptMobile>"
                                "89165551234</ptMobile>\r\n<ptWork>84951234567</ptWork>\r\n"));

  QString name, email, link;
  TPhoneNumbers parsed;
  ParsePhoneCardXml(name, email, link, xml, parsed);
  EXPECT_EQ(name, QStringLiteral("Иван <Петров>"));
  EXPECT_EQ(email, QStringLiteral("ivan@grain.test"));
  ASSERT_EQ(parsed.Count(), 2);
  EXPECT_EQ(parsed.GetItem(0)->Kind, ptMobile);

  // The default key matches despite its capitals, so the mobile number, last in the text, comes
  // out first. Then 111-22-33 is read as 1112233 under ptOther, and the same number under ptWork
  // is dropped, leaving 84951234567 as the third entry.
  const QString listedTwice = QStringLiteral(
      "<name>Склад</name><defpt>PTMOBILE</defpt><ptOther>111-22-33</ptOther>"
      "<ptWork>1112233, 84951234567</ptWork><ptMobile>8 916 555 12 34</ptMobile>");
  TPhoneNumbers twice;
  ParsePhoneCardXml(name, email, link, listedTwice, twice);
  ASSERT_EQ(twice.Count(), 3);
  EXPECT_EQ(twice.GetItem(0)->Number, QStringLiteral("89165551234"));
  EXPECT_EQ(twice.GetItem(1)->Number, QStringLiteral("1112233"));
  EXPECT_EQ(twice.GetItem(1)->Kind, ptOther) << "kept under the first kind read";
  EXPECT_EQ(twice.GetItem(2)->Kind, ptWork);
}

TEST(PhoneCard, XmlStoredAsUtf8WithItsMarkIsDecoded) {
  // EF BB BF is the UTF-8 byte order mark. With it in front, a card whose bytes went through
  // AnsiToWide1251() must still give the Cyrillic name.
  const QByteArray utf8 = QByteArray("\xEF\xBB\xBF") + QStringLiteral("<name>Пётр</name>").toUtf8();
  QString name, email, link;
  TPhoneNumbers numbers;
  ParsePhoneCardXml(name, email, link, AnsiToWide1251(utf8), numbers);
  EXPECT_EQ(name, QStringLiteral("Пётр"));
}

// Each value carries characters that mean something in HTML, and the checks look for the escaped
// form both in the text and inside the href attributes. The e-mail field holds two addresses
// parted by a comma, and each gets its own mailto link.
TEST(PhoneCard, HtmlEscapesEveryValue) {
  TPhoneNumbers numbers;
  numbers.Add(QStringLiteral("84951234567"), ptWork);
  numbers.Add(QStringLiteral("84951234500"), ptFax);
  QString html;
  BuildPhoneCardHtml(QStringLiteral("<script>x</script>"), QStringLiteral("a\"b@c.test, d@e.test"),
                     QStringLiteral("http://x.test/?a=1&b=\"2\""), QStringLiteral("<i>мой</i>"),
                     &numbers, true, true, true, html);
  EXPECT_FALSE(html.contains(QLatin1String("<script>")));
  EXPECT_TRUE(html.contains(QLatin1String("&lt;script&gt;x&lt;/script&gt;")));
  EXPECT_TRUE(html.contains(
      QLatin1String("<a href=\"mailto:a&quot;b@c.test\">a&quot;b@c.test</a>, <a href=\"mailto:"
                    "d@e.test\">d@e.test</a>")));
  EXPECT_TRUE(html.contains(QLatin1String("href=\"http://x.test/?a=1&amp;b=&quot;2&quot;\"")));
  EXPECT_TRUE(
      html.contains(QStringLiteral("<TR><TD>Комментарий: </TD><TD>&lt;i&gt;мой&lt;/i&gt;")));
  EXPECT_TRUE(html.contains(QStringLiteral(
      "<TR><TD><i>Рабочий: </i></TD><TD><a href=\"callto:84951234567\">84951234567</a>")));
  EXPECT_TRUE(html.contains(QStringLiteral("<TR><TD><i>Факс: </i></TD><TD>84951234500</TD>")))
      << "fax numbers are not dialled";

  TPhoneNumbers none;
  // The html string still holds the previous card; comparing the whole text shows that it is
  // replaced, not appended to. With no numbers, a single row says so.
  BuildPhoneCardHtml(QStringLiteral("Пусто"), QString(), QString(), QString(), &none, true, false,
                     false, html);
  EXPECT_EQ(html, QStringLiteral("<HTML><BODY>\r\n<TABLE>\r\n<TR><TD colspan=1>Номера телефонов "
                                 "отсутствуют</TD></TR>\r\n</TABLE>\r\n</BODY></HTML>"));
}

// Gives the store tests the phone book catalog and a short way to put a contact in it.
class PhoneBook : public CatalogStoreFixture {
 protected:
  // The base SetUp() has to run first, as the client and its catalogs come from there. The second
  // check makes sure the global accessor and the client give the same catalog object.
  void SetUp() override {
    CatalogStoreFixture::SetUp();
    book = dynamic_cast<TPhoneCntCatalog *>(GetPhoneBookCatalog());
    ASSERT_NE(book, nullptr);
    ASSERT_EQ(book, client->GetCatalog(cidPhoneContacts));
  }

  // Fills a contact straight from its XML card, without a message through Receive(). The element
  // may be new, so its placeholder mark is taken off before it gets content.
  TPhoneCntElement *Contact(std::int32_t id, const QString &xml) {
    auto *contact = dynamic_cast<TPhoneCntElement *>(book->GetOrCreateElement(id));
    contact->SetPlaceholder(false);
    contact->SetContentXml(xml);
    return contact;
  }

  // Not owned here. It is valid for the store now open, so a test that calls Reopen() must fetch
  // it again.
  TPhoneCntCatalog *book = nullptr;
};

// Covers three sources of an answer: a user's id, contacts of the phone book, and numbers of users
// and organisations received into the store. Ivan is stored with +7 and found by 84951234567,
// because 7 and 8 in front name the same line.
TEST_F(PhoneBook, LookupAcrossFormatsBookAndDirectory) {
  Receive(B().Element(B::Insert, cidUsers, 10543, QStringLiteral("Сидоров"),
                      QStringLiteral("<cellular>8 (916) 555-12-34</cellular>"
                                     "<user_phone>(3812) 24-15-16 доб. 15</user_phone>"))
              .Element(B::Insert, cidOrgs, 7, QStringLiteral("ООО Элеватор"),
                       QStringLiteral("<phone>+7 (3812) 99-88-77</phone>")));
  TPhoneCntElement *ivan =
      Contact(5001, QStringLiteral("<name>Иван</name><ptWork>+7 (495) 123-45-67</ptWork>"));

  EXPECT_EQ(book->FindElementByPhone(QStringLiteral("10543")), Users().FindByID(10543))
      << "a user's id is his number";
  EXPECT_EQ(book->FindElementByPhone(QStringLiteral("84951234567")), ivan);
  EXPECT_EQ(book->FindElementByPhone(QStringLiteral("+7 (495) 123-45-67")), ivan);
  EXPECT_EQ(book->FindElementByPhone(QStringLiteral("+79165551234")), Users().FindByID(10543));
  EXPECT_EQ(book->FindElementByPhone(QStringLiteral("83812998877")),
            client->FindElement(7, cidOrgs));
  EXPECT_EQ(book->FindElementByPhone(QStringLiteral("3812241516#15")), Users().FindByID(10543));
  EXPECT_EQ(book->FindElementByPhone(QStringLiteral("3812241516#16")), nullptr)
      << "a different extension is another line";
  EXPECT_EQ(book->FindElementByPhone(QStringLiteral("ivan")), nullptr);

  // The part between sip: and @ is looked up like a typed number, dashes and plus included, and
  // the quoted text before it is returned as the display name. The second address has no such
  // text, and displayName must come back empty rather than keep Иван Иванов.
  QString displayName;
  EXPECT_EQ(
      book->FindElementBySipUri(
          QStringLiteral("\"Иван Иванов\" <sip:+7-495-123-45-67@pbx.grain.test>"), displayName),
      ivan);
  EXPECT_EQ(displayName, QStringLiteral("Иван Иванов"));
  EXPECT_EQ(book->FindElementBySipUri(QStringLiteral("sip:10543@pbx.grain.test"), displayName),
            Users().FindByID(10543));
  EXPECT_TRUE(displayName.isEmpty());
}

TEST_F(PhoneBook, CallerLookupSearchesTheNumberIndexAlsoInAnOlderStore) {
  // Asks SQLite how it would run the caller lookup and joins the steps into one text. Column 3 of
  // EXPLAIN QUERY PLAN is the readable description, which names the index used. The key 5551234 is
  // the last seven digits of 89165551234.
  auto plan = [this] {
    TBridgeSelect rows(client->Bridge());
    rows.Open(QStringLiteral("EXPLAIN QUERY PLAN SELECT PH_ELID, PH_CATID, PH_TYPE, PH_NUMB "
                             "FROM PHONES WHERE PH_DELST=? AND PH_NUMB7=?"),
              {0, QStringLiteral("5551234")});
    QStringList steps;
    for (; !rows.Eof(); rows.Next()) steps << rows.FieldAsString(3);
    return steps.join(QStringLiteral("; "));
  };
  const QString indexed = QStringLiteral("INDEX PHONESNUMB7 (PH_NUMB7=? AND PH_DELST=?)");
  EXPECT_TRUE(plan().contains(indexed)) << plan().toStdString();

  // A store made before the index had none.
  ASSERT_TRUE(client->Bridge().Execute(QStringLiteral("DROP INDEX PHONESNUMB7"), QString()));
  // Makes sure the index is really gone, otherwise the check after Reopen() would prove nothing.
  ASSERT_FALSE(plan().contains(indexed));
  Reopen();
  // Opening the store again makes new catalog objects, so the old pointer must not be used past
  // this point.
  book = dynamic_cast<TPhoneCntCatalog *>(GetPhoneBookCatalog());
  EXPECT_TRUE(plan().contains(indexed)) << plan().toStdString();
  Receive(B().Element(B::Insert, 2, 20001, QStringLiteral("Сидоров"),
                      QStringLiteral("<cellular>8 (916) 555-12-34</cellular>")));
  EXPECT_EQ(book->FindElementByPhone(QStringLiteral("+79165551234")), Users().FindByID(20001));
}

TEST_F(PhoneBook, TiesKeepTheParentOrNothing) {
  Receive(B().Element(B::Insert, cidOrgs, 7, QStringLiteral("ООО Элеватор"),
                      QStringLiteral("<phone>84951234567</phone>"))
              .Element(B::Insert, cidOrgs, 8, QStringLiteral("ООО Мельница"),
                       QStringLiteral("<phone>84951234567</phone>"))
              .Element(B::Insert, cidUsers, 20001, QStringLiteral("Петров"),
                       QStringLiteral("<user_phone>84951234567</user_phone>"))
              .Link(B::Insert, cidOrgs, 7, cidUsers, 20001, 1));
  // Rows come back in the table's order: the organisations before their employee.
  TElementList candidates;
  // All three rows match equally well. Петров gives way because his organisation, 7, is listed
  // before him, but organisations 7 and 8 remain and neither is preferred, so the answer is
  // nullptr. The candidates list still reports all three, for a caller who wants to offer a
  // choice.
  EXPECT_EQ(book->FindElementByPhone(QStringLiteral("84951234567"), &candidates), nullptr)
      << "two unrelated organisations share the number";
  EXPECT_EQ(candidates.Count(), 3);

  // With organisation 8 deleted, 7 and its employee are left. The employee gives way again, and
  // this time a single owner remains.
  Receive(B().Element(B::Delete, cidOrgs, 8), 2);
  EXPECT_EQ(book->FindElementByPhone(QStringLiteral("84951234567")),
            client->FindElement(7, cidOrgs))
      << "the employee listed after his organisation gives way to it";

  // Builds the opposite order by hand, since the rule looks just at parents listed earlier: with
  // the user first and the organisation second, both stay.
  TElementList childFirst;
  childFirst.Add(client->FindElement(20001, cidUsers));
  childFirst.Add(client->FindElement(7, cidOrgs));
  RemoveElementsWithListedParent(childFirst);
  EXPECT_EQ(childFirst.Count(), 2) << "a child listed before its parent stays";
}

TEST_F(PhoneBook, ElementPhonesAndDefaults) {
  Receive(B().Element(B::Insert, cidUsers, 10543, QStringLiteral("Сидоров"),
                      QStringLiteral("<defaultphone>cellular</defaultphone><user_phone>111-11-11"
                                     "</user_phone><cellular>8 916 555 12 34</cellular>"))
              .Element(B::Insert, cidOrgs, 7, QStringLiteral("ООО Элеватор"),
                       QStringLiteral("<phone>8 3812 99-88-77</phone>")));
  TPhoneNumbers numbers;
  // A user's own id counts as a number and comes first, followed by the numbers of the default
  // key. The cellular number therefore overtakes user_phone, although it stands after it in the
  // XML.
  book->GetElementPhones(Users().FindByID(10543), numbers);
  ASSERT_EQ(numbers.Count(), 3);
  EXPECT_EQ(numbers.GetItem(0)->Number, QStringLiteral("10543"));
  EXPECT_EQ(numbers.GetItem(1)->Number, QStringLiteral("89165551234"))
      << "the default key's numbers are written first";
  EXPECT_EQ(numbers.GetItem(1)->Kind, ptMobile);

  int kind = -1;
  QString number;
  // For a user the id is the default number, even though his card names cellular. An organisation
  // has no such number and answers with its phone, as ptWork.
  EXPECT_TRUE(book->GetDefaultPhone(10543, 2, kind, number));
  EXPECT_EQ(number, QStringLiteral("10543"));
  EXPECT_TRUE(book->GetDefaultPhone(7, 1, kind, number));
  EXPECT_EQ(number, QStringLiteral("83812998877"));
  EXPECT_EQ(kind, ptWork);
  // A null element is allowed here and simply has no default phone; so has a contact without
  // numbers.
  EXPECT_FALSE(book->HasDefaultPhone(nullptr));

  TPhoneCntElement *empty = Contact(5002, QStringLiteral("<name>Никто</name>"));
  EXPECT_FALSE(book->HasDefaultPhone(empty));
  TPhoneCntElement *ivan =
      Contact(5001, QStringLiteral("<name>Иван</name><ptHome>84951234567</ptHome>"));
  EXPECT_TRUE(book->GetElementDefaultPhone(ivan, number, kind));
  EXPECT_EQ(kind, ptHome);
  // The list still holds the three numbers of the user. A count of 1 shows that the call starts it
  // anew.
  book->GetElementPhones(ivan, numbers);
  EXPECT_EQ(numbers.Count(), 1);

  client->Bridge().SetFileName(QString());  // closes the database
  EXPECT_FALSE(book->GetDefaultPhone(10543, 2, kind, number))
      << "no database, no directory numbers";
  EXPECT_TRUE(book->HasDefaultPhone(ivan)) << "a contact answers from memory";
}

// Setting a card equal to the current one must not parse it again, but must still bring a hidden
// contact back into view.
TEST_F(PhoneBook, SameCardOnlyClearsTheFlagsAndSearchFindsVisibleContacts) {
  TPhoneCntElement *ivan = Contact(
      5001, QStringLiteral("<name>Иван Кузнецов</name><user_email>IK@grain.test</user_email>"
                           "<ptWork>84951234567</ptWork>"));
  QString xml;
  ivan->GetContentXml(xml);
  ivan->SetHidden(true);
  TPhoneNumbers *before = &ivan->Numbers();
  // The address of the first number is kept to tell an untouched list from one rebuilt with equal
  // contents; comparing values could not show the difference.
  const TPhoneNumber *first = before->GetItem(0);
  ivan->SetContentXml(xml);
  EXPECT_FALSE(ivan->IsHidden());
  EXPECT_EQ(ivan->Numbers().GetItem(0), first) << "the same card keeps the list";

  QString searched;
  ivan->GetSearchText(searched);
  // The search text is name, e-mail and number joined by spaces in lower case, which is why the
  // searches below use lower case too.
  EXPECT_EQ(searched, QStringLiteral("иван кузнецов ik@grain.test 84951234567"));
  Contact(5002, QStringLiteral("<name>Иван Скрытый</name>"))->SetHidden(true);
  TElementList found;
  // Both searches write to the same list. Иван Кузнецов, who fits the name and the end of the
  // number, must be in it once, and the hidden Иван not at all.
  book->FindElementsByText(found, QStringLiteral("иван"));
  book->FindElementsByText(found, QStringLiteral("4567"));
  ASSERT_EQ(found.Count(), 1);
  EXPECT_EQ(found.GetItem(0), ivan);
}

}  // namespace
