// The stand-in's accounts at its SIP registrar: one secret a person, which the message
// server hands the signed-in user as his session's web id and the registrar checks as his
// SIP password. Made at the first run and kept in the state folder (owner-readable only),
// so that the registrar started beside the stand-in knows them too.
#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

class TLocalSipAccounts {
 public:
  // Reads the folder's "sip-accounts" and adds a new secret for every id it lacks.
  TLocalSipAccounts(const QString &folder, const std::vector<std::int32_t> &ids);

  // 0 for an id without an account.
  std::int32_t WebId(std::int32_t id) const;
  QString FileName() const { return fileName_; }

 private:
  QString fileName_;
  std::map<std::int32_t, std::int32_t> webIds_;
};
