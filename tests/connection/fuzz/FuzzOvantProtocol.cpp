// libFuzzer entry for the readers of outside input on a message-server connection.
// The first byte picks the reader, the rest is the input.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include <QList>

#include "connection/UnitConnectionExceptions.h"
#include "connection/UnitDigestAuth.h"
#include "connection/UnitHttpHeader.h"
#include "connection/UnitOvantProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const QByteArray input(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
  try {
    switch (data[0] % 5) {
      case 0: {
        if (input.size() < 4) return 0;
        const TBodyLength length = DecodeBodyLength(ReadInt32At(input, 0));
        QByteArray body = input.mid(4, length.Size);
        if (length.Compressed) {
          QByteArray inflated;
          if (InflateBody(body, inflated)) body = inflated;
        }
        RcvNembHeader header;
        QByteArray text;
        ParseRcvNembBody(body, header, text);
        break;
      }
      case 1: {
        std::vector<ShortMsgRecord> records;
        ReadShortMsgRecords(input, records);
        break;
      }
      case 2: {
        QByteArray inflated;
        InflateBody(input, inflated);
        break;
      }
      case 3: {
        // A proxy's response head, line by line.
        THttpHeader header;
        const QList<QByteArray> lines = input.split('\n');
        header.SetStatusLine(QString::fromLatin1(lines.value(0)));
        for (qsizetype i = 1; i < lines.size(); ++i) header.AddLine(QString::fromLatin1(lines[i]));
        header.StatusCode();
        header.GetContentLength();
        header.IsChunked();
        break;
      }
      case 4: {
        // A Digest challenge; the answer needs MD5 of the bound library.
        int attempts = data[0] & 1;
        QString value;
        BuildDigestAuthorization(QString::fromLatin1(input), QStringLiteral("u"),
                                 QStringLiteral("p"), attempts, input, QStringLiteral("CONNECT"),
                                 QStringLiteral("/"), value);
        break;
      }
    }
  } catch (const EIdException &) {
  }
  return 0;
}
