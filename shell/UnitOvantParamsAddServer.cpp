/*
 * Runs a small modal dialog that asks for a server address and port, for adding an entry or
 * editing one. The two validity checks decide on each text change whether the accept button is
 * enabled, so an accepted dialog holds a pair that passed both. The add and edit entry points
 * share one runner, which writes the caller's strings only when it returns true.
 */
#include "shell/UnitOvantParamsAddServer.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QUrl>

#include <arpa/inet.h>

// Surrounding blanks are refused, not trimmed away, because the dialog hands the text on exactly
// as typed.
bool IsServerAddressValid(const QString &address) {
  const QString host = address.trimmed();
  if (host.isEmpty() || host != address) return false;
  // A numeric address as the resolver takes it (Qt Network is not loaded for this).
  const QByteArray numeric = host.toLatin1();
  // 16 bytes hold the larger of the two results, an IPv6 address; only the return value is used.
  unsigned char ip[16];
  if (::inet_pton(AF_INET, numeric.constData(), ip) == 1 || ::inet_pton(AF_INET6, numeric.constData(), ip) == 1)
    return true;
  // National names go to the resolver in their ASCII form.
  const QByteArray ace = QUrl::toAce(host);
  if (ace.isEmpty() || ace.size() > 253) return false;
  // A label has 1 to 63 characters: a first one, up to 61 in the middle and a last one. A hyphen
  // can't stand at either end, while an underscore can stand anywhere.
  static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?$"));
  QString name = QString::fromLatin1(ace);
  // One closing dot is legal in a full name. Left in, it would give an empty last label in the
  // split and fail the match, as "a..b" does.
  if (name.endsWith(u'.')) name.chop(1);
  const QStringList labels = name.split(u'.');
  for (const QString &part : labels)
    if (!label.match(part).hasMatch()) return false;
  // All-digit dotted names are addresses written wrong, not names.
  static const QRegularExpression digits(QStringLiteral("^[0-9.]+$"));
  return !digits.match(name).hasMatch();
}

// Empty or overflowing text leaves ok false. The range check is still needed, since the field's
// five digits allow 0 and 99999.
bool IsServerPortValid(const QString &port) {
  bool ok = false;
  const int number = port.toInt(&ok);
  return ok && !port.isEmpty() && number > 0 && number <= 65535;
}

TFormAddServer::TFormAddServer(QWidget *owner, const QString &caption, const QString &address,
                               const QString &port)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
  setObjectName(QStringLiteral("FormAddServer"));
  setWindowTitle(caption);
  auto *grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Адрес:"), this), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Порт:"), this), 1, 0);
  editAdress_ = new QLineEdit(this);
  editAdress_->setObjectName(QStringLiteral("EditAdress"));
  editPort_ = new QLineEdit(this);
  editPort_->setObjectName(QStringLiteral("EditPort"));
  // Only digits are typed into the port; pasted text goes through the same filter.
  editPort_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), editPort_));
  grid->addWidget(editAdress_, 0, 1);
  grid->addWidget(editPort_, 1, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  bApply_ = new QPushButton(QStringLiteral("Принять"), this);
  bApply_->setObjectName(QStringLiteral("BApply"));
  bApply_->setDefault(true);
  auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
  cancel->setObjectName(QStringLiteral("BCancel"));
  buttons->addWidget(bApply_);
  buttons->addWidget(cancel);
  buttons->addStretch();
  grid->addLayout(buttons, 2, 0, 1, 2);
  connect(bApply_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(editAdress_, &QLineEdit::textChanged, this, [this] { UpdateApply(); });
  connect(editPort_, &QLineEdit::textChanged, this, [this] { UpdateApply(); });
  editAdress_->setText(address);
  editPort_->setText(port);
  // Setting an empty text on an empty field emits no textChanged, so the button's first state has
  // to be set explicitly.
  UpdateApply();
  setMinimumWidth(275);
  setFixedHeight(sizeHint().height());
}

QString TFormAddServer::Address() const { return editAdress_->text(); }
QString TFormAddServer::Port() const { return editPort_->text(); }

// While the default button is disabled, Enter can't accept the dialog either.
void TFormAddServer::UpdateApply() {
  bApply_->setEnabled(IsServerAddressValid(editAdress_->text()) &&
                      IsServerPortValid(editPort_->text()));
}

namespace {

bool RunServerDialog(QWidget *owner, const QString &caption, QString &address, QString &port,
                     bool onlyChanged) {
  TFormAddServer dialog(owner, caption, address, port);
  if (dialog.exec() != QDialog::Accepted) return false;
  // Accepting an unchanged pair looks like a cancel to the caller, which then has nothing to save.
  if (onlyChanged && dialog.Address() == address && dialog.Port() == port) return false;
  address = dialog.Address();
  port = dialog.Port();
  return true;
}

}  // namespace

// Prefilled values accepted as they stand still count as a new server, hence the false.
bool AddServerDlg(QWidget *owner, QString &address, QString &port) {
  return RunServerDialog(owner, QStringLiteral("Добавить сервер"), address, port, false);
}

bool EditServerDlg(QWidget *owner, QString &address, QString &port) {
  return RunServerDialog(owner, QStringLiteral("Изменить сервер"), address, port, true);
}
