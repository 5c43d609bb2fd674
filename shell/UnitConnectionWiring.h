// What the program installs into the ways up of the connection: the login window's host,
// which ends the program, reads the account-server addresses from the server-side
// settings and hands out the image registry's pictures.
#pragma once

#include "connection/widgets/UnitLogin.h"

#include <functional>

class TBaseCatalogClient;

class TConnectionWiring : private TLoginHost {
 public:
  // catalogs: the server-side settings, not owned; quitProgram: the close-all that ends
  // the run.
  TConnectionWiring(TBaseCatalogClient &catalogs, std::function<void()> quitProgram);
  TConnectionWiring(const TConnectionWiring &) = delete;
  TConnectionWiring &operator=(const TConnectionWiring &) = delete;

 private:
  void QuitProgram() override;
  // The login window's proxy button: the options dialog on its proxy page, which it
  // offers before a sign-in as well.
  bool HasProxySettings() const override { return true; }
  void ShowProxySettings() override;
  QString RealtyUrl(const QString &tag) const override;
  QPixmap Image(const QString &name) const override;
  QWidget *Owner() const override { return nullptr; }

  TBaseCatalogClient &catalogs_;
  std::function<void()> quitProgram_;
  TWayUpInstall<TLoginHost> loginHost_;
};
