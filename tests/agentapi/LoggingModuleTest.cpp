// The logging side of the shipped libraries, as a host that loads them at run time sees it.
#include <gtest/gtest.h>

#include <thread>

#include "QxAgentAPI.h"
#include "base/Text.h"
#include "platform/Event.h"
#include "platform/Module.h"
#include "tests/support/Helpers.h"
#include "tests/support/System.h"

namespace qx::test {
namespace {

platform::Module LoadAgentLibrary() { return platform::Module::Load(LibraryPath("qxagentapi").c_str()); }

TEST(LoggingModule, TheAgentLibraryExportsTheInlineMembers) {
  const platform::Module library = LoadAgentLibrary();
  for (const char* name : {
           "_ZN15CVoZarAzoAutoCSC2ER11CVoZarAzoCS",
           "_ZN19CVoZarAzoAutoReaderD2Ev",
           "_ZN19CVoZarAzoAutoWriterD2Ev",
           "_ZNK16CVoZarAzoMessage7GetTextEv",
           "_ZN12CQxLogOutputC2ERKS_",
           "_ZN12CQxLogOutput5FlushEv",
           "_ZN34CQxSyncParameterizedCallbackOutput9SetParamsEPv",
           "_ZNK22CQxAsyncCallbackOutput7IsAsyncEv",
           "_ZNK35CQxAsyncParameterizedCallbackOutput7IsAsyncEv",
           "_ZNK12CQxTraceData13FieldFilteredEi",
           "_ZNK9CQxLogger12TraceEnabledEv",
           "getThreadId",
       }) {
    EXPECT_NE(library.Find<void()>(name), nullptr) << name;
  }
}

TEST(LoggingModule, UnloadingClosesTheFileAndLeavesNothingInAThreadThatTraced) {
  constexpr std::size_t kLoads = 20;
  const TempDir folder;
  QxLoggerInit init{.append = 1, .traceParam2 = "*"};
  CopyCut(init.traceFile, folder.Path("trace"));
  const int descriptors = CountResources().descriptors;

  for (std::size_t load = 0; load < kLoads; ++load) {
    platform::Module library = LoadAgentLibrary();
    ASSERT_TRUE(library);
    auto* const tracingCall =
        library.Find<decltype(Qx_AgentApi_FreeAttributes)>("Qx_AgentApi_FreeAttributes");
    tracingCall(0, nullptr);  // writes a line only if the logger has survived the last unload
    ASSERT_EQ(library.Find<decltype(Qx_AgentApi_InitLogger)>("Qx_AgentApi_InitLogger")(&init), QX_SUCCESS);

    platform::Event traced, unloaded;
    std::thread survivor([&] {
      tracingCall(0, nullptr);
      traced.Set();
      unloaded.Wait();
    });
    traced.Wait();
    library = {};
    unloaded.Set();
    survivor.join();
  }
  EXPECT_EQ(Lines(ReadFile(init.traceFile)).size(), kLoads);
  EXPECT_EQ(CountResources().descriptors, descriptors);
}

}  // namespace
}  // namespace qx::test
