// The demo boards, their notices and the read-mark records of the local service.
#include "tools/localservice/LocalForums.h"

#include <QString>
#include <algorithm>
#include <iterator>

#include "connection/UnitOvantProtocol.h"
#include "core/base/Exception.h"
#include "core/base/UnitStrUtils.h"
#include "forums/UnitForumRecords.h"
#include "tools/localservice/LocalDirectory.h"

namespace {

struct TDemoNotice {
  // Board has to be the Id of an entry in DemoBoards(), because NoticeOf dereferences the lookup's
  // result without testing it.
  std::int32_t Board, Sender;
  const char *Subject, *Body;
  // Set only on notices of board 1, the one board whose content carries the important mark. The
  // tables have to keep to this themselves.
  bool Important;
};

// The boards' notices, oldest first; a few hours apart up to the service's start.
const TDemoNotice kNotices[] = {
    {1, 20002, "Пшеница 3 класс, 500 т",
     "[b]Продам пшеницу 3 класса[/b], 500 т.\r\nКлейковина 24%, влажность 13%.\r\n"
     "Склад: г. Омск. Цена 14 200 руб./т с НДС.",
     false},
    {2, 20001, "Куплю пшеницу 3 класса",
     "[b]Купим пшеницу 3 класса[/b] до 5 000 т.\r\nДоставка на элеватор в Омске, оплата по "
     "факту выгрузки.",
     false},
    {1, 20008, "Ячмень фуражный",
     "Продаём [b]ячмень фуражный[/b] 1 200 т, урожай этого года.\r\nОтгрузка по железной "
     "дороге, станция Омск-Восточный.",
     false},
    {3, 20005, "Обзор рынка за неделю",
     "[b]Пшеница[/b]: цены выросли на 2%.\r\n[b]Ячмень[/b]: без изменений.\r\n"
     "[i]Экспортные котировки растут третью неделю.[/i]",
     false},
    {2, 20003, "Закупка ячменя на элеватор",
     "Элеватор принимает ячмень, цена 11 500 руб./т.\r\nТребования: [list][*]влажность до "
     "14%[*]сорность до 2%[/list]",
     false},
    {1, 20005, "Пшеница 4 класс с элеватора",
     "[i]Алтайский край[/i], 2 000 т, протеин 11,5%.\r\nЦена договорная, возможна отсрочка.",
     false},
    {2, 20009, "Нужен транспорт",
     "Ищем [i]зерновозы[/i] на маршрут Омск — Новосибирск, 20 машин в неделю.", false},
    {1, 20010, "Овёс продовольственный",
     "Овёс 300 т, натура 480 г/л. Самовывоз.\r\n"
     "[url=https://altniva.example/oats]Подробнее на сайте[/url]",
     false},
    {3, 20002, "Прогноз урожая",
     "По оценкам аналитиков, валовой сбор зерна в Сибири составит 15 млн т.", false},
    {1, 20002, "Срочно: снижение цены",
     "[color=red][b]Снижаем цену на пшеницу 3 класса до 13 900 руб./т[/b][/color] до конца "
     "недели.",
     true},
    {2, 20001, "Куплю кукурузу", "Кукуруза фуражная 1 000 т, Омская область.", false},
    {1, 20007, "Рожь",
     "Рожь продовольственная 800 т.\r\n[list][*]влажность 14%[*]число падения 200 с"
     "[*]сорная примесь 1%[/list]",
     false},
    {2, 20011, "Приму образцы на анализ",
     "Лаборатория элеватора принимает образцы зерна. Результат за один день.", false},
    {3, 20008, "Экспортная пошлина", "Пошлина на пшеницу со следующей недели — 4 500 руб./т.",
     false},
    {1, 20008, "Горох жёлтый",
     "Горох 600 т, класс 2.\r\n[quote]Качество подтверждено протоколом лаборатории.[/quote]",
     false},
    {2, 20003, "Куплю овёс", "Овёс фуражный, 500 т, самовывоз.", false},
    {1, 20005, "Закрытие приёма заявок",
     "[b]Приём заявок на декабрьскую отгрузку закрывается в пятницу.[/b]", true},
    {2, 20006, "Закупка семян", "[u]Семенная пшеница[/u] сорта «Омская 36», 50 т.", false},
    {1, 20010, "Подсолнечник", "Подсолнечник масличностью 48%, 1 000 т. Алтайский край.", false},
    {3, 20005, "Цены на элеваторах",
     "[table][tr][td]Омск[/td][td]14 100[/td][/tr][tr][td]Барнаул[/td][td]13 800[/td][/tr]"
     "[/table]",
     false},
    {2, 20004, "Ищем склад",
     "Нужен склад напольного хранения на 2 000 т в Омске на три месяца.", false},
    {1, 20002, "Гречиха", "Гречиха 250 т, отгрузка автотранспортом.", false},
    {2, 20001, "Куплю рапс", "Рапс 700 т, масличность от 40%.", false},
    {1, 20007, "Пшеница 5 класс", "Пшеница 5 класса, 3 000 т, под фураж.", false},
    {3, 20010, "Спрос на фуражное зерно", "Спрос со стороны животноводов растёт.", false},
    {2, 20009, "Вагоны-зерновозы", "Ищем 10 вагонов-хопперов на январь.", false},
    {1, 20005, "Лён масличный", "Лён 400 т, масличность 46%.", false},
    {2, 20003, "Куплю горох", "Горох жёлтый 300 т.", false},
    {1, 20011, "Пшеница после подработки",
     "Пшеница 3 класса после очистки и сушки, 900 т.", false},
    {3, 20002, "Логистика", "Ставки железнодорожной перевозки выросли на 8% с начала года.",
     false},
    {2, 20007, "Куплю гречиху", "Гречиха 200 т, до конца месяца.", false},
    {1, 20008, "Нут", "Нут 150 т, калибр 7+.", false},
};

// What the demo traders post while the service runs, in turn.
const TDemoNotice kRunNotices[] = {
    {1, 20002, "Новая партия пшеницы",
     "Поступила новая партия: [b]пшеница 3 класса[/b], 700 т.", false},
    {2, 20001, "Срочно куплю ячмень", "Купим [b]ячмень[/b] 400 т, оплата сразу.", false},
    {1, 20005, "Изменение условий", "[color=red]Цены обновлены.[/color] Уточняйте у менеджера.",
     true},
    {3, 20008, "Котировки дня", "Пшеница 3 класса: 14 250 руб./т (+50).", false},
    {2, 20009, "Нужны машины", "Пять зерновозов на завтра, Омск.", false},
    {1, 20010, "Овёс в наличии", "Овёс 200 т, самовывоз.", false},
};

// The fixed notices are this far apart.
constexpr std::int32_t kNoticeStep = 2 * 60 * 60;
// As the service sends them: kept until the author takes them off.
constexpr std::int32_t kForeverTtl = -1;

// Looks a board up by its catalog id, as the notice tables name it; BoardOf does the same by type
// word, as messages name it.
const TDemoBoard *Board(std::int32_t id) {
  for (const TDemoBoard &b : DemoBoards())
    if (b.Id == id) return &b;
  return nullptr;
}

// Turns a table row into the message a client would receive. Server id, number and date come from
// the caller, since fixed notices and those of the run are numbered in separate sequences.
PeerUnits::Message NoticeOf(const TDemoNotice &n, std::int32_t serverId, std::int32_t number,
                            std::int32_t date) {
  TNoticeBody body;
  body.Kind = n.Important ? bkImportantNotice : bkNotice;
  // The board is named twice, by its id in the body and by the type word in the message. Both come
  // from n.Board, so they agree, which is also what Post demands of a user's notice.
  body.ForumId = n.Board;
  // The body is built from Windows-1251 text while the tables are UTF-8, so new table texts should
  // keep to characters that code page has.
  body.Subject = WideToAnsi1251(QString::fromUtf8(n.Subject));
  body.Body = WideToAnsi1251(QString::fromUtf8(n.Body));
  return PeerUnits::Message{serverId, number, n.Sender, TLocalForums::TypeWord(*Board(n.Board)),
                            date, kForeverTtl, BuildNoticeBody(body)};
}

}  // namespace

const std::vector<TDemoBoard> &DemoBoards() {
  // MsgType has to be different for each board: BoardOf returns the first match, so a second board
  // with the same type would never be found. The right named in the third board's content has to
  // equal kAnalyticsRight, which the message server grants to its accounts; the two are written
  // separately.
  static const std::vector<TDemoBoard> boards{
      {1, "Продажа зерна", 4101,
       "<descr>Предложения продавцов</descr><important>1</important><defsubscribe>1</defsubscribe>"},
      {2, "Покупка зерна", 4102, "<descr>Заявки покупателей</descr><defsubscribe>1</defsubscribe>"},
      {3, "Аналитика рынка", 4103,
       "<descr>Обзоры и прогнозы</descr><rights>analytics</rights><defsubscribe>1</defsubscribe>"},
  };
  return boards;
}

TLocalForums::TLocalForums(std::int32_t startTime) {
  const std::int32_t count = static_cast<std::int32_t>(std::size(kNotices));
  // Numbers run from 1 in table order and stay the same from run to run, while the dates move with
  // the start. With 32 rows the first is dated 32 * 2 = 64 hours back and the last 2 hours back,
  // so none lies in the future. Reordering the rows would give known numbers to other notices.
  for (std::int32_t i = 0; i < count; ++i)
    notices_.push_back(NoticeOf(kNotices[i], kBoardServerId, i + 1,
                                startTime - (count - i) * kNoticeStep));
}

// Static, so that NoticeOf can use it with no object at hand, and the single place where a board's
// type word is made.
std::int32_t TLocalForums::TypeWord(const TDemoBoard &board) {
  return MakeMsgType(board.MsgType, mbBoard);
}

// Null is an ordinary answer here: the message server calls this to tell board requests from
// directory ones, and Post to tell board messages from the rest.
const TDemoBoard *TLocalForums::BoardOf(std::int32_t typeWord) const {
  for (const TDemoBoard &b : DemoBoards())
    if (TypeWord(b) == typeWord) return &b;
  return nullptr;
}

// Unlike the directory's fetch, this one includes the given second. Dates are whole seconds and
// two notices may share one, so a client asking from its latest date may get a notice again but
// does not miss its neighbour.
std::vector<PeerUnits::Message> TLocalForums::SinceTime(std::int32_t typeWord, std::int32_t time) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<PeerUnits::Message> out;
  for (const PeerUnits::Message &m : notices_)
    if (m.TypeWord == typeWord && m.Date >= time) out.push_back(m);
  return out;
}

std::vector<PeerUnits::Message> TLocalForums::SinceNumbers(
    std::int32_t typeWord, const std::vector<std::pair<std::int32_t, std::int32_t>> &known) {
  // The last number held, kept apart for each server because the fixed notices and those of the
  // run are counted separately. It is filled before the lock is taken, as it touches nothing
  // shared.
  std::map<std::int32_t, std::int32_t> last;
  for (const auto &[serverId, number] : known) last[serverId] = std::max(last[serverId], number);
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<PeerUnits::Message> out;
  // Looking up a server the client did not name gives 0, so all its notices for this board pass.
  // For board 1 and the pair {2, 30}, fixed notice 32 is sent but not 31, which is on board 2,
  // together with every notice of board 1 from server 1.
  for (const PeerUnits::Message &m : notices_)
    if (m.TypeWord == typeWord && m.Number > last[m.ServerId]) out.push_back(m);
  return out;
}

PeerUnits::Message TLocalForums::NextNotice(std::int32_t number, std::int32_t date) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The counter only grows and the remainder picks the row, so with six rows the seventh call
  // posts the first text again, under the new number and date it was given.
  const TDemoNotice &n = kRunNotices[next_++ % std::size(kRunNotices)];
  notices_.push_back(NoticeOf(n, kLocalServerId, number, date));
  // Returned by value: the copy is made while the lock is still held, so the caller can push it
  // while other threads add to notices_.
  return notices_.back();
}

// The message is checked in full before the lock is taken and anything is stored, so a refusal
// leaves both notices_ and relay untouched. After false the message server goes on to treat the
// message as an ordinary one.
bool TLocalForums::Post(const PeerUnits::Message &sent, PeerUnits::Message &relay) {
  const TDemoBoard *board = BoardOf(sent.TypeWord);
  if (!board) return false;
  try {
    const TForumItem item = ReadForumItem(sent.Text);
    if (item.Kind == TForumItem::kOther) return false;
    // Only a notice has its board id compared; a deletion is accepted on its type word alone.
    if (item.Kind == TForumItem::kNotice && item.Notice.ForumId != board->Id) return false;
  } catch (const Exception &) {
    // A body that cannot be parsed counts as not meant for a board, so malformed input from a
    // client does not end its session here.
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // A deletion is stored as one more message and the notice it refers to is not removed. A later
  // fetch brings both, in the order they arrived.
  notices_.push_back(sent);
  relay = sent;
  return true;
}

void TLocalForums::KeepMarks(std::int32_t user, const PeerUnits::Message &record) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The first record of a user creates his list. Records are added and not merged, so each of his
  // installations can read what the others sent.
  marks_[user].push_back(record);
}

std::vector<PeerUnits::Message> TLocalForums::Marks(std::int32_t user, std::int32_t since) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<PeerUnits::Message> out;
  // Indexing creates an empty list for a user without marks, so even this read changes the map and
  // needs the lock. The given second is included, as in SinceTime.
  for (const PeerUnits::Message &m : marks_[user])
    if (m.Date >= since) out.push_back(m);
  return out;
}
