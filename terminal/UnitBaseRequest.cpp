/*
 * Gives a request its data, its wording and its place in the terminal's lists. ReadRow or Assign
 * fills the fields, Place then enters the request into the list that GetCategoryList names, and
 * from there SetStatus moves it whenever the status changes. Until it is placed, a request keeps
 * its tags as bare text and leaves the owner's lists alone, which lets the loader thread fill it.
 * GetInsertValues and WriteBody take the data out again, to a database row and to a withdrawal
 * message.
 */
#include "terminal/UnitBaseRequest.h"

#include <cmath>
#include <cstdlib>

#include "catalogs/UnitCatalogUsers.h"
#include "connection/UnitOvantMsgStream.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitTerminalBridge.h"

namespace {

struct TStatusTexts {
  const char *Caption;
  const char *Mark;
};

// Indexed by the status number itself, so the order of rows must follow the status constants;
// KnownStatus bounds the index to 0 through 7.
constexpr TStatusTexts kStatusTexts[] = {
    {"Сохранена", "С"},
    {"Отправляется", "О"},
    {"Отправлена", "="},
    {"Не удалось отправить по причине", "НО"},
    {"К удалению", "КУ"},
    {"Отправляется команда на удаление", "ОУ"},
    {"Удалена", "У"},
    {"Удаление отправить не удалось причина", "НУ"},
};

bool KnownStatus(std::int32_t status) {
  return status >= 0 && status < std::int32_t(std::size(kStatusTexts));
}

// The letters of the servers 1 to 8 leave out "F"; later servers go on through the
// alphabet, and past it show their number.
QString ServerLetter(std::int32_t serverId) {
  static const QString letters = QStringLiteral("ABCDEGHIJKLMNOPQRSTUVWXYZ");
  if (serverId == 0) return QStringLiteral("Л");
  // Id 6 gives "G" and id 25 gives "Z"; 26 falls through to "#26/", as do negative ids.
  if (serverId > 0 && serverId <= letters.size()) return letters.mid(serverId - 1, 1);
  return u'#' + QString::number(serverId) + u'/';
}

QString DayWord(std::int64_t days) {
  const std::int64_t n = std::llabs(days);
  // A tens digit of 1 overrides the last digit: 11 and 112 take "дней", while 21 takes "день" and
  // 22 "дня".
  if (n % 100 / 10 == 1) return QStringLiteral("дней");
  switch (n % 10) {
    case 1:
      return QStringLiteral("день");
    case 2:
    case 3:
    case 4:
      return QStringLiteral("дня");
    default:
      return QStringLiteral("дней");
  }
}

double RoundedToCents(double value) {
  return std::round(value * 100.0) / 100.0;
}

}  // namespace

QString GetNumberText(std::int32_t serverId, std::int32_t number) {
  QString digits = QString::number(number);
  // Server 1 with number 1234567 reads "A123-4567"; one or two digits stay unbroken.
  if (digits.size() >= 3) digits.insert(3, u'-');
  return ServerLetter(serverId) + digits;
}

QString LifetimeText(std::int32_t seconds) {
  // Whole days, rounded down: 86399 seconds read "Сегодня", 90000 read "1 день".
  const std::int64_t days = seconds / 86400;
  switch (days) {
    case 0:
      return QStringLiteral("Сегодня");
    case 7:
      return QStringLiteral("Неделя");
    case 14:
      return QStringLiteral("2 недели");
    case 30:
    case 31:
      return QStringLiteral("Месяц");
    case 60:
    case 61:
      return QStringLiteral("2 месяца");
    case 90:
    case 91:
      return QStringLiteral("3 месяца");
    case 180:
    case 181:
    case 182:
      return QStringLiteral("Полгода");
    case 365:
    case 366:
      return QStringLiteral("Год");
    default:
      return QString::number(days) + u' ' + DayWord(days);
  }
}

QString StatusCaption(std::int32_t status) {
  return KnownStatus(status) ? QString::fromUtf8(kStatusTexts[status].Caption) : QString();
}

// Two users without an organization are not colleagues, and neither is an unknown (null) user.
bool AreColleagues(const TUserElement *a, const TUserElement *b) {
  return a && b && a->HasOrganization() && b->HasOrganization() &&
         a->GetOrganization() == b->GetOrganization();
}

TBaseRequest::TBaseRequest(TBaseTerminal *owner) : owner_(owner) {}

TBaseRequest::~TBaseRequest() = default;

void TBaseRequest::Assign(const TBaseRequest &source) {
  ServerId = source.ServerId;
  Number = source.Number;
  SetStatus(source.Status());
  SenderId = source.SenderId;
  ToolId = source.ToolId;
  Lifetime = source.Lifetime;
  Operation = source.Operation;
  Comment = source.Comment;
  Note = source.Note;
  tagsText_ = source.tagsText_;
  tagsIndex_ = source.tagsIndex_;
  Price = source.Price;
  Volume = source.Volume;
  // The copy is dated now instead of taking the source's date, so its lifetime runs anew.
  Date = std::int32_t(owner_ ? owner_->Now() : 0);
}

void TBaseRequest::Place() {
  if (!placed_) PlaceInLists();
}

void TBaseRequest::PlaceInLists() {
  // Set before GetCategoryList is asked, because the list it names depends on the placing as well
  // as on status and side.
  placed_ = true;
  if (!Author) Author = owner_->FindUser(SenderId);
  TBaseTerminal::RemoveFrom(owner_->unplaced_, this);
  // Interning waits until here since it changes the owner's table of tags, which belongs to the
  // GUI thread.
  tagsIndex_ = owner_->InternTags(tagsText_, &tagsText_);
  owner_->GetCategoryList(*this).push_back(this);
}

void TBaseRequest::ReadRow(const TBridgeSelect &row) {
  ServerId = row.FieldAsInteger(rcServerId);
  Number = row.FieldAsInteger(rcNumber);
  SenderId = row.FieldAsInteger(rcSenderId);
  Operation = std::uint8_t(row.FieldAsInteger(rcOperation));
  ToolId = row.FieldAsInteger(rcToolId);
  SetTagsText(row.FieldAsString(rcTagsStr));
  Date = row.FieldAsInteger(rcDateBeg);
  Lifetime = row.FieldAsInteger(rcTtl);
  SetStatus(row.FieldAsInteger(rcStatus));
  Price = row.FieldAsFloat(rcPrice);
  Volume = row.FieldAsFloat(rcTarskVolume);
  Comment = row.FieldAsString(rcComment);
  Note = row.FieldAsString(rcNote);
}

void TBaseRequest::GetInsertValues(TSqlParams &values) const {
  // Emptied first, so a reused buffer carries nothing over from an earlier row.
  values.clear();
  values.resize(rcColumnCount);
  values[rcServerId] = ServerId;
  values[rcNumber] = Number;
  values[rcSenderId] = SenderId;
  values[rcOperation] = int(Operation);
  values[rcAutoCalculate] = 4;  // no price derived from the other
  values[rcReserved] = 0;
  values[rcToolId] = ToolId;
  values[rcTagsStr] = tagsText_;
  values[rcDateBeg] = Date;
  values[rcRegion] = 0;
  values[rcTtl] = Lifetime;
  values[rcStatus] = status_;
  values[rcErrorStr] = QString();
  // Stored to the cent, as the request's own readers always kept them.
  values[rcPrice] = RoundedToCents(Price);
  values[rcPriceInValute] = 0.0;
  values[rcTarskVolume] = RoundedToCents(Volume);
  values[rcComment] = Comment;
  values[rcNote] = Note;
  values[rcContent] = QString();
}

bool TBaseRequest::ParseBody(const QByteArray &, MsgRef &) {
  return false;
}

// The base class can write a withdrawal only: in any other status it returns false with the stream
// untouched. The body is a delete header, a header of the request's side, then the identity as
// server and number.
bool TBaseRequest::WriteBody(TOvantMsgStream &stream, const std::optional<MsgRef> &) const {
  if (status_ != rsToDelete && status_ != rsDeleteSending && status_ != rsDeleteFailed)
    return false;
  const std::uint8_t side = Operation == opBuy ? owner_->BuyBodyKind : owner_->SaleBodyKind;
  stream.WriteHeader(1, 1, owner_->BodySubKind, bkDelete);
  stream.WriteHeader(1, 1, owner_->BodySubKind, side);
  stream.WriteInt(ServerId);
  stream.WriteInt(Number);
  return true;
}

void TBaseRequest::SetStatus(std::int32_t status) {
  if (status == status_) return;
  // The old list must be found before status_ changes, as GetCategoryList goes by the current
  // status; afterwards it would name the new list and the request would stay in the old one too.
  std::vector<TBaseRequest *> *from = placed_ ? &owner_->GetCategoryList(*this) : nullptr;
  status_ = status;
  if (placed_) owner_->MoveToCategory(this, from);
}

void TBaseRequest::SetTagsText(const QString &text) {
  tagsText_ = text;
  tagsIndex_ = placed_ ? owner_->InternTags(text, &tagsText_) : -1;
}

bool TBaseRequest::IsOwn() const {
  // The zero test matters before the first SetUser, when UserId() is 0 and would match a request
  // without a sender.
  if (SenderId != 0 && SenderId == owner_->UserId()) return true;
  return AreColleagues(Author, owner_->UserElement());
}

bool TBaseRequest::IsSentByUser() const {
  return SenderId != 0 && SenderId == owner_->UserId();
}

QString TBaseRequest::GetStatusMark() const {
  // A status outside the table stays visible as its number, for example "UN9".
  if (!KnownStatus(status_)) return QStringLiteral("UN") + QString::number(status_);
  if (IsOwn()) return QString::fromUtf8(kStatusTexts[status_].Mark);
  // Other people's requests carry a mark only once deleted; the sending states concern just the
  // user and his colleagues.
  return status_ == rsDeleted ? QString::fromUtf8(kStatusTexts[rsDeleted].Mark) : QString();
}
