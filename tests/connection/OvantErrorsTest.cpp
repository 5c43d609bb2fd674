/*
 * Checks how failures become numbers and texts for the user. An exception is reduced to a kind and
 * a code, system and resolver errors are brought onto the socket numbering, and the kind then
 * decides which table a code is looked up in. The tests share no state and need no server. Texts
 * are compared to the letter, so a change to a table has to be made here too.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <netdb.h>

#include "connection/UnitConnectionExceptions.h"
#include "connection/UnitOvantErrors.h"

TEST(OvantErrors, ServerTexts) {
  EXPECT_EQ(GetServerErrorText(1), "Неизвестная ошибка");
  EXPECT_EQ(GetServerErrorText(11), "Неверный пароль");
  EXPECT_EQ(GetServerErrorText(35), "Пользователь заблокирован");
  EXPECT_EQ(GetServerErrorText(45), "у Вас нет прав выхода в \"Онлайн\"");
  EXPECT_EQ(GetServerErrorText(63), "Внутренняя ошибка сервера, сертификаты и подписи");
  // Gaps within the table, such as 37 and 59, and values on both sides of it, such as 0 and 64,
  // get the general text with the number added. Code 1 has the same words without a number.
  for (int code : {0, 37, 46, 51, 59, 64, -3}) {
    EXPECT_EQ(GetServerErrorText(code), QStringLiteral("Неизвестная ошибка [%1]").arg(code));
  }
}

TEST(OvantErrors, ClientAndSocksTexts) {
  EXPECT_EQ(GetClientErrorText(0), "");
  EXPECT_EQ(GetClientErrorText(1), "Получена недопустимая команда");
  EXPECT_EQ(GetClientErrorText(7), "Истекло время выполнения операции");
  EXPECT_EQ(GetClientErrorText(18), "Груповая отправка отменена");
  // Unlike the server table, this one gives an empty text outside its range.
  EXPECT_EQ(GetClientErrorText(19), "");
  EXPECT_EQ(GetSocksErrorText(5), "SOCKS5: Отказ в соединении");
  EXPECT_EQ(GetSocksErrorText(10), "SOCKS5: Неверный логин/пароль");
  EXPECT_EQ(GetSocksErrorText(91), "SOCKS4: Запрос отклонен SOCKS сервером");
  // 9 lies between known codes, so the lookup cannot rely on a range check alone.
  EXPECT_EQ(GetSocksErrorText(9), "Неизвестная ошибка SOCKS сервера");
  EXPECT_EQ(GetSocksErrorText(-1), "Неизвестная ошибка SOCKS сервера");
}

TEST(OvantErrors, SocketTextsShareOneTableForBothNumberings) {
  EXPECT_EQ(GetSocketErrorText(10060), "истекло время жизни соединения");
  // 10060 less 10000 is 60, so both numberings reach one entry; 11001 and 1001 meet in the same
  // way.
  EXPECT_EQ(GetSocketErrorText(60), "истекло время жизни соединения");
  EXPECT_EQ(GetSocketErrorText(10061), "сервер не отвечает");
  EXPECT_EQ(GetSocketErrorText(0), "не используется");
  EXPECT_EQ(GetSocketErrorText(59), "");
  EXPECT_EQ(GetSocketErrorText(78), "функция не запрограммирована");
  EXPECT_EQ(GetSocketErrorText(11001), "Нет соединения с сервером");
  EXPECT_EQ(GetSocketErrorText(1001), "Нет соединения с сервером");
  EXPECT_EQ(GetSocketErrorText(1111), "Библиотека Ovantcrypt.dll не найдена");
  // The fallback names the code as it was passed in, not the reduced 71.
  EXPECT_EQ(GetSocketErrorText(10071), "Ошибка сокета #10071");
  EXPECT_EQ(GetSocketErrorText(79), "Ошибка сокета #79");
  EXPECT_EQ(GetSocketErrorText(-2), "Ошибка сокета #-2");
}

TEST(OvantErrors, LinuxFailuresMapOntoTheSocketCodes) {
  EXPECT_EQ(SocketCodeFromErrno(ECONNREFUSED), 10061);
  EXPECT_EQ(SocketCodeFromErrno(ETIMEDOUT), 10060);
  EXPECT_EQ(SocketCodeFromErrno(ECONNRESET), 10054);
  EXPECT_EQ(SocketCodeFromErrno(EHOSTUNREACH), 10065);
  EXPECT_EQ(SocketCodeFromErrno(ENETUNREACH), 10051);
  // An errno without a socket counterpart passes through unchanged; EIO is 5 on Linux.
  EXPECT_EQ(SocketCodeFromErrno(EIO), 5);
  EXPECT_EQ(SocketCodeFromResolver(EAI_NONAME, 0), 11001);
  EXPECT_EQ(SocketCodeFromResolver(EAI_AGAIN, 0), 11002);
  // EAI_SYSTEM says that the real cause is in errno, so the second argument decides.
  EXPECT_EQ(SocketCodeFromResolver(EAI_SYSTEM, ECONNREFUSED), 10061);
  EXPECT_EQ(GetSocketErrorText(SocketCodeFromErrno(ECONNREFUSED)), "сервер не отвечает");
}

TEST(OvantErrors, JobTextByKind) {
  EXPECT_EQ(GetJobErrorText(esNone, -1, ""), "No Error Sender Finded");
  // For esNone a text of its own wins over the general one.
  EXPECT_EQ(GetJobErrorText(esNone, -1, "HTTPS Proxy Error 407"), "HTTPS Proxy Error 407");
  EXPECT_EQ(GetJobErrorText(esClient, 10061, ""), "сервер не отвечает");
  EXPECT_EQ(GetJobErrorText(esProxy, 2, ""), "SOCKS5: Соединение запрещено набором правил");
  EXPECT_EQ(GetJobErrorText(esUser, 4, ""), "Сервер разорвал соединение");
  EXPECT_EQ(GetJobErrorText(esServer, 12, ""), "Несуществующий id пользователя");
}

TEST(OvantErrors, FailuresMapToKindAndCode) {
  struct Case {
    // An exception_ptr keeps the thrown type, so one table can hold unrelated classes. Rethrowing
    // and catching by base reference leaves that type visible to the mapping.
    std::exception_ptr failure;
    TErrorSource kind;
    int code;
  };
  const Case cases[] = {
      {std::make_exception_ptr(TEndWorkException(17)), esServer, 17},
      {std::make_exception_ptr(EInternalErrorGet("HTTPS Proxy Error 407")), esNone, -1},
      {std::make_exception_ptr(TReadTimeOutException()), esUser, 7},
      {std::make_exception_ptr(EIdSocketError(10061)), esClient, 10061},
      {std::make_exception_ptr(EIdSocksError(92)), esProxy, 92},
      {std::make_exception_ptr(EIdSocksError(10)), esProxy, 10},
      {std::make_exception_ptr(EIdSocksError(-1, "x")), esProxy, -1},
      {std::make_exception_ptr(EIdConnClosedGracefully()), esNone, -1},
      {std::make_exception_ptr(std::runtime_error("other")), esNone, -1},
  };
  for (const Case &c : cases) {
    try {
      std::rethrow_exception(c.failure);
    } catch (const std::exception &e) {
      const TFailure f = GetFailureKindAndCode(e);
      EXPECT_EQ(f.Kind, c.kind) << e.what();
      EXPECT_EQ(f.Code, c.code) << e.what();
    }
  }
  EXPECT_EQ(TEndWorkException(11).Message(),
            "Сервер разорвал соединение. Ошибка \"Неверный пароль\"");
}
