// libFuzzer target for the stored objects' tag lists, read from the server's copy and from
// the local store (the input as UTF-8, read both with and without its dates). Every tag
// and value must come from the input, and the text the store keeps must read back as the
// same list.
#include <cstddef>
#include <cstdint>

#include "connection/UnitOnlineObjContainer.h"
#include "core/UnitXMLParcer.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

QString StoreText(const TSyncTags &tags) {
  QString text;
  for (int i = 0; i < tags.GetCount(); ++i) {
    const TSyncTag *tag = tags.GetTag(i);
    text += XmlMakeElement(tag->Name, tag->Value, {XmlIntAttr(QStringLiteral("date"), tag->Date)}) +
            QStringLiteral("\r\n");
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QString text = QString::fromUtf8(FuzzBytes(data, size));
  for (const bool ignoreDates : {false, true}) {
    TSyncTags tags;
    tags.LoadFromXml(text, ignoreDates);
    for (int i = 0; i < tags.GetCount(); ++i) {
      const TSyncTag *tag = tags.GetTag(i);
      // A name is what stands before the first blank of its tag, brackets left out.
      FuzzCheck(!tag->Name.isEmpty() && !tag->Name.contains(u' ') && !tag->Name.contains(u'<') &&
                    !tag->Name.contains(u'>'),
                "a tag's name is one word of its tag");
      FuzzCheck(text.contains(tag->Value), "a tag's value comes from the input");
      FuzzCheck(!ignoreDates || tag->Date == 0, "dates ignored read as none");
      FuzzCheck(tags.FindTag(tag->Name) == tag, "each name is found as its own tag");
    }
    // Names the writer cannot write back whole (a blank, a quote, a bracket in them) are
    // no names the program writes; the round trip holds for the rest.
    bool writable = true;
    for (int i = 0; i < tags.GetCount(); ++i) {
      for (const QChar c : tags.GetTag(i)->Name)
        if (c == u' ' || c == u'"' || c == u'/' || c == u'?' || c == u'<' || c == u'>')
          writable = false;
      if (tags.GetTag(i)->Value.contains(u'<')) writable = false;
    }
    if (!writable) continue;
    TSyncTags again;
    again.LoadFromXml(StoreText(tags), false);
    FuzzCheck(again.GetCount() == tags.GetCount(), "the stored text keeps every tag");
    for (int i = 0; i < tags.GetCount(); ++i) {
      const TSyncTag *a = tags.GetTag(i);
      const TSyncTag *b = again.GetTag(i);
      FuzzCheck(a->Name == b->Name && a->Value == b->Value && a->Date == b->Date,
                "the stored text reads back as the same tag");
    }
  }
  return 0;
}
