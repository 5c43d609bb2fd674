/*
 * Keeps one numeric secret per id in memory, backed by a text file. The constructor loads what the
 * file holds, fills in the ids still missing and writes the file back only if it added some. After
 * that the map does not change and WebId just looks ids up.
 */
#include "tools/localservice/LocalSipAccounts.h"

#include <QFile>
#include <QRandomGenerator>

#include "core/base/Exception.h"

TLocalSipAccounts::TLocalSipAccounts(const QString &folder, const std::vector<std::int32_t> &ids)
    : fileName_(folder + QStringLiteral("/sip-accounts")) {
  QFile file(fileName_);
  if (file.open(QIODevice::ReadOnly)) {
    // "id=secret" a line; anything else is left out.
    for (const QByteArray &line : file.read(1024 * 1024).split('\n')) {
      const QList<QByteArray> parts = line.trimmed().split('=');
      bool idOk = false, secretOk = false;
      if (parts.size() != 2) continue;
      const std::int32_t id = parts[0].toInt(&idOk);
      const std::int32_t secret = parts[1].toInt(&secretOk);
      // Zero and negative secrets are dropped because WebId returns 0 for "no account"; such an id
      // gets a new secret below if it is asked for.
      if (idOk && secretOk && secret > 0) webIds_[id] = secret;
    }
    file.close();
  }
  bool added = false;
  for (const std::int32_t id : ids) {
    if (webIds_.count(id)) continue;
    // The upper bound is exclusive and below 2147483647, so the value fits the signed type and is
    // always positive.
    webIds_[id] = static_cast<std::int32_t>(QRandomGenerator::system()->bounded(100000000u, 2000000000u));
    added = true;
  }
  if (!added) return;
  QByteArray text;
  // Writes the whole map, so ids found in the file but not asked for this time keep their secrets.
  for (const auto &[id, secret] : webIds_) text += QByteArray::number(id) + '=' + QByteArray::number(secret) + '\n';
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || file.write(text) != text.size())
    throw Exception(QStringLiteral("Не удалось записать файл \"%1\"").arg(fileName_));
}

std::int32_t TLocalSipAccounts::WebId(std::int32_t id) const {
  const auto found = webIds_.find(id);
  return found == webIds_.end() ? 0 : found->second;
}
