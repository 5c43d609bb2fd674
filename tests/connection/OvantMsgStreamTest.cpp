/*
 * Checks the little-endian wire format that the stream writers produce and the BufRead functions
 * take apart again. A reader gets the whole body and an offset by reference, and moves the offset
 * past what it has read, so one offset can walk a body from field to field. Where the data falls
 * short, the tests expect an exception, or an empty reference, and look at the offset to see that
 * it stayed put.
 */
#include <gtest/gtest.h>

#include "core/base/Exception.h"
#include "connection/UnitOvantMsgStream.h"

TEST(OvantMsgStream, WriterLayoutReadsBackFieldByField) {
  TOvantMsgStream s;
  s.WriteHeader(1, 1, 7, bkRecordAdded);
  s.WriteByte(0xFE);
  s.WriteInt(-2);
  s.WriteCardinal(0x80000001u);
  s.WriteString("abc");
  WriteMsgRef(s, MsgRef{3, 11, 12});
  WriteMsgRef(s, std::nullopt);
  // The hex ends after one nine-byte reference, a kind byte and two four-byte numbers: the empty
  // optional writes nothing, not even a zero kind.
  EXPECT_EQ(s.GetDataString().toHex(),
            "0101077a"
            "fe"
            "feffffff"
            "01000080"
            "03000000616263"
            "030b0000000c000000");

  const QByteArray body = s.GetDataString();
  std::int64_t at = 0;
  const MsgBodyHeader h = MsgBodyHeader::FromWord(BufReadHeader(body, at));
  EXPECT_EQ(h.Format, 1);
  EXPECT_EQ(h.SubKind, 7);
  EXPECT_EQ(h.Kind, bkRecordAdded);
  EXPECT_EQ(BufReadByte(body, at), 0xFE);
  EXPECT_EQ(BufReadInt(body, at), -2);
  EXPECT_EQ(BufReadCardinal(body, at), 0x80000001u);
  EXPECT_EQ(BufReadString(body, at), "abc");
  const MsgRef ref = BufReadMsgRef(body, at);
  EXPECT_EQ(ref.Kind, 3);
  EXPECT_EQ(ref.ServerId, 11);
  EXPECT_EQ(ref.Number, 12);
  // The readers must use up exactly what was written: 4 + 1 + 4 + 4 + 7 + 9 = 29 bytes.
  EXPECT_EQ(at, body.size());
}

TEST(OvantMsgStream, ReadersNeverPassTheEndOfTheBody) {
  TOvantMsgStream s;
  s.WriteInt(5);
  s.WriteBuffer("abcd");  // one byte short of the length
  const QByteArray body = s.GetDataString();
  std::int64_t at = 0;
  try {
    BufReadString(body, at);
    FAIL() << "no exception";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), "Длина строки превышает максимальное значение");
  }
  EXPECT_EQ(at, 0);

  // The body is eight bytes long, so offset 6 leaves two of the four an int needs.
  at = 6;
  EXPECT_THROW(BufReadInt(body, at), Exception);
  EXPECT_EQ(at, 6);
  at = 2;
  EXPECT_THROW(BufReadShortMsgHeader(body, at), Exception);
  // A reference is read only when all nine bytes are there.
  at = 0;
  // Unlike the other readers this one does not throw: with eight bytes left it returns kind 0.
  const MsgRef none = BufReadMsgRef(body, at);
  EXPECT_EQ(none.Kind, 0);
  EXPECT_EQ(at, 0);

  TOvantMsgStream negative;
  negative.WriteInt(-1);
  at = 0;
  EXPECT_THROW(BufReadString(negative.GetDataString(), at), Exception);
}

TEST(OvantMsgStream, StringWithByteOrderMarkBecomesCodePage1251) {
  TOvantMsgStream s;
  // The three mark bytes vanish and the two-byte UTF-8 letters come back as one byte each.
  s.WriteString(QByteArray("\xEF\xBB\xBF") + QStringLiteral("Да").toUtf8());
  std::int64_t at = 0;
  EXPECT_EQ(BufReadString(s.GetDataString(), at), QByteArray("\xC4\xE0"));
}

TEST(OvantMsgStream, ReferenceValidity) {
  struct Case {
    MsgRef ref;
    bool valid;
  };
  // Kind 1 fails with the same numbers, 5 and 9, that kind 3 passes with; a zero in either number
  // fails too.
  for (const Case &c : std::vector<Case>{{{2, 1, 1}, true},
                                         {{3, 5, 9}, true},
                                         {{1, 5, 9}, false},
                                         {{2, 0, 9}, false},
                                         {{3, 5, 0}, false}}) {
    EXPECT_EQ(IsMsgRefValid(c.ref), c.valid) << int(c.ref.Kind) << ' ' << c.ref.ServerId;
  }
}
