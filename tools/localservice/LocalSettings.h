// The accounts of the local service and their passwords: a settings file in the state
// folder, made with fresh random passwords at the first run and read as it stands after
// that, so a second run signs in with the same passwords.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

struct TLocalAccount {
  QString Login;             // empty for the demo user, who signs in without the account server
  std::int32_t Id = 0;
  QByteArray Password;       // what the user types (code page 1251)
  QByteArray ServerPassword; // what the message server checks
};

class TLocalSettings {
 public:
  // Reads folder/"localservice.ini", writing it first when it is missing. Throws
  // Exception when the file cannot be written or holds no usable account.
  explicit TLocalSettings(const QString &folder);

  const QString &FileName() const { return fileName_; }
  const std::vector<TLocalAccount> &Accounts() const { return accounts_; }
  const TLocalAccount *Find(std::int32_t id) const;

 private:
  void WriteDefaults();

  QString fileName_;
  std::vector<TLocalAccount> accounts_;
};
