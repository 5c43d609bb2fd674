// The program's start makes the grain market's catalogs with their classes before the
// directory is read, so that stored products and drop lists come up as the market's.
#include "shell/UnitOvantForm.h"

#include "catalogs/UnitCatalogBasis.h"
#include "catalogs/UnitCatalogClient.h"
#include "shell/UnitOvantFormMessages.h"
#include "terminal/UnitTarskCatalogs.h"
#include "tests/terminal/TarskCatalogKinds.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <typeinfo>

namespace {

TEST(TarskCatalogsStart, MainFormMakesTheMarketsCatalogs) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TOvantFormOptions options;
  options.DataFolder = dir.path() + QStringLiteral("/data/");
  options.IniFileName = dir.path() + QStringLiteral("/data/ovant-center.ini");
  QStringList errors;
  options.ShowError = [&errors](const QString &text) { errors << text; };
  TOvantFormMessages messages;
  TOvantForm form(&messages, options);
  ASSERT_TRUE(form.EventListenerExists()) << errors.join('\n').toStdString();

  ExpectTheMarketsCatalogKinds(*form.CatalogClient());
}

}  // namespace
