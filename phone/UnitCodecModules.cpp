// The module table: the codec kinds built into the program, each a unit that exports its
// module record. A new codec is such a unit and one entry here; the registry stays as it is.
#include "phone/UnitCodecs.h"
#include "phone/UnitG711.h"
#include "phone/UnitG729.h"
#include "phone/UnitIlbc.h"

const std::vector<const TCodecModule *> &CodecModules() {
  static const std::vector<const TCodecModule *> modules{&kG711uModule, &kG711aModule, &kG729Module,
                                                        &kIlbcModule};
  return modules;
}
