// Not every machine can resolve its own name, and trying may ask a name server. In a program that links
// qx_test_host_name, the machine has a name of the test's choice.
#pragma once

namespace qx::test {

// "localhost" at first; null plays a machine that cannot tell its name. Change it only while no other thread
// asks.
extern const char* fakeHostName;

}  // namespace qx::test
