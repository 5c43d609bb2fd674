/*
 * Answers the login window's requests through the TLoginHost interface, which the object installs
 * for itself on construction. Ending the run goes to the callback given by the owner, addresses
 * come from the server-side settings, and pictures from the program's resources.
 */
#include "shell/UnitConnectionWiring.h"

#include "catalogs/UnitCatalogClient.h"
#include "catalogs/UnitCatalogSettings.h"
#include "catalogs/UnitTagText.h"
#include "controls/UnitResImages.h"
#include "core/UnitErrorGuard.h"
#include "shell/UnitOvantParams.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <utility>

TConnectionWiring::TConnectionWiring(TBaseCatalogClient &catalogs,
                                     std::function<void()> quitProgram)
    : catalogs_(catalogs), quitProgram_(std::move(quitProgram)), loginHost_(LoginHostUp, *this) {}

void TConnectionWiring::ShowProxySettings() { ShowSettings(kOptionsPageProxy); }

void TConnectionWiring::QuitProgram() {
  if (quitProgram_) quitProgram_();
}

// A failure while reading or parsing the setting gives an empty address instead of an exception in
// the login window.
QString TConnectionWiring::RealtyUrl(const QString &tag) const {
  return GuardedValue("TConnectionWiring.RealtyUrl", QString(), [&] {
    return GetTagValue(tag, catalogs_.GetSettingText(QString::fromLatin1(kSettingRealtyUrls)));
  });
}

QPixmap TConnectionWiring::Image(const QString &name) const {
  // A picture of its own (the logo) as it is drawn, else an icon, else the first frame of
  // the strip of that name.
  if (QImage picture = ReadResourcePicture(name); !picture.isNull())
    return QPixmap::fromImage(std::move(picture));
  QIcon icon;
  LoadResIcon(icon, name);
  // An icon that lists no sizes is drawn at 32 by 32.
  if (!icon.isNull()) return icon.pixmap(icon.availableSizes().value(0, QSize(32, 32)));
  // A negative index from GetIcon means there is no such strip; the result is then a null pixmap.
  if (TResourceImages *images = GetResourceImages(); images && images->GetIcon(icon, name, 0) >= 0)
    return icon.pixmap(16, 16);
  return {};
}
