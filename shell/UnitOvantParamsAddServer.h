// TFormAddServer, the small dialog in which one message server of the user's own list is
// entered or changed: its address and its port. "Принять" is offered only for an address
// a resolver could look up and a port a connection could use.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// Any host a resolver would take: an IPv4 or IPv6 address, or a name of letters, digits,
// hyphens and underscores in dot-separated labels ("localhost", "srv", "msg.example.ru").
bool IsServerAddressValid(const QString &address);
// A decimal port from 1 to 65535.
bool IsServerPortValid(const QString &port);

class TFormAddServer : public QDialog {
 public:
  TFormAddServer(QWidget *owner, const QString &caption, const QString &address,
                 const QString &port);

  QString Address() const;
  QString Port() const;
  QLineEdit *EditAdress() const { return editAdress_; }
  QLineEdit *EditPort() const { return editPort_; }
  QPushButton *BApply() const { return bApply_; }

 private:
  void UpdateApply();

  QLineEdit *editAdress_ = nullptr;  // child
  QLineEdit *editPort_ = nullptr;    // child
  QPushButton *bApply_ = nullptr;    // child
};

// Modal; true on "Принять", and the texts entered are handed back. Otherwise the values
// stay as they were.
bool AddServerDlg(QWidget *owner, QString &address, QString &port);
// As AddServerDlg, but true only when the address or the port was changed.
bool EditServerDlg(QWidget *owner, QString &address, QString &port);
