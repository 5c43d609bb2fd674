// The one way up: a slot filled for the lifetime of an installer, the previous content put
// back whatever order the installers go in, and the live slots left empty named.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "core/UnitWayUp.h"

namespace {

class TGreeter {
 public:
  virtual ~TGreeter() = default;
  virtual int Greet() const = 0;
};

struct Greeter : TGreeter {
  explicit Greeter(int n) : n(n) {}
  int Greet() const override { return n; }
  int n;
};

bool Named(const char *name) {
  const std::vector<std::string> empty = EmptyWayUps();
  return std::find(empty.begin(), empty.end(), name) != empty.end();
}

TEST(WayUp, InstallersPutBackWhatTheyReplacedInAnyOrder) {
  TWayUp<TGreeter> slot("WayUpTest.Greeter");
  Greeter program(1), fake(2), third(3);
  EXPECT_EQ(slot.Get(), nullptr);
  {
    const TWayUpInstall<TGreeter> installed(slot, program);
    EXPECT_EQ(slot.Get()->Greet(), 1);
    {
      const TWayUpInstall<TGreeter> inTest(slot, fake);
      EXPECT_EQ(slot.Get()->Greet(), 2);
    }
    EXPECT_EQ(slot.Get()->Greet(), 1) << "the test's fake gone, the program's is back";
  }
  EXPECT_EQ(slot.Get(), nullptr);

  // Out of order: an older one going leaves the newer one in, and once that goes too
  // nothing of either is left behind.
  std::optional<TWayUpInstall<TGreeter>> first(std::in_place, slot, program);
  std::optional<TWayUpInstall<TGreeter>> second(std::in_place, slot, third);
  first.reset();
  EXPECT_EQ(slot.Get()->Greet(), 3);
  second.reset();
  EXPECT_EQ(slot.Get(), nullptr);
}

// Two installations in one process: each object that serves one holds its own slot.
TEST(WayUp, MemberSlotsOfTwoInstallationsStayApartAndEmptyOnesAreNamed) {
  struct Service {
    TWayUp<TGreeter> Up{"WayUpTest.Service"};
  };
  Greeter here(1), there(2);
  auto a = std::make_unique<Service>();
  auto b = std::make_unique<Service>();
  const TWayUpInstall<TGreeter> installedHere(a->Up, here);
  EXPECT_EQ(a->Up.Get()->Greet(), 1);
  EXPECT_EQ(b->Up.Get(), nullptr);
  EXPECT_TRUE(Named("WayUpTest.Service")) << "the second installation's slot is empty";
  {
    const TWayUpInstall<TGreeter> installedThere(b->Up, there);
    EXPECT_EQ(b->Up.Get()->Greet(), 2);
    EXPECT_FALSE(Named("WayUpTest.Service"));
  }
  b.reset();
  EXPECT_FALSE(Named("WayUpTest.Service")) << "a slot that is gone is not listed";
}

}  // namespace
