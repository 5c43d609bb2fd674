// Where saved passwords live: the desktop's secret store (Secret Service through
// qtkeychain), behind one small interface so that tests use an in-memory fake. Nothing
// here writes a secret anywhere else.
#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>

class TSecretStore {
 public:
  virtual ~TSecretStore() = default;
  // Each is false, with error set, when the store does not answer or refuses.
  virtual bool Write(const QString &key, const QByteArray &secret, QString &error) = 0;
  // found is false (and the result true) when nothing is stored under the key.
  virtual bool Read(const QString &key, QByteArray &secret, bool &found, QString &error) = 0;
  // Removing a key that holds nothing succeeds.
  virtual bool Remove(const QString &key, QString &error) = 0;
};

// The Secret Service of the session bus. Each call waits for the answer in a local
// event loop, as the sign-in needs the value before it goes on.
class TKeychainSecretStore : public TSecretStore {
 public:
  explicit TKeychainSecretStore(const QString &service = QStringLiteral("ovantcenter"));

  bool Write(const QString &key, const QByteArray &secret, QString &error) override;
  bool Read(const QString &key, QByteArray &secret, bool &found, QString &error) override;
  bool Remove(const QString &key, QString &error) override;

 private:
  QString service_;
};

class TMemorySecretStore : public TSecretStore {
 public:
  bool Write(const QString &key, const QByteArray &secret, QString &error) override;
  bool Read(const QString &key, QByteArray &secret, bool &found, QString &error) override;
  bool Remove(const QString &key, QString &error) override;

  bool Available = true;  // false: behaves like a desktop with no secret service
  std::map<QString, QByteArray> Secrets;
};

// The process-wide store: the Secret Service unless replaced; none restores it.
TSecretStore &SecretStore();
void SetSecretStore(std::unique_ptr<TSecretStore> store);
