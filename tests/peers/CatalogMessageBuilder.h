// Catalog messages written byte by byte from the record format, independent of the
// parser: a 4-byte header, then records of operation, table, body size and body.
#pragma once

#include "core/base/UnitStrUtils.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Each record method appends to text_ and returns the builder, so calls chain and records stand in
// call order. Catalog(Delete, 7) appends the bytes 03 01 04 00 07 00 00 00.
class CatalogMessageBuilder {
 public:
  enum Op : std::uint8_t { Insert = 1, Update = 2, Delete = 3 };

  // Low byte first: 258 becomes 02 01 00 00. The unsigned cast keeps the shifts well defined for
  // negative values.
  static QByteArray Int(std::int32_t value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = char((std::uint32_t(value) >> (8 * i)) & 0xFF);
    return bytes;
  }

  // The size field has two bytes, low first, so a body must not exceed 65535 bytes.
  CatalogMessageBuilder &Raw(std::uint8_t op, std::uint8_t table, const QByteArray &body) {
    text_ += char(op);
    text_ += char(table);
    text_ += char(body.size() & 0xFF);
    text_ += char((body.size() >> 8) & 0xFF);
    text_ += body;
    return *this;
  }
  CatalogMessageBuilder &Catalog(Op op, std::int32_t id, const QString &name = {},
                                 const QString &content = {}) {
    QByteArray body = Int(id);
    // A deletion carries the id alone; the other operations add a zero word and the texts.
    if (op != Delete) body += Int(0) + Texts(name, content);
    return Raw(op, 1, body);
  }
  CatalogMessageBuilder &Element(Op op, std::int32_t catalog, std::int32_t id,
                                 const QString &name = {}, const QString &content = {}) {
    // The body puts the element's id before its catalog, the reverse of the parameters.
    QByteArray body = Int(id) + Int(catalog);
    if (op != Delete) body += Texts(name, content);
    return Raw(op, 2, body);
  }
  CatalogMessageBuilder &Link(Op op, std::int32_t cat1, std::int32_t el1, std::int32_t cat2,
                              std::int32_t el2, std::int32_t tag) {
    // Here too each element precedes its catalog, and a deletion carries all five words.
    return Raw(op, 3, Int(el1) + Int(cat1) + Int(el2) + Int(cat2) + Int(tag));
  }
  const QByteArray &Text() const { return text_; }

 private:
  static QByteArray Texts(const QString &name, const QString &content) {
    // Lengths are taken after conversion, as they count encoded bytes; both come before the first
    // text.
    const QByteArray n = WideToAnsi1251(name), c = WideToAnsi1251(content);
    return Int(std::int32_t(n.size())) + Int(std::int32_t(c.size())) + n + c;
  }

  QByteArray text_{"HDR!"};
};
