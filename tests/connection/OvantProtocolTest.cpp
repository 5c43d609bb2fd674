/*
 * Pins down the binary protocol: command names, type words, fixed headers of little-endian words,
 * the length word with its compression flag, deflated bodies and runs of short message records.
 * Expected bytes are given as hex or built by the helpers below, which call zlib directly so that
 * packing can be compared with an independent result. A length out of range is expected to throw a
 * format error, while a bad stream, a short body or a broken record is reported by a false return.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include "connection/UnitConnectionExceptions.h"
#include "connection/UnitOvantProtocol.h"

namespace {

QByteArray Hex(const char *hex) { return QByteArray::fromHex(hex); }

QByteArray Deflated(const QByteArray &plain) {
  // compressBound gives the worst case, and compress2 replaces size with the length really used,
  // so the buffer can be cut down only afterwards.
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  QByteArray out(static_cast<qsizetype>(size), '\0');
  compress2(reinterpret_cast<Bytef *>(out.data()), &size,
            reinterpret_cast<const Bytef *>(plain.constData()), static_cast<uLong>(plain.size()),
            Z_DEFAULT_COMPRESSION);
  out.truncate(static_cast<qsizetype>(size));
  return out;
}

QByteArray Record(const RcvNembHeader &header, const QByteArray &text) {
  QByteArray out;
  // The length counts header and text but not its own four bytes: "first" gives 5 + 24 = 29.
  AppendInt32(out, static_cast<std::int32_t>(text.size() + kRcvNembHeaderSize));
  out += header.ToBytes();
  out += text;
  return out;
}

}  // namespace

TEST(OvantProtocol, CommandNames) {
  EXPECT_EQ(GetCmdName(cmdOK), "cmdOK");
  EXPECT_EQ(GetCmdName(cmdHello), "cmdHello");
  EXPECT_EQ(GetCmdName(cmdDELHISTORY), "cmdDELHISTORY");
  EXPECT_EQ(GetCmdName(71), "cmdChangeSidesCount");
  // A number without a name is still reported, with its decimal value appended.
  EXPECT_EQ(GetCmdName(9), "UnknownCMD9");
  EXPECT_EQ(GetCmdName(255), "UnknownCMD255");
}

TEST(OvantProtocol, MsgTypeWord) {
  // The type sits above the low byte and the base type in it: 60 * 256 + 4 = 15364.
  EXPECT_EQ(MakeMsgType(60, mbRecord), 15364);
  EXPECT_EQ(GetMsgType(15364), 60);
  EXPECT_EQ(GetMsgBaseType(15364), mbRecord);
  // The high byte of a type word is data, not a sign.
  EXPECT_EQ(GetMsgType(static_cast<std::int32_t>(0xFFFFFF04u)), 0xFFFFFF);
}

TEST(OvantProtocol, HeaderLayoutsAreLittleEndianInFieldOrder) {
  NembConfirmation c{0x01020304, 5, 6, 7, 8, static_cast<std::int32_t>(0xFFFFFFFEu)};
  EXPECT_EQ(c.ToBytes(), Hex("04030201" "05000000" "06000000" "07000000" "08000000" "feffffff"));
  const NembConfirmation back = NembConfirmation::FromBytes(c.ToBytes());
  EXPECT_EQ(back.WordA, 0x01020304);
  EXPECT_EQ(back.Number, -2);

  SentNembHeader s{30, 1, 2, 3, 4, 0, 9};
  EXPECT_EQ(s.ToBytes(), Hex("1e000000" "01000000" "02000000" "03000000" "04000000" "00000000"
                             "09000000"));
  // Seven four-byte fields make 28 bytes, because this header includes its own length word; the
  // received one has six fields and 24 bytes, and its length word is kept apart.
  EXPECT_EQ(s.ToBytes().size(), kSentNembHeaderSize);

  RcvNembHeader r{11, 12, 13, 14, 15, 16};
  const QByteArray rb = r.ToBytes();
  EXPECT_EQ(rb, Hex("0b000000" "0c000000" "0d000000" "0e000000" "0f000000" "10000000"));
  const RcvNembHeader rr = RcvNembHeader::FromBytes(rb, 0);
  EXPECT_EQ(rr.Sender, 13);
  EXPECT_EQ(rr.Value, 16);
}

TEST(OvantProtocol, LengthWordCarriesCompressionFlag) {
  const TBodyLength plain = DecodeBodyLength(0x10);
  EXPECT_FALSE(plain.Compressed);
  EXPECT_EQ(plain.Size, 16);
  // The top bit is the flag and the rest is the size, so 0x80000010 is a compressed body of 16
  // bytes.
  const TBodyLength packed = DecodeBodyLength(static_cast<std::int32_t>(0x80000010u));
  EXPECT_TRUE(packed.Compressed);
  EXPECT_EQ(packed.Size, 16);
}

TEST(OvantProtocol, HugeLengthIsAFormatErrorBeforeAnyAllocation) {
  EXPECT_THROW(DecodeBodyLength(static_cast<std::int32_t>(kMaxWireLength + 1)), TFormatException);
  EXPECT_THROW(DecodeBodyLength(0x7FFFFFFF), TFormatException);
  // The flag does not get a body round the limit: without the top bit this is still 0x7FFFFFFF.
  // The limit itself is accepted, one more is not.
  EXPECT_THROW(DecodeBodyLength(static_cast<std::int32_t>(0xFFFFFFFFu)), TFormatException);
  EXPECT_NO_THROW(DecodeBodyLength(static_cast<std::int32_t>(kMaxWireLength)));
  EXPECT_THROW(CheckWireLength(-1), TFormatException);
  try {
    CheckWireLength(-5);
  } catch (const TFormatException &e) {
    EXPECT_EQ(e.Message(), "Неверный формат команды");
    const TFailure f = GetFailureKindAndCode(e);
    EXPECT_EQ(f.Kind, esUser);
    EXPECT_EQ(f.Code, 2);
  }
}

TEST(OvantProtocol, CompressionBoundaryIsOnTheWholeUnitAfterTheCommandByte) {
  // Unit = length word + 24 header bytes + text; 16384 bytes stays plain.
  auto unitOf = [](qsizetype unitSize) {
    // For a unit of 16384 bytes the text is 16384 - 28 = 16356 bytes and the length word holds
    // 16356 + 24 = 16380.
    const QByteArray text(unitSize - kSentNembHeaderSize, 'a');
    SentNembHeader h;
    h.Length = static_cast<std::int32_t>(text.size() + 24);
    return h.ToBytes() + text;
  };
  const QByteArray atLimit = unitOf(16384);
  ASSERT_EQ(atLimit.size(), 16384);
  EXPECT_EQ(PackCompressibleUnit(atLimit), atLimit);

  const QByteArray over = unitOf(16385);
  const QByteArray packed = PackCompressibleUnit(over);
  ASSERT_GT(packed.size(), 4);
  // Packing rewrites the length word: it now holds the compressed size, without its own four
  // bytes, plus the flag. The cast to unsigned keeps the top bit an ordinary bit for the masks
  // below.
  const auto word = static_cast<std::uint32_t>(ReadInt32At(packed, 0));
  EXPECT_EQ(word & kBodyCompressedFlag, kBodyCompressedFlag);
  EXPECT_EQ(static_cast<qsizetype>(word & ~kBodyCompressedFlag), packed.size() - 4);
  // What was deflated is the bytes after the length word, at the default level.
  EXPECT_EQ(packed.mid(4), Deflated(over.mid(4)));
  QByteArray back;
  ASSERT_TRUE(InflateBody(packed.mid(4), back));
  EXPECT_EQ(back, over.mid(4));
}

TEST(OvantProtocol, InflatesAServerBodyAndRefusesBadStreams) {
  const QByteArray body = RcvNembHeader{1, 2, 3, 4, 5, 6}.ToBytes() + QByteArray(5000, 'x');
  QByteArray out;
  ASSERT_TRUE(InflateBody(Deflated(body), out));
  EXPECT_EQ(out, body);

  // Nothing at all, bytes that are no zlib stream, and a stream cut off after 20 bytes. Since out
  // still holds the body inflated above, the empty check shows that a failure clears it.
  const QByteArray cases[] = {QByteArray(), QByteArray("not zlib at all"),
                              Deflated(body).left(20)};
  for (const QByteArray &bad : cases) {
    EXPECT_FALSE(InflateBody(bad, out));
    EXPECT_TRUE(out.isEmpty());
  }
}

TEST(OvantProtocol, ZlibBombStopsAtTheLimit) {
  // 80 MiB of zeros deflates to ~80 KB; the inflater must give up at 64 MiB.
  const QByteArray zeros(80 * 1024 * 1024, '\0');
  const QByteArray bomb = Deflated(zeros);
  // Makes sure the input is small, so that the refusal concerns what it expands to.
  ASSERT_LT(bomb.size(), 200 * 1024);
  QByteArray out;
  EXPECT_FALSE(InflateBody(bomb, out));
  EXPECT_TRUE(out.isEmpty());
}

TEST(OvantProtocol, PushedBodyNeedsTheWholeHeader) {
  RcvNembHeader h;
  QByteArray text;
  // A header with no text behind it is a complete body; one byte less is not.
  const QByteArray exact = RcvNembHeader{7, 8, 9, 10, 11, 12}.ToBytes();
  ASSERT_TRUE(ParseRcvNembBody(exact, h, text));
  EXPECT_EQ(h.Number, 8);
  EXPECT_TRUE(text.isEmpty());
  EXPECT_FALSE(ParseRcvNembBody(exact.left(23), h, text));
  ASSERT_TRUE(ParseRcvNembBody(exact + "hi", h, text));
  EXPECT_EQ(text, "hi");
}

TEST(OvantProtocol, RecordWalkReadsInOrderAndStopsAtBadRecords) {
  // The second record has no text, so its length is 24, the smallest a record may have.
  const QByteArray good =
      Record({1, 10, 100, 4, 1000, 0}, "first") + Record({2, 20, 200, 4, 2000, 7}, "");
  std::vector<ShortMsgRecord> records;
  ASSERT_TRUE(ReadShortMsgRecords(good, records));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Text, "first");
  EXPECT_EQ(records[1].Header.Number, 20);
  EXPECT_EQ(records[1].Header.Value, 7);

  QByteArray shortLength;
  // All 23 announced bytes are there; the record is bad only because they cannot hold a 24-byte
  // header.
  AppendInt32(shortLength, 23);
  shortLength += QByteArray(23, 'z');
  QByteArray negative;
  AppendInt32(negative, -1);
  QByteArray huge;
  // Added to the offset of this record, this length would pass the largest 32-bit signed value, so
  // the bounds check must not be fooled by a wrapped sum.
  AppendInt32(huge, 0x7FFFFFF0);
  huge += QByteArray(24, 'z');
  const QByteArray bad[] = {
      good.left(good.size() - 1),  // truncated last record
      good + QByteArray("\x01\x00", 2),  // stray bytes shorter than a length word
      good + shortLength, good + negative, good + huge,
  };
  for (const QByteArray &data : bad) {
    // A failed walk may leave the good records it read before the bad one, at most the two from
    // above, so the list is emptied for each case.
    records.clear();
    EXPECT_FALSE(ReadShortMsgRecords(data, records));
    EXPECT_LE(records.size(), 2u);
  }
}
