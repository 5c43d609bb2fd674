// lodrel-finalize: the install helper for a package's install step, which calls it with
// the data folder once the program's files are in place. It says in Russian what could
// not be finished and exits with 1 then, with 2 for a wrong call.
#include <cstdint>
#include <cstdio>

#include "installhelper/Lodrel.h"

namespace {

const char *FailureText(std::int32_t result) {
  switch (result) {
    case kLodrelNoFolder:
      return "Папка данных не найдена";
    case kLodrelCatalogNotSwapped:
      return "Не удалось заменить каталог \"OvantCatalog.mdb\" новым \"OvantCatalog1.mdb\"";
    case kLodrelDatabaseLocked:
      return "База данных занята: закройте программу и повторите";
    case kLodrelDatabaseReadOnly:
      return "База данных доступна только для чтения";
    case kLodrelDatabaseFailed:
      return "Не удалось сжать базу данных";
    case kLodrelLinkRefused:
      return "В папке данных есть символическая ссылка: по ссылкам обработка не переходит";
    case kLodrelFolderUnreadable:
      return "Не удалось прочитать папку внутри папки данных";
    default:
      return "Внутренняя ошибка";
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Вызов: %s <папка данных>\n", argc > 0 ? argv[0] : "lodrel-finalize");
    return 2;
  }
  const std::int32_t result = FinalizeInstall(argv[1]);
  if (result == kLodrelOk) return 0;
  std::fprintf(stderr, "%s: %s (код %d)\n", argv[1], FailureText(result), static_cast<int>(result));
  return 1;
}
