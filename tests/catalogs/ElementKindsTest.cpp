/*
 * Feeds catalog changes through the fixture's Receive, or adds elements directly, and checks what
 * each kind of element makes of its name and tagged content. Some kinds depend on another catalog:
 * bonds take their style from a setting, and stocks take the captions of their sorts from a
 * template. Later changes are therefore sent as further batches, and the elements already held are
 * read again. Stocks are also read back by a new client on the same data folder, which shows that
 * their names do not depend on the first client's memory.
 */
#include "catalogs/UnitCatalogBasis.h"
#include "catalogs/UnitCatalogBonds.h"
#include "catalogs/UnitCatalogCurrencies.h"
#include "catalogs/UnitCatalogForums.h"
#include "catalogs/UnitCatalogOrgs.h"
#include "catalogs/UnitCatalogSettings.h"
#include "catalogs/UnitCatalogStocks.h"
#include "core/UnitOvantHandler.h"
#include "tests/catalogs/CatalogStoreFixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class ElementKinds : public CatalogStoreFixture {
 protected:
  // Creates the settings catalog when it is absent, so a bare call is enough to have it in place
  // before changes arrive.
  TCatalogSettings &Settings() {
    return *dynamic_cast<TCatalogSettings *>(client->GetOrCreateCatalog(cidSettings));
  }
  // The stock information template with its sorts, a stock of sort 1 and one of an
  // unknown sort.
  void ReceiveStocks() {
    // The template's three lists match by position: sort 1 is "3 кл." and "Третий класс", sort 2
    // is "4 кл." and "Четвёртый класс". The last letter of the cod_rt tag is the Cyrillic U+0441,
    // not a Latin c; it is spliced in as a code so that the difference shows and a retyped tag
    // does not silently stop matching.
    Receive(
        B().Element(B::Insert, cidSkins, 3, QStringLiteral("stock info"),
                    QStringLiteral("<OVANT_DE_DOCUMENT_TYPE>DOC_STOCK_INFO"
                                   "</OVANT_DE_DOCUMENT_TYPE><INPUT TYPE=\"SELECT\" "
                                   "NAME=\"sort\" VALUES=\"1|2\" SHORTVALUES=\"3 кл.|4 кл.\" "
                                   "OPTIONS=\"Третий класс|Четвёртый класс\">"))
            .Element(B::Insert, cidStockEmitents, 1, QStringLiteral("Пшеница"),
                     QStringLiteral("<sort>1</sort><cod_rt") + QChar(0x0441) +
                         QStringLiteral(">PSH</cod_rt") + QChar(0x0441) + QStringLiteral(">"))
            .Element(B::Insert, cidStockEmitents, 2, QStringLiteral("Ячмень"), QStringLiteral("<sort>9</sort>")));
  }
  // A new client on the same store, as at the next start.
  void Restart() {
    // The data folder has to be set before the bridge opens, because the store is opened from
    // there. The users catalog is handed over again, as it now comes from the new client.
    client = std::make_unique<TBaseCatalogClient>();
    SetUsersCatalog(client->GetOrCreateCatalog(cidUsers));
    client->SetDataFolder(dir.path());
    // A failed ASSERT leaves only this helper; the calling test would run on.
    ASSERT_TRUE(client->Bridge().Open()) << client->Bridge().LastError().toStdString();
  }
};

TEST_F(ElementKinds, SettingsAreFoundByTypeAndReadFromTheStore) {
  // Ids 5 and 9 carry the same type on purpose, so that the lookup has to choose between them.
  Receive(B().Element(B::Insert, cidSettings, 5, QStringLiteral("servers"),
                      QStringLiteral("<OVANT_SETTINGS_TYPE>OVANT_SERVERS</OVANT_SETTINGS_TYPE>"
                                     "<Count>1</Count><ip_1>127.0.0.1</ip_1>"))
              .Element(B::Insert, cidSettings, 9, QStringLiteral("servers, new"),
                       QStringLiteral("<OVANT_SETTINGS_TYPE>OVANT_SERVERS</OVANT_SETTINGS_TYPE>"
                                      "<Count>2</Count>"))
              .Element(B::Insert, cidSettings, 11, QStringLiteral("tasks"),
                       QStringLiteral("<OVANT_SETTINGS_TYPE>TASKS_SYSTEM</OVANT_SETTINGS_TYPE>"
                                      "<vipusers>2:101, 1:7, 2:20001</vipusers>")));
  EXPECT_EQ(Settings().FindSetting(QStringLiteral("OVANT_SERVERS"))->ID(), 5);
  EXPECT_EQ(client->GetSettingTag(QStringLiteral("OVANT_SERVERS"), QStringLiteral("ip_1")),
            QStringLiteral("127.0.0.1"));
  // The setting exists but lacks this tag, so the caller's default comes back.
  EXPECT_EQ(client->GetSettingTag(QStringLiteral("OVANT_SERVERS"), QStringLiteral("sip_host"),
                                  QStringLiteral("нет")),
            QStringLiteral("нет"));
  // Only references into catalog 2 are kept, in their order: 1:7 is dropped, and the spaces after
  // the commas do no harm.
  EXPECT_EQ(Settings().VipUsers(), (std::vector<int>{101, 20001}));

  // With 5 gone, the other setting of the same type takes over, and tags are read from it: Count
  // is now 2.
  Receive(B().Element(B::Delete, cidSettings, 5), 2);
  EXPECT_EQ(Settings().FindSetting(QStringLiteral("OVANT_SERVERS"))->ID(), 9);
  EXPECT_EQ(client->GetSettingTag(QStringLiteral("OVANT_SERVERS"), QStringLiteral("Count")),
            QStringLiteral("2"));
  // A type that no setting carries gives empty text.
  EXPECT_TRUE(client->GetSettingText(QStringLiteral("CONTROL_VERSION")).isEmpty());
}

TEST_F(ElementKinds, ChangedSettingsAreKnownWhileTheNoticeRuns) {
  // The flags are recorded inside the handler because they hold only while the notice runs; the
  // last check of the test finds the flag cleared.
  std::vector<std::pair<bool, bool>> seen;  // (servers changed, version changed)
  TOvantEvents listener;
  listener.OnEvent = [&](QObject *, TMessage &message) {
    if (message.Msg != evSettingsCatalogChanged) return;
    seen.emplace_back(client->IsSettingChanged(QStringLiteral("OVANT_SERVERS")),
                      client->IsSettingChanged(QStringLiteral("CONTROL_VERSION")));
  };
  Settings();  // as the receiver's first load makes it, before any change arrives
  // Two settings arrive in this batch but add a single entry to seen, so the notice goes out once
  // for a batch, not once for an element. Both types are marked as changed in it.
  Receive(
      B().Element(B::Insert, cidSettings, 5, QStringLiteral("servers"),
                  QStringLiteral("<OVANT_SETTINGS_TYPE>OVANT_SERVERS</OVANT_SETTINGS_TYPE>"))
          .Element(B::Insert, cidSettings, 6, QStringLiteral("version"),
                   QStringLiteral("<OVANT_SETTINGS_TYPE>CONTROL_VERSION</OVANT_SETTINGS_TYPE>")));
  // Only the version is updated here, so the servers flag from the first batch must not carry
  // over: the second entry is (false, true).
  Receive(B().Element(B::Update, cidSettings, 6, QStringLiteral("version"),
                      QStringLiteral("<OVANT_SETTINGS_TYPE>CONTROL_VERSION</OVANT_SETTINGS_TYPE>"
                                     "<ver>120</ver>")),
          2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(true, true));
  EXPECT_EQ(seen[1], std::make_pair(false, true));
  EXPECT_FALSE(client->IsSettingChanged(QStringLiteral("CONTROL_VERSION")));
}

TEST_F(ElementKinds, BondsTakeTheirNameAndStatusStyle) {
  // The styles setting pairs a status (_k_0) with a style (_s_0) by index. Its count says 2 while
  // only pair 0 is present, and the missing pair must not disturb the first.
  Receive(B().Element(B::Insert, cidSettings, 5, QStringLiteral("styles"),
                      QStringLiteral("<OVANT_SETTINGS_TYPE>OVANT_BOND_STATUS_STYLE"
                                     "</OVANT_SETTINGS_TYPE><count_bondstatusstyle>2"
                                     "</count_bondstatusstyle><bondstatusstyle_k_0>погашен"
                                     "</bondstatusstyle_k_0><bondstatusstyle_s_0>catFontColor:"
                                     "clGray;</bondstatusstyle_s_0>"))
              .Element(B::Insert, cidBondTypes, 1, QStringLiteral("Группа"), QString())
              .Element(B::Insert, cidBonds, 10, QStringLiteral("что угодно"),
                       QStringLiteral("<bond_issuer>Минфин</bond_issuer><issue_number>26207"
                                      "</issue_number><status>погашен</status>"))
              .Element(B::Insert, cidBonds, 11, QStringLiteral("x"),
                       QStringLiteral("<bond_issuer>ОАО Хлеб</bond_issuer><status>в обращении"
                                      "</status>"))
              .Link(B::Insert, cidBondTypes, 1, cidBonds, 10, 0));
  const TBaseElement *bond = client->FindElement(10, cidBonds);
  // The received name is replaced by issuer and issue number, so "что угодно" does not survive.
  EXPECT_EQ(bond->Name(), QStringLiteral("Минфин 26207"));
  ASSERT_NE(bond->GetStyle(), nullptr);
  EXPECT_EQ(bond->GetStyle()->Cat.FontColor, clGray);
  EXPECT_EQ(client->FindElement(11, cidBonds)->GetStyle(), nullptr) << "a status without a style";
  // The link from the bond type sets the group but, as the parent count shows, adds no parent.
  EXPECT_EQ(dynamic_cast<const TBondElement *>(bond)->Group(),
            client->FindElement(1, cidBondTypes));
  EXPECT_EQ(bond->ParentCount(), 0) << "a bond group is a group, not a parent";

  // Only the setting is sent again, not the bond. The bond pointer taken earlier stays in use, so
  // the new colour must reach the element already held.
  Receive(B().Element(B::Update, cidSettings, 5, QStringLiteral("styles"),
                      QStringLiteral("<OVANT_SETTINGS_TYPE>OVANT_BOND_STATUS_STYLE"
                                     "</OVANT_SETTINGS_TYPE><count_bondstatusstyle>1"
                                     "</count_bondstatusstyle><bondstatusstyle_k_0>погашен"
                                     "</bondstatusstyle_k_0><bondstatusstyle_s_0>catFontColor:"
                                     "clRed;</bondstatusstyle_s_0>")),
          2);
  EXPECT_EQ(bond->GetStyle()->Cat.FontColor, clRed) << "reloaded when the setting changed";
  // Deleting the link must clear the group as well, or the bond would go on naming a type it no
  // longer belongs to.
  Receive(B().Link(B::Delete, cidBondTypes, 1, cidBonds, 10, 0), 3);
  EXPECT_EQ(dynamic_cast<const TBondElement *>(bond)->Group(), nullptr);
}

TEST_F(ElementKinds, StocksNameTheirSort) {
  ReceiveStocks();
  const auto *wheat =
      dynamic_cast<const TStockElement *>(client->FindElement(1, cidStockEmitents));
  // The short caption of sort 1 is appended to the received name: "Пшеница" and "3 кл." give
  // "Пшеница 3 кл.".
  EXPECT_EQ(wheat->Name(), QStringLiteral("Пшеница 3 кл."));
  EXPECT_EQ(wheat->TradingCode(), QStringLiteral("PSH"));
  EXPECT_EQ(client->FindElement(2, cidStockEmitents)->Name(), QStringLiteral("Ячмень"))
      << "an unknown sort";
  auto *stocks = dynamic_cast<TCatalogStocks *>(client->GetCatalog(cidStockEmitents));
  QString text;
  // Asked directly for an unknown sort, the catalog returns the key itself, 9, whereas the
  // element's name above is left without any suffix.
  stocks->GetShortSortName(QStringLiteral("9"), true, text);
  EXPECT_EQ(text, QStringLiteral("9"));
  EXPECT_EQ(stocks->FullSortNames().GetValue(QStringLiteral("2"), QString()),
            QStringLiteral("Четвёртый класс"));
}

// A stock filled while the store is loaded reads its template from the store again.
TEST_F(ElementKinds, StocksLoadedFromTheStoreNameTheirSort) {
  ReceiveStocks();
  Restart();
  // Both ways of loading are tried, a chosen list of catalogs and then everything. Each starts
  // from a new client, so nothing kept by the previous load can supply the captions.
  client->LoadCatalogs({}, {}, {cidSkins, cidStockEmitents});
  EXPECT_EQ(client->FindElement(1, cidStockEmitents)->Name(), QStringLiteral("Пшеница 3 кл."));
  Restart();
  client->LoadAll();
  EXPECT_EQ(client->FindElement(1, cidStockEmitents)->Name(), QStringLiteral("Пшеница 3 кл."));
}

TEST_F(ElementKinds, CurrenciesOrganisationsSectionsForums) {
  // The rates come with a decimal comma, with a decimal point and as a word, to cover both
  // notations and a text that is no number.
  Receive(B().Element(B::Insert, cidCurrency, 1, QStringLiteral("Доллар"),
                      QStringLiteral("<iso_text>USD</iso_text><iso_number>840</iso_number>"
                                     "<exchange_rate>92,4567</exchange_rate>"))
              .Element(B::Insert, cidCurrency, 2, QStringLiteral("Евро"),
                       QStringLiteral("<exchange_rate>99.1</exchange_rate>"))
              .Element(B::Insert, cidCurrency, 3, QStringLiteral("?"),
                       QStringLiteral("<exchange_rate>много"
                                      "</exchange_rate>"))
              .Element(B::Insert, cidSections, 4, QStringLiteral("Отдел"),
                       QStringLiteral("<chief_id>2:20001</chief_id><deputy_chief_id>2:20002 "
                                      "1:7 2:20003</deputy_chief_id>"))
              .Element(B::Insert, cidForums, 8, QStringLiteral("Форум"),
                       QStringLiteral("<msg_type>77</msg_type><defsubscribe>1</defsubscribe>")));
  const auto *usd = dynamic_cast<const TCurrencyElement *>(client->FindElement(1, cidCurrency));
  // 92,4567 is read with its comma as the decimal sign and rounded to three places, giving 92.457.
  EXPECT_DOUBLE_EQ(usd->Rate(), 92.457);
  EXPECT_EQ(usd->IsoNumber(), 840);
  // The content names no minor unit, so it is 0, unlike the 2 of the default currency below.
  EXPECT_EQ(usd->MinorUnit(), 0);
  EXPECT_DOUBLE_EQ(
      dynamic_cast<const TCurrencyElement *>(client->FindElement(2, cidCurrency))->Rate(), 99.1);
  // A rate that cannot be read becomes 0.
  EXPECT_DOUBLE_EQ(
      dynamic_cast<const TCurrencyElement *>(client->FindElement(3, cidCurrency))->Rate(), 0);
  // The rouble was not among the currencies received; the catalog supplies it by itself.
  const auto &rouble =
      dynamic_cast<TCatalogCurrencies *>(client->GetCatalog(cidCurrency))->DefaultCurrency();
  EXPECT_EQ(rouble.Name(), QStringLiteral("RUB"));
  EXPECT_EQ(rouble.MinorUnit(), 2);

  const auto *section = dynamic_cast<const TSectionElement *>(client->FindElement(4, cidSections));
  EXPECT_EQ(section->Chief(), 20001);
  // Deputies are separated by spaces here, and the reference into catalog 1 is skipped just as in
  // the VIP list.
  EXPECT_EQ(section->Deputies(), (std::vector<int>{20002, 20003}));

  auto *forum = dynamic_cast<TForumElement *>(client->FindElement(8, cidForums));
  EXPECT_EQ(forum->MsgType(), 77);
  EXPECT_TRUE(forum->Subscribed());
  forum->SetAvailable(false);
  EXPECT_TRUE(forum->IsDeleted()) << "an unreachable forum counts as deleted";
  // Important messages are part of the new ones, so their count may not exceed the total: with 3
  // new and 2 important, lowering the total to 1 lowers the important to 1 too.
  forum->SetNewCount(3);
  forum->SetNewImportantCount(2);
  forum->SetNewCount(1);
  EXPECT_EQ(forum->NewImportantCount(), 1);
  // The forum is still marked unavailable at this point, yet its one new message counts.
  EXPECT_TRUE(dynamic_cast<TCatalogForums *>(client->GetCatalog(cidForums))->HasNewMessages());

  auto *organisations = client->GetOrCreateCatalog(cidOrgs);
  // The element class must be set before the element is added, since it decides what type
  // AddElement creates.
  organisations->SetElementClass(&CreateElementOf<TOrgElement>);
  const TBaseElement *org = organisations->AddElement(70, QStringLiteral("ООО"), 0,
                                                      QStringLiteral("<email> o@g.test </email>"));
  QString email;
  GetElementEmail(org, email);
  // The spaces around the address inside the tag are trimmed.
  EXPECT_EQ(email, QStringLiteral("o@g.test"));
}

TEST_F(ElementKinds, ForumCountersPostOnlyTheirEdges) {
  auto *forum = dynamic_cast<TForumElement *>(
      client->GetOrCreateCatalog(cidForums)->AddElement(8, QStringLiteral("Форум"), 0, QString()));
  int posted = 0;
  TOvantEvents listener;
  listener.OnEvent = [&](QObject *, TMessage &message) {
    if (message.Msg == evElementStateChanged && message.WParam == cidForums && message.LParam == 8)
      ++posted;
  };
  // 0 to 1 crosses an edge and posts, 1 to 5 stays above zero and does not, and 5 to 0 posts
  // again, which makes two.
  forum->SetNewCount(1);
  forum->SetNewCount(5);
  forum->SetNewCount(0);
  // Lets queued notices reach the listener before they are counted.
  QCoreApplication::processEvents();
  EXPECT_EQ(posted, 2) << "none to some, some to none";
}

TEST_F(ElementKinds, BasisUserStyleOverContentStyle) {
  auto *basis = dynamic_cast<TBasisElement *>(
      client->GetOrCreateCatalog(cidTarskBasises)
          ->AddElement(
              1, QStringLiteral("Базис"), 0,
              QStringLiteral(
                  "<bgcolor>clYellow</bgcolor><fontcolor>nonsense</fontcolor><fsBold>1</fsBold>")));
  ASSERT_NE(basis, nullptr);
  EXPECT_EQ(basis->Background(), clYellow);
  // An unreadable colour gives 0, which is also the value of black; HasFontColor is what tells the
  // two apart.
  EXPECT_EQ(basis->FontColor(), 0u);
  EXPECT_TRUE(basis->HasBackground());
  EXPECT_FALSE(basis->HasFontColor());

  // Digits in the user text are font style numbers: 0 bold, 1 italic, 2 underline. The 1 adds
  // italic to the bold from the content, but without a colour it does not count as a user style,
  // and the next content change wipes it.
  basis->SetUserStyleText(QStringLiteral("1"));
  EXPECT_EQ(basis->FontStyle(), TStyleRecord::kBold | TStyleRecord::kItalic);
  EXPECT_FALSE(basis->HasUserStyle());
  basis->UpdateNameContent(QStringLiteral("Базис"), QStringLiteral("<fsUnderline>1</fsUnderline>"));
  EXPECT_EQ(basis->FontStyle(), TStyleRecord::kUnderline) << "a digit alone is no override";

  // The suffix f marks a font colour and b a background, so $00FF00b is a lime background. "bad"
  // and "xb" are skipped, and the latter does not disturb the background already read.
  basis->SetUserStyleText(QStringLiteral("0,clRedf,$00FF00b,bad,xb"));
  EXPECT_TRUE(basis->HasUserStyle());
  EXPECT_EQ(basis->FontColor(), clRed);
  EXPECT_EQ(basis->Background(), clLime);
  QString text;
  basis->GetUserStyleText(text);
  // The 2 comes from the underline in the content and the 0 from the user text; colours are
  // written back by name, so $00FF00 returns as clLime.
  EXPECT_EQ(text, QStringLiteral("0,2,clRedf,clLimeb"));
  basis->UpdateNameContent(QStringLiteral("Базис"), QString());
  EXPECT_EQ(basis->FontColor(), clRed) << "an override outlives content changes";
  // The content is empty by now, so the reset falls back to the window colour and not to the
  // yellow of the first content.
  basis->ResetUserStyle();
  EXPECT_EQ(basis->Background(), clWindow);
}

}  // namespace
