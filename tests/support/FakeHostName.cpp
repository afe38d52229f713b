#include "tests/support/FakeHostName.h"

#include "base/Text.h"
#include "platform/HostName.h"

const char* qx::test::fakeHostName = "localhost";

bool qx::platform::GetLocalHostName(std::span<char> name) {
  return test::fakeHostName && CopyWhole(name, test::fakeHostName);
}
