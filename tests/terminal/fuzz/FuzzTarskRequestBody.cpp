// libFuzzer target for the market's request body and its content: any bytes are refused
// or give a request whose content was within the body and the bound; the content read
// back and written again reads the same, and so does the body written from the request.
// The bytes taken as a content text read as the text's nodes give it.
#include <cstddef>
#include <cstdint>

#include "connection/UnitOvantMsgStream.h"
#include "core/base/UnitStrUtils.h"
#include "shell/UnitTerminalBoardXml.h"
#include "terminal/TarskRequest.h"
#include "terminal/UnitBaseElements.h"
#include "terminal/UnitTarskContent.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/terminal/TarskContentOfNodes.h"

namespace {

constexpr std::int32_t kSender = 20001;

class FuzzTerminal : public TBaseTerminal {
 public:
  FuzzTerminal() : readerUp_(BoardXml, reader_) {
    BuyBodyKind = 21;
    SaleBodyKind = 22;
    BodySubKind = 6;
  }
  std::unique_ptr<TBaseRequest> CreateRequest() override {
    return std::make_unique<TTarskRequest>(this);
  }
  TForumsBoardXmlReader reader_;

 private:
  TWayUpInstall<TBoardXmlReader> readerUp_;
};

std::unique_ptr<TTarskRequest> Parsed(FuzzTerminal &terminal, const QByteArray &body, MsgRef &ref,
                                      bool &accepted) {
  std::unique_ptr<TBaseRequest> made = terminal.NewUnownedRequest();
  std::unique_ptr<TTarskRequest> request(static_cast<TTarskRequest *>(made.release()));
  request->SenderId = kSender;
  accepted = request->ParseBody(body, ref);
  return request;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static FuzzTerminal terminal;
  const QByteArray body = FuzzBytes(data, size);
  FuzzCheck(content_of_nodes::SameAsOfNodes(terminal.reader_, AnsiToWide1251(body)),
            "the content read as its nodes give it");
  MsgRef ref;
  bool accepted = false;
  std::unique_ptr<TTarskRequest> request = Parsed(terminal, body, ref, accepted);
  if (!accepted) {
    FuzzCheck(!request->ParseError.isEmpty(), "a refusal says why");
    return 0;
  }
  const QByteArray content = WideToAnsi1251(request->Content);
  FuzzCheck(content.size() <= kTarskContentMaxBytes && content.size() + 12 <= body.size(),
            "content within the body and the bound");
  FuzzCheck(request->Operation == opBuy || request->Operation == opSale, "a side");

  // The content as the reader sees it, written again, reads the same once the writer has
  // left out what it never writes (a side of none, an organisation without its reference).
  const TTarskContent read = ReadTarskContent(terminal.reader_, request->Content);
  const QString rewritten = WriteTarskContent(read);
  const TTarskContent settled = ReadTarskContent(terminal.reader_, rewritten);
  FuzzCheck(ReadTarskContent(terminal.reader_, WriteTarskContent(settled)) == settled,
            "content written back reads the same");
  FuzzCheck(settled.Comment == read.Comment && settled.AuthorRef == read.AuthorRef &&
                settled.RoublePrice == read.RoublePrice,
            "the writer keeps the comment, the author and the price");

  // The request posts a body that reads as the same request.
  request->Content = rewritten;
  request->SetStatus(rsSaved);
  TOvantMsgStream again;
  FuzzCheck(request->WriteBody(again, ref), "an accepted request writes its body");
  MsgRef ref2;
  bool accepted2 = false;
  std::unique_ptr<TTarskRequest> second = Parsed(terminal, again.GetDataString(), ref2, accepted2);
  FuzzCheck(accepted2 || WideToAnsi1251(rewritten).size() > kTarskContentMaxBytes,
            "a written body is accepted");
  if (accepted2)
    FuzzCheck(second->Comment == request->Comment && second->Price == request->Price &&
                  second->TagsText() == request->TagsText() &&
                  ref2.Kind == (IsMsgRefValid(ref) ? ref.Kind : 0),
              "the body written back reads the same");
  return 0;
}
