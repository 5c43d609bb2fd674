// Error texts of the connection, keyed as the service and the Windows socket layer
// number them.
#include "connection/UnitOvantErrors.h"

#include <array>
#include <cerrno>
#include <netdb.h>

namespace {

// Turns a pair of error kind and code into the text shown for it, and Linux errors into the codes
// the socket texts are keyed by. GetJobErrorText picks the lookup by kind. Sparse tables are rows
// of CodeText scanned by FindText, while the client and socket tables are indexed by position. A
// system failure passes through SocketCodeFromErrno or SocketCodeFromResolver first, and the
// result then goes to GetSocketErrorText. The tables are constant and the functions keep no state,
// so the lookups can be called in whatever order suits.
struct CodeText {
  int code;
  const char *text;
};

// Matched by code, not by position, so the numbering may have gaps: 36 to 39 have no row and get
// the numbered fallback of GetServerErrorText. Codes must stay unique, since the scan stops at the
// first match.
const CodeText kServerTexts[] = {
    {1, "Неизвестная ошибка"},
    {2, "Неизвестная команда"},
    {3, "Нет соответствующих прав"},
    {4, "Нет такого почтового ящика"},
    {5, "Почтовый ящик полон (old)"},
    {6, "Нет такого сообщения (old)"},
    {7, "Неправильный формат команды"},
    {8, "Не поддерживается этим сервером"},
    {9, "Неправильная группа типов"},
    {10, "Недопустимая версия протокола"},
    {11, "Неверный пароль"},
    {12, "Несуществующий id пользователя"},
    {13, "Ошибка в процессе авторизации на сервер"},
    {14, "Нет такого типа"},
    {15, "Неверная административная запись"},
    {16, "Превышено максимальное количество посланных сообщений"},
    {17, "Уже работает клиент с таким id"},
    {18, "Клиент с таким id использует другой IP (old)"},
    {19, "Этот сервер не может принять это сообщение"},
    {20, "Сжатые данные повреждены"},
    {21, "Ошибка при работе с базой данных(внутренняя ошибка сервера)"},
    {22, "Неверный формат команды"},
    {23, "Неверная подпись под документом"},
    {24, "Неверный сертификат"},
    {25, "Неверный OvantID в запросе на издание сертификата"},
    {26, "Неверный алгоритм подписи"},
    {27, "Ошибка при получении публичного ключа менеджера"},
    {28, "Такой публичный ключ уже используется"},
    {29, "Неверный формат публичного ключа"},
    {30, "Ошибка в расширениях в заявке"},
    {31, "Вторая подпись от менеджера из той же группы"},
    {32, "Ошибка в расширениях"},
    {33, "Нельзя восстановить аннулированный сертификат"},
    {34, "Нет подписки на форум"},
    {35, "Пользователь заблокирован"},
    {40, "объект не изменился"},
    {41, "нет такой подписки (C_UNSUBSCRIBE)"},
    {42, "нет такого объекта"},
    {43, "клиент находится в off-line"},
    {44, "клиент имеет статус on-line в другом соединении"},
    {45, "у Вас нет прав выхода в \"Онлайн\""},
    {50, "Необходимо обновить версию приложения"},
    {60, "Внутренняя ошибка сервера"},
    {61, "Истекло время ожидания"},
    {62, "Внутренняя ошибка сервера, хранение данных"},
    {63, "Внутренняя ошибка сервера, сертификаты и подписи"},
};

// The position is the code, so a row inserted or removed in the middle shifts the meaning of those
// after it: index 3 must stay kUserErrCancelled and index 18 kUserErrGroupCancelled. A new text
// goes at the end, together with the array size.
const std::array<const char *, 19> kClientTexts = {
    "",
    "Получена недопустимая команда",
    "Неверный формат команды",
    "Отменено пользователем",
    "Сервер разорвал соединение",
    "Неизвестный протокол",
    "Неизвестная версия прокси",
    "Истекло время выполнения операции",
    "Не указан адрес сервера",
    "Ошибка отправки буфера",
    "Ошибка получения буфера",
    "указан несуществующий IP адресс",
    "Невозможно определить IP адресс. DNS сервер не отвечает",
    "Неизвестная версия протокола прокси",
    "Нет допустимых методов использования указаного прокси сервера",
    "Выбраный прокси сервером метод соединения не поддерживается",
    "Получен неверный тип адреса назначения",
    "Исключительная ситуация при получении буфера",
    "Груповая отправка отменена",
};

// SOCKS5 codes (0 to 10) and SOCKS4 codes (90 to 93) share one table because their ranges do not
// overlap; the caller need not say which protocol the proxy spoke.
const CodeText kSocksTexts[] = {
    {0, "SOCKS5: Выполнено успешно"},
    {1, "SOCKS5: Ошибка SOCKS-сервера"},
    {2, "SOCKS5: Соединение запрещено набором правил"},
    {3, "SOCKS5: Сеть недоступна"},
    {4, "SOCKS5: Хост недоступен"},
    {5, "SOCKS5: Отказ в соединении"},
    {6, "SOCKS5: Истечение TTL"},
    {7, "SOCKS5: Команда не поддерживается"},
    {8, "SOCKS5: Тип адреса не поддерживается"},
    {10, "SOCKS5: Неверный логин/пароль"},
    {90, "SOCKS4: Запрос обработан положительно"},
    {91, "SOCKS4: Запрос отклонен SOCKS сервером"},
    {92, "SOCKS4: Запрос отклонён потому, что SOCKS cервер не может соединиться с identd на "
         "клиенте"},
    {93, "SOCKS4: Запрос отклонён. USERID не принят"},
};

// Rows 0..78 in code order; a null row (71) has no text of its own.
const std::array<const char *, 79> kSocketTexts = {
    "не используется",
    "операция не разрешена",
    "не найден файл или директория",
    "не найден процесс",
    "прерывание во время вызова функции",
    "ошибка ввода/вывода",
    "не найдено устройство или адрес",
    "слишком длинный список аргументов",
    "ошибка исполнения файла",
    "ошибка в дескрипторе файла",
    "не найден дочерний процесс",
    "предотвращение блокировки системы",
    "невозможно выделить память",
    "доступ запрещен",
    "неверный адрес",
    "неблокируемое устройство",
    "ресурс занят",
    "файл уже существует",
    "неверная ссылка на файл",
    "операция не поддерживается устройством",
    "директория не обнаружена",
    "неверная попытка открыть директорию",
    "неверный аргумент",
    "слишком много файлов в системе",
    "слишком много открытых файлов",
    "ошибочная функция контроля за устройством",
    "текстовый файл занят",
    "файл слишком велик",
    "нет свободного места",
    "ошибочный поиск",
    "файловая система только для чтения",
    "слишком много связей",
    "ошибка канала связи",
    "аргумент вышел за границы домена",
    "аргумент вышел за границы",
    "ресурс временно недоступен",
    "операция в процессе",
    "операция уже в процессе",
    "сокетная операция произведена не над сокетом",
    "требуется указать адрес назначения",
    "длина сообщения слишком велика",
    "неверный тип протокола для сокета",
    "протокол не доступен",
    "протокол не поддерживается",
    "тип сокета не поддерживается",
    "операция не поддерживается",
    "семейство протоколов не поддерживается",
    "семейство адресов не поддерживается семейством протоколов",
    "адрес уже используется",
    "не удается связаться с указанным адресом",
    "сеть не работает",
    "сеть не доступна",
    "сервер прошел перезагрузку",
    "разрыв соединения",
    "соединение закрыто",
    "не доступно место для буфера",
    "сокет уже подсоединен",
    "сокет не подсоединен",
    "невозможно послать данные после закрытия сокета",
    "",
    "истекло время жизни соединения",
    "сервер не отвечает",
    "слишком много уровней связи для линков",
    "слишком длинное имя файла",
    "сервер не работает",
    "нет связи с сервером",
    "директория не пуста",
    "слишком много процессов",
    "слишком много пользователей",
    "закончилась квота на дисковое пространство",
    "ошибка файловой системы",
    nullptr,
    "ошибочная RPC структура",
    "неправильная версия RPC",
    "RPC программа не доступна",
    "неверная версия программы",
    "неверная процедура для программы",
    "блокировка не возможна",
    "функция не запрограммирована",
};

// Linear scan over the half-open range from begin to end. Null means that no row has the code, and
// each caller then supplies its own fallback text.
const char *FindText(const CodeText *begin, const CodeText *end, int code) {
  for (const CodeText *row = begin; row != end; ++row) {
    if (row->code == code) return row->text;
  }
  return nullptr;
}

// Linux socket errno values as the Windows socket codes of the same meaning; the
// rows from 35 on follow that numbering, not Linux's.
struct ErrnoCode {
  int err;
  // Each value here is above 10000, the offset GetSocketErrorText takes off again to find the row.
  int code;
};
// Numbers that mean something else on Linux must be listed here. EWOULDBLOCK is 11 there: unmapped
// it would show row 11, the deadlock text, but as 10035 it shows row 35, temporarily unavailable.
// EPIPE shares 10054 with ECONNRESET, so writing to a closed connection reads as a closed
// connection rather than as the pipe error of row 32.
const ErrnoCode kErrnoCodes[] = {
    {EINTR, 10004},          {EBADF, 10009},           {EACCES, 10013},
    {EFAULT, 10014},         {EINVAL, 10022},          {EMFILE, 10024},
    {EWOULDBLOCK, 10035},    {EINPROGRESS, 10036},     {EALREADY, 10037},
    {ENOTSOCK, 10038},       {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},     {ENOPROTOOPT, 10042},     {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},     {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},   {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},       {ENETUNREACH, 10051},     {ENETRESET, 10052},
    {ECONNABORTED, 10053},   {ECONNRESET, 10054},      {ENOBUFS, 10055},
    {EISCONN, 10056},        {ENOTCONN, 10057},        {ESHUTDOWN, 10058},
    {ETOOMANYREFS, 10059},   {ETIMEDOUT, 10060},       {ECONNREFUSED, 10061},
    {ELOOP, 10062},          {ENAMETOOLONG, 10063},    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},   {ENOTEMPTY, 10066},       {EUSERS, 10068},
    {EDQUOT, 10069},         {ESTALE, 10070},          {EREMOTE, 10071},
    {EPIPE, 10054},
};

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a kind is added.
QString GetErrorSourceName(TErrorSource kind) {
  switch (kind) {
    case esNone:
      return QStringLiteral("esNone");
    case esClient:
      return QStringLiteral("esClient");
    case esProxy:
      return QStringLiteral("esProxy");
    case esUser:
      return QStringLiteral("esUser");
    case esServer:
      return QStringLiteral("esServer");
  }
  // Reached by a value outside the enumerators, such as a number cast to the type: 9 gives "es9".
  return QStringLiteral("es%1").arg(static_cast<int>(kind));
}

QString GetServerErrorText(int code) {
  if (const char *text = FindText(std::begin(kServerTexts), std::end(kServerTexts), code)) {
    return QString::fromUtf8(text);
  }
  // The code is kept in the text so that an unlisted result can still be identified: 36 gives
  // "Неизвестная ошибка [36]".
  return QStringLiteral("Неизвестная ошибка [%1]").arg(code);
}

QString GetClientErrorText(int code) {
  // operator[] of std::array does not check its index, so the range is tested here. Codes such as
  // -1 and 19 give a null QString, not a fallback text, and the caller has to cope with an empty
  // result.
  if (code < 0 || code >= static_cast<int>(kClientTexts.size())) return QString();
  return QString::fromUtf8(kClientTexts[static_cast<std::size_t>(code)]);
}

QString GetSocksErrorText(int code) {
  if (const char *text = FindText(std::begin(kSocksTexts), std::end(kSocksTexts), code)) {
    return QString::fromUtf8(text);
  }
  // Unlike the server fallback this one drops the code: 9 and 94 read the same.
  return QStringLiteral("Неизвестная ошибка SOCKS сервера");
}

// Takes codes with or without the 10000 offset and tries the two special texts before the table.
QString GetSocketErrorText(int code) {
  // 10060 and 60 both become row 60. Exactly 10000 is left as it is and ends at the fallback.
  const int row = code > 10000 ? code - 10000 : code;
  // 1001 is what remains of kSocketErrHostNotFound (11001). The other two resolver codes become
  // 1002 and 1003, which lie past the table, and get the numbered text.
  if (row == 1001) return QStringLiteral("Нет соединения с сервером");
  // kSocketErrNoCryptoLibrary is defined without the offset, so it arrives here unchanged.
  if (row == 1111) return QStringLiteral("Библиотека Ovantcrypt.dll не найдена");
  // The range test must come before the null test, which already reads the table. Row 71 passes
  // the first and fails the second, so EREMOTE, mapped to 10071, ends at the fallback.
  if (row >= 0 && row < static_cast<int>(kSocketTexts.size()) &&
      kSocketTexts[static_cast<std::size_t>(row)] != nullptr) {
    return QString::fromUtf8(kSocketTexts[static_cast<std::size_t>(row)]);
  }
  // Prints the code as it was passed in, not the reduced row: 10071 gives "Ошибка сокета #10071".
  return QStringLiteral("Ошибка сокета #%1").arg(code);
}

// The same number means different things per kind. Code 7 is an overlong argument list for
// esClient, an unsupported command for esProxy, a timeout for esUser and a malformed command for
// esServer, so kind and code must be stored and passed together.
QString GetJobErrorText(TErrorSource kind, int code, const QString &lastFailureText) {
  switch (kind) {
    case esNone:
      // The code is ignored for this kind; the fixed text stands in when no connection failure has
      // been recorded.
      return lastFailureText.isEmpty() ? QStringLiteral("No Error Sender Finded")
                                       : lastFailureText;
    case esClient:
      return GetSocketErrorText(code);
    case esProxy:
      return GetSocksErrorText(code);
    case esUser:
      return GetClientErrorText(code);
    case esServer:
      return GetServerErrorText(code);
  }
  // A kind outside the enumerators gives a null string.
  return QString();
}

// Expects a raw errno value. ECONNREFUSED, 111 on Linux, becomes 10061 and so reaches row 61;
// unmapped, 111 would lie past the table and show only a number.
int SocketCodeFromErrno(int err) {
  for (const ErrnoCode &row : kErrnoCodes) {
    if (row.err == err) return row.code;
  }
  return err;  // 1..34 mean the same on both systems
}

// Call it only after getaddrinfo() has failed: a result of 0 would fall into the default branch
// and be reported as host not found.
int SocketCodeFromResolver(int gaiError, int err) {
  switch (gaiError) {
    case EAI_AGAIN:
      return kSocketErrTryAgain;
    case EAI_FAIL:
      return kSocketErrNoRecovery;
    case EAI_SYSTEM:
      // Only EAI_SYSTEM leaves the real reason in errno, so err matters in this case alone. The
      // caller must save errno right after the resolver call, before another call can change it.
      return SocketCodeFromErrno(err);
    default:
      return kSocketErrHostNotFound;
  }
}
