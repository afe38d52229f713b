// The round of scripts/demo, here also under the sanitizers and on Windows.
#include <gmock/gmock.h>

#include "tests/support/Helpers.h"
#include "tests/support/System.h"

namespace qx::test {
namespace {

class ExampleAgent : public testing::Test {
 protected:
  // Returns the agent's exit code.
  int Run(bool stopFirstServer) {
    const TempDir folder;
    const std::string hostFile = folder.Path("host.conf");
    // The second server starts first, because the first one is given the line that it prints.
    // Waiting for a line from the first makes sure that it is running before the agent starts.
    ChildProcess second(ProgramPath("standin_server"), {});
    ChildProcess first(ProgramPath("standin_server"), {hostFile, second.ReadLine().value()});
    EXPECT_TRUE(first.ReadLine());

    ChildProcess agent(ProgramPath("example_agent"), {hostFile});
    while (const std::optional<std::string> line = agent.ReadLine()) {
      output_ += *line + "\n";
      if (!line->starts_with("Stop the first policy server")) continue;
      if (stopFirstServer) first.Kill();
      // The agent waits for this line, so it is sent even when the server is left running.
      agent.WriteLine("");
    }
    EXPECT_EQ(second.Wait(), 0);
    return agent.Wait();
  }

  std::string output_;
};

TEST_F(ExampleAgent, MakesItsWholeRoundThroughTheSharedLibrary) {
  EXPECT_EQ(Run(/*stopFirstServer=*/true), 0) << output_;
  EXPECT_THAT(output_, testing::EndsWith("ok   the agent stops\n"));
}

TEST_F(ExampleAgent, FailsOnAnAnswerItDidNotExpect) {
  // With the first server still there, it answers in place of the second. The agent must notice,
  // stop at that check and report failure.
  EXPECT_NE(Run(/*stopFirstServer=*/false), 0);
  EXPECT_THAT(output_, testing::EndsWith("FAILED it comes from the second server\n"));
}

}  // namespace
}  // namespace qx::test
