// The service's accounts file.
#include "tools/localservice/LocalSettings.h"

#include <QFile>
#include <QRandomGenerator>

#include "connection/UnitClientContainer.h"
#include "core/SDK/IniFiles.h"
#include "core/base/Exception.h"
#include "core/base/UnitStrUtils.h"
#include "tools/localservice/LocalDirectory.h"

namespace {

const QString kDemoSection = QStringLiteral("Demo");
const QString kAccountPrefix = QStringLiteral("Account_");
// The demo password the program ships with; the service takes it as its default so that
// the program's demo mode signs in unchanged.
const QString kShippedDemoPassword = QStringLiteral("kelmor");
constexpr int kMaxPasswordLength = 32;  // the server compares a 32-byte block

// Picks each character on its own from the system random source. The alphabet leaves out i, l, o,
// 0 and 1, which are easily confused when a password is typed by hand.
QString RandomPassword(int length) {
  static const char alphabet[] = "abcdefghjkmnpqrstuvwxyz23456789";
  QString out;
  // The array holds 31 characters and the closing NUL, so sizeof is 32 and the bound 31: indexes
  // run from 0 to 30 and the NUL is never drawn.
  for (int i = 0; i < length; ++i)
    out += QChar::fromLatin1(alphabet[QRandomGenerator::system()->bounded(
        static_cast<int>(sizeof alphabet - 1))]);
  return out;
}

}  // namespace

TLocalSettings::TLocalSettings(const QString &folder)
    : fileName_(folder + QStringLiteral("/localservice.ini")) {
  if (!QFile::exists(fileName_)) WriteDefaults();
  const TIniFile ini(fileName_);
  const QString demo = ini.ReadString(kDemoSection, QStringLiteral("Password"), QString());
  // The demo user has one password for both checks. An empty or missing entry leaves him out, and
  // the service can still run on the other accounts.
  if (!demo.isEmpty()) accounts_.push_back({QString(), kDemoUserId, WideToAnsi1251(demo),
                                            WideToAnsi1251(demo)});
  for (const QString &section : ini.ReadSections()) {
    // Sections without the prefix are skipped; "Account_abc" gives the login "abc".
    if (!section.startsWith(kAccountPrefix, Qt::CaseInsensitive)) continue;
    TLocalAccount a;
    a.Login = section.mid(kAccountPrefix.size());
    a.Id = ini.ReadInteger(section, QStringLiteral("Id"), 0);
    a.Password = WideToAnsi1251(ini.ReadString(section, QStringLiteral("Password"), QString()));
    a.ServerPassword =
        WideToAnsi1251(ini.ReadString(section, QStringLiteral("ServerPassword"), QString()));
    // One bad section stops the whole load. Find sees only the accounts already added, so a
    // repeated Id is caught at its second section. The length is counted in code page 1251 bytes:
    // 32 pass, 33 throw.
    if (a.Login.isEmpty() || a.Id <= 0 || a.Id == kDemoUserId || a.Password.isEmpty() ||
        a.ServerPassword.isEmpty() || a.ServerPassword.size() > kMaxPasswordLength || Find(a.Id))
      throw Exception(QStringLiteral("Учётная запись \"%1\" в файле \"%2\" неполна или повторяется")
                          .arg(a.Login, fileName_));
    accounts_.push_back(a);
  }
  if (accounts_.empty())
    throw Exception(QStringLiteral("В файле \"%1\" нет ни одной учётной записи").arg(fileName_));
}

// Returns null for an unknown id. The pointer leads into accounts_, which only the constructor
// fills, so it holds as long as this object does.
const TLocalAccount *TLocalSettings::Find(std::int32_t id) const {
  for (const TLocalAccount &a : accounts_)
    if (a.Id == id) return &a;
  return nullptr;
}

void TLocalSettings::WriteDefaults() {
  // Written under a temporary name and readable by the owner only: it holds passwords.
  const QString part = fileName_ + QStringLiteral(".new");
  // Clears what an interrupted earlier run may have left under the temporary name.
  QFile::remove(part);
  {
    // The inner block closes the file before TIniFile opens it by name, and the permissions are
    // narrowed while it is still empty.
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
      throw Exception(QStringLiteral("Не удалось создать файл \"%1\"").arg(part));
  }
  TIniFile ini(part);
  ini.WriteString(kDemoSection, QStringLiteral("Password"), kShippedDemoPassword);
  for (const TDemoPerson &p : DemoPeople()) {
    // People without a login get no section of their own.
    if (!p.Login) continue;
    const QString section = kAccountPrefix + QString::fromLatin1(p.Login);
    ini.WriteInteger(section, QStringLiteral("Id"), p.Id);
    ini.WriteString(section, QStringLiteral("Password"), RandomPassword(8));
    ini.WriteString(section, QStringLiteral("ServerPassword"), RandomPassword(16));
  }
  // The rename comes last, since the constructor takes an existing file as finished and never
  // writes the defaults over it.
  if (!QFile::rename(part, fileName_))
    throw Exception(QStringLiteral("Не удалось создать файл \"%1\"").arg(fileName_));
}
