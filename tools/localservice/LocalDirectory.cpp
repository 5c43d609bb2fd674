// The demo directory's people and its change records.
#include "tools/localservice/LocalDirectory.h"

#include <QStringList>
#include <algorithm>
#include <iterator>

#include "catalogs/UnitCatalogID.h"
#include "connection/UnitOvantProtocol.h"
#include "tests/peers/CatalogMessageBuilder.h"
#include "tools/localservice/LocalForums.h"
#include "tools/localservice/LocalTarsk.h"

namespace {

using B = CatalogMessageBuilder;

// The directory's time: records are dated once, so a client's fetch by time stays exact.
constexpr std::int32_t kDirectoryDate = 1704067200;
// Element ids within the settings catalog. They have to differ, since the server list and the
// version announcement are separate elements there.
constexpr std::int32_t kServersSettingID = 5;
constexpr std::int32_t kControlVersionSettingID = 6;

struct TNamed {
  std::int32_t Id;
  const char *Name;
  // Id of the element one level up that the constructor links this one to: a region for an
  // organisation, an organisation for a section. Regions are the top level, so their 0 is not
  // read.
  std::int32_t Parent;
};

const TNamed kRegions[] = {{1, "Омская область", 0}, {2, "Алтайский край", 0}};
const TNamed kOrgs[] = {{1, "ООО «Сибирское зерно»", 1},
                        {2, "АО «Омский элеватор»", 1},
                        {3, "ЗАО «Алтайская нива»", 2}};
// The Parent column, not the digits of the id, ties a section to its organisation. Captions may
// repeat: 12 and 31 share one, under organisations 1 and 3.
const TNamed kSections[] = {{11, "Закупки", 1},   {12, "Продажи", 1}, {21, "Приёмка", 2},
                            {22, "Логистика", 2}, {31, "Продажи", 3}, {32, "Бухгалтерия", 3}};

QString Utf(const char *text) { return QString::fromUtf8(text); }

// The card a person's information page is drawn with; his content names it and carries
// the values in its edit block, as the service's own directory does.
constexpr std::int32_t kPersonSkinID = 1;
const char kPersonSkin[] =
    "<html><body>"
    "<p><b><INPUT TYPE=\"TEXT\" NAME=\"lastname\"> <INPUT TYPE=\"TEXT\" NAME=\"firstname\"></b></p>"
    "<p>Организация: <INPUT TYPE=\"TEXT\" NAME=\"company_name_short\"></p>"
    "<p>Должность: <INPUT TYPE=\"TEXT\" NAME=\"user_position\"></p>"
    "<p>Телефон: <INPUT TYPE=\"TEXT\" NAME=\"user_phone\"></p>"
    "</body></html><edit Version=\"1.0\">\r\n</edit>\r\n";

// An organisation's card, drawn from its own values like a person's.
constexpr std::int32_t kOrgSkinID = 2;
// The five NAMEs here are the tags the constructor writes into an organisation's values, so a
// field renamed on one side has to be renamed on the other.
const char kOrgSkin[] =
    "<html><body>"
    "<p><b><INPUT TYPE=\"TEXT\" NAME=\"company_name\"></b></p>"
    "<p>Деятельность: <INPUT TYPE=\"TEXT\" NAME=\"company_activity\"></p>"
    "<p>Адрес: <INPUT TYPE=\"TEXT\" NAME=\"company_address\"></p>"
    "<p>Телефон: <INPUT TYPE=\"TEXT\" NAME=\"company_phone\"></p>"
    "<p>Почта: <INPUT TYPE=\"TEXT\" NAME=\"email\" EDITTYPE=\"email\"></p>"
    "</body></html><edit Version=\"1.0\">\r\n</edit>\r\n";

// An element's content: the card it is drawn with, and its values in the edit block.
QString CardContent(std::int32_t skinID, const QString &values) {
  // The values are appended after both arg calls, not passed through them, so a percent sign
  // followed by a digit in a person's or organisation's text is not taken for a placeholder.
  return QStringLiteral("<skin_cat>%1</skin_cat><skin_id>%2</skin_id><edit Version=\"1.0\">\r\n")
             .arg(cidSkins)
             .arg(skinID) +
         values + QStringLiteral("\r\n</edit>\r\n");
}

struct TOrgCard {
  const char *Activity, *Address, *Phone, *Email;
};
// In the order of kOrgs.
const TOrgCard kOrgCards[] = {
    {"Закупка и продажа зерна", "г. Омск, ул. Элеваторная, 12", "8 3812 100001", "info@sibzerno.example"},
    {"Приёмка, сушка и хранение зерна", "г. Омск, ул. Заводская, 3", "8 3812 100002", "office@omsk-elevator.example"},
    {"Выращивание и продажа пшеницы", "г. Барнаул, пр. Ленина, 40", "8 3852 100003", "sales@altniva.example"},
};

}  // namespace

const std::vector<TDemoPerson> &DemoPeople() {
  // Built on the first call and shared from then on, so the reference stays valid for the whole
  // run. Each person's section has to belong to his organisation, as 21 belongs to 2; nothing
  // checks this, and the constructor links him to both as given.
  static const std::vector<TDemoPerson> people{
      {20001, "Иванов Иван Петрович", 1, 11, "Менеджер по закупкам", nullptr, "ivanov"},
      {20002, "Петрова Анна Сергеевна", 1, 12, "Трейдер", nullptr, "petrova"},
      {20003, "Сидоров Олег Викторович", 2, 21, "Начальник приёмки", nullptr, "sidorov"},
      {20004, "Кузнецова Мария Андреевна", 2, 22, "Логист", "OnLine", nullptr},
      {20005, "Смирнов Алексей Игоревич", 3, 31, "Директор по продажам", "AWAY", nullptr},
      {20006, "Попова Елена Николаевна", 3, 32, "Главный бухгалтер", nullptr, nullptr},
      {20007, "Васильев Дмитрий Олегович", 1, 11, "Закупщик", "DND", nullptr},
      {20008, "Морозова Ольга Павловна", 1, 12, "Трейдер", "OnLine", nullptr},
      {20009, "Новиков Сергей Алексеевич", 2, 22, "Диспетчер", "NA", nullptr},
      {20010, "Фёдорова Татьяна Ивановна", 3, 31, "Менеджер", nullptr, nullptr},
      {20011, "Волков Андрей Степанович", 2, 21, "Лаборант", "OnLine", nullptr},
      {kEchoContactID, "Эхо Ворсилона (автоответчик)", 1, 12, "Отвечает на каждое сообщение",
       "OnLine", nullptr},
  };
  return people;
}

// Fills one builder for each change record and numbers them only afterwards, in a single loop.
// Without a registrar this gives six records; with one, the server list follows as the seventh.
TLocalDirectory::TLocalDirectory(const QString &sipHost) {
  B places, sections, people;
  places.Element(B::Insert, cidSkins, kPersonSkinID, QStringLiteral("Карточка сотрудника"), Utf(kPersonSkin));
  for (const TNamed &r : kRegions) places.Element(B::Insert, cidRegions, r.Id, Utf(r.Name));
  for (const TNamed &o : kOrgs) {
    places.Element(B::Insert, cidOrgs, o.Id, Utf(o.Name));
    places.Link(B::Insert, cidRegions, o.Parent, cidOrgs, o.Id, 1);
  }
  for (const TNamed &s : kSections) {
    sections.Element(B::Insert, cidSections, s.Id, Utf(s.Name));
    // The parent organisation is inserted by the places record, not by this one, so places has to
    // keep the lower number.
    sections.Link(B::Insert, cidOrgs, s.Parent, cidSections, s.Id, 1);
  }
  for (const TDemoPerson &p : DemoPeople()) {
    const QString name = Utf(p.Name);
    // The first word is the last name and the rest, joined again, the first name: "Иванов Иван
    // Петрович" gives "Иванов" and "Иван Петрович". A name of one word would leave the first name
    // empty.
    const QStringList parts = name.split(u' ');
    // The three texts go in with one arg call, which does not search the inserted text for
    // placeholders; the number then fills %4. The phone's last part comes from the id: 20001 %
    // 1000 + 200000 is 200001, and the echo contact's 20100 gives 200100.
    const QString content = CardContent(
        kPersonSkinID, QStringLiteral("<lastname>%1</lastname><firstname>%2</firstname>"
                                      "<user_position>%3</user_position><user_phone>8 3812 %4</user_phone>")
                           .arg(parts.value(0), parts.mid(1).join(u' '), Utf(p.Position))
                           .arg(p.Id % 1000 + 200000));
    people.Element(B::Insert, cidUsers, p.Id, name, content);
    // Two links for each person, so he is found under the organisation itself as well as under his
    // section.
    people.Link(B::Insert, cidOrgs, p.Org, cidUsers, p.Id, 1);
    people.Link(B::Insert, cidSections, p.Section, cidUsers, p.Id, 1);
  }
  // The organisations' cards came later than the rest: a record of their own, so that a
  // client that holds the first records gets them too.
  B cards;
  cards.Element(B::Insert, cidSkins, kOrgSkinID, QStringLiteral("Карточка организации"), Utf(kOrgSkin));
  // Cards are matched to organisations by position alone. This catches a missing or extra card,
  // but not two rows in a different order.
  static_assert(std::size(kOrgCards) == std::size(kOrgs));
  for (std::size_t i = 0; i < std::size(kOrgs); ++i) {
    const TNamed &o = kOrgs[i];
    const TOrgCard &card = kOrgCards[i];
    const QString content = CardContent(
        kOrgSkinID, QStringLiteral("<company_name>%1</company_name><company_activity>%2</company_activity>"
                                   "<company_address>%3</company_address><company_phone>%4</company_phone>"
                                   "<email>%5</email>")
                        .arg(Utf(o.Name), Utf(card.Activity), Utf(card.Address), Utf(card.Phone), Utf(card.Email)));
    // An update, because the places record has already inserted these organisations without
    // content. The name is repeated along with the new content.
    cards.Element(B::Update, cidOrgs, o.Id, Utf(o.Name), content);
  }
  // The forum boards came later still.
  B boards;
  // The message type is written in front of the board's own content, so board 1 starts with
  // <msg_type>4101</msg_type>. Notices carry a type word made from the same MsgType, which is how
  // they are matched to their board.
  for (const TDemoBoard &b : DemoBoards())
    boards.Element(B::Insert, cidForums, b.Id, Utf(b.Caption),
                   QStringLiteral("<msg_type>%1</msg_type>").arg(b.MsgType) + Utf(b.Content));
  // And the market's catalogs last.
  B market;
  AddTarskCatalogs(market);
  std::int32_t number = 0;
  // The order of this list fixes the numbers, from 1 for places to 6 for market. A record put in
  // between would shift the later ones, and a client that already holds those numbers would not be
  // sent the change.
  for (const B *records : {&places, &sections, &people, &cards, &boards, &market}) {
    ++number;
    // The date is the fixed base plus the number, so no two records share a date and both kinds of
    // fetch cut the list at the same place.
    records_.push_back(PeerUnits::Message{kLocalServerId, number, kServiceSender, TypeWord(),
                                          kDirectoryDate + number, 0, records->Text()});
  }
  // The server list names the registrar the soft-phone goes online with; the run script
  // keeps its port from run to run, so the record stays the same.
  if (sipHost.isEmpty()) return;
  B settings;
  settings.Element(B::Insert, cidSettings, kServersSettingID, QStringLiteral("Серверы"),
                   QStringLiteral("<OVANT_SETTINGS_TYPE>OVANT_SERVERS</OVANT_SETTINGS_TYPE><sip_host>%1</sip_host>")
                       .arg(sipHost));
  ++number;
  records_.push_back(PeerUnits::Message{kLocalServerId, number, kServiceSender, TypeWord(), kDirectoryDate + number,
                                        0, settings.Text()});
}

// Appends to records_, which has no lock although the sessions' threads read it through SinceTime
// and SinceNumbers. Call it before the directory is being served.
void TLocalDirectory::AddControlVersion(std::int32_t build, const QString &url) {
  B settings;
  // The address is put in last, so an escape such as %20 in it is not replaced by a later arg.
  settings.Element(B::Insert, cidSettings, kControlVersionSettingID, QStringLiteral("Версия"),
                   QStringLiteral("<OVANT_SETTINGS_TYPE>CONTROL_VERSION</OVANT_SETTINGS_TYPE><ver>%1</ver><url>%2</url>")
                       .arg(build)
                       .arg(url));
  // Carries on from the last record: 7 after the constructor's six, or 8 when the server list is
  // there.
  const std::int32_t number = records_.empty() ? 1 : records_.back().Number + 1;
  records_.push_back(PeerUnits::Message{kLocalServerId, number, kServiceSender, TypeWord(), kDirectoryDate + number,
                                        0, settings.Text()});
}

// Uses no member data, so the constructor can call it while records_ is still being filled. The
// message server compares the first word of a fetch with this value to recognise a directory
// request.
std::int32_t TLocalDirectory::TypeWord() const { return MakeMsgType(kDirectoryType, mbBoard); }

// The comparison is strict: a client that gives the date of record 3 gets records 4 onwards, and a
// time of 0 brings them all.
std::vector<PeerUnits::Message> TLocalDirectory::SinceTime(std::int32_t startTime) const {
  std::vector<PeerUnits::Message> out;
  for (const PeerUnits::Message &m : records_)
    if (m.Date > startTime) out.push_back(m);
  return out;
}

std::vector<PeerUnits::Message> TLocalDirectory::SinceNumbers(
    const std::vector<std::pair<std::int32_t, std::int32_t>> &known) const {
  // Stays 0 when the client does not name this server, and as numbers start at 1 it then gets
  // everything. Pairs of other servers are passed over; if this one is named twice, the higher
  // number counts.
  std::int32_t last = 0;
  for (const auto &[serverId, number] : known)
    if (serverId == kLocalServerId) last = std::max(last, number);
  std::vector<PeerUnits::Message> out;
  for (const PeerUnits::Message &m : records_)
    if (m.Number > last) out.push_back(m);
  return out;
}

// An unknown id and a person without a demo status both end in the empty answer: 20005 gives
// "AWAY", 20001 nothing. Whether someone is signed in is not known here; the message server looks
// at its sessions first.
QByteArray TLocalDirectory::Presence(std::int32_t id) const {
  for (const TDemoPerson &p : DemoPeople())
    if (p.Id == id && p.Presence) return QByteArray(p.Presence);
  return QByteArray();
}
