#include <gmock/gmock.h>

#include <filesystem>
#include <list>
#include <thread>

#include "config/QxConfigFile.h"
#include "crypto/DefaultKey.h"
#include "tests/config/ConfigTesting.h"
#include "tests/support/System.h"

namespace qx::test {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using testing::ElementsAre;
using testing::StartsWith;

std::string Rc2Body(std::string_view secret) { return std::string(DefaultStringCipher().Encrypt(secret)); }

std::string SecretLines(std::string_view stored, std::string_view time = "100") {
  return std::string("sharedsecret=\"")
      .append(stored)
      .append("\"\nsharedsecrettime=\"")
      .append(time)
      .append("\"\n");
}

TEST(ManagerList, HasOneManagerForAFileHoweverItIsSpelled) {
  ManagedFile file("");
  file.folder.Write("sub/other.conf", "");
  const std::string spellings[] = {" " + file.path + " \r\n", file.folder.Path("sub/../Host.conf"),
                                   std::filesystem::proximate(file.path).string()};
  for (const std::string& path : spellings) {
    EXPECT_EQ(file.list.GetManager(path.c_str()), &file.manager) << path;
  }

  for (int i = 0; i < 25; ++i) {
    EXPECT_THAT(file.list.GetManager(file.folder.Write(std::to_string(i), "").c_str()),
                testing::AllOf(testing::NotNull(), testing::Ne(&file.manager)));
  }
  EXPECT_EQ(file.list.GetManager(file.path.c_str()), &file.manager);

  const std::string unusable[] = {"", file.folder.Path("missing"),
                                  file.path + std::string(260 - file.path.size(), ' ')};
  for (const std::string& path : unusable) EXPECT_EQ(file.list.GetManager(path.c_str()), nullptr) << path;
  EXPECT_EQ(CQxConfigFileManagerList::GetConfigFileManager(nullptr), nullptr);
}

// The digests are from the test suite of RFC 1321.
TEST(Manager, NamesTheSemaphoreAfterTheDigestOfThePath) {
  EXPECT_EQ(CQxConfigFileManager::SemaphoreName("abc"), "Global\\QXCF:98500190-b04fd23c-7d3f96d6-727fe128");
  EXPECT_EQ(CQxConfigFileManager::SemaphoreName(""), "Global\\QXCF:d98c1dd4-4b2008f-980980e9-7e42f8ec");
}

TEST(Manager, TakesOnePathForLife) {
  const ManagedFile file("");
  CQxCanonicalFileInfo info;
  CQxConfigFileManager manager;
  EXPECT_FALSE(manager.Init(info));
  EXPECT_EQ(manager.GetPath(), nullptr);
  EXPECT_FALSE(manager.Lock(false));

  ASSERT_TRUE(info.Set(file.path.c_str()));
  EXPECT_TRUE(manager.Init(info));
  EXPECT_FALSE(manager.Init(info));
  EXPECT_STREQ(manager.GetPath(), info.GetPath());
}

TEST(Manager, ReadsTheSecretInEachForm) {
  const std::string longest(255, 's');
  const std::pair<std::string, std::string> kCases[] = {
      {SecretLines("plain"), "plain@100"},
      {"SharedSecret=plain\n", "plain@0"},
      {SecretLines("plain", "-5x"), "plain@-5"},
      {SecretLines("{RC2}" + Rc2Body("hidden")), "hidden@100"},
      {SecretLines("{rc2}" + Rc2Body("hidden")), "hidden@100"},
      {SecretLines("{Rc2}x"), "{Rc2}x@100"},
      {SecretLines("{des3}x"), "{des3}x@100"},
      {SecretLines(longest), longest + "@100"},
      {SecretLines(longest + "s"), "unreadable"},
      {SecretLines("{RC2}not base64!"), "unreadable"},
      {SecretLines("{RC2}" + Rc2Body("")), "unreadable"},
      {SecretLines("{DES3}AAAAAAAAAAAAAAAAAAAAAA=="), "unreadable"},
      {SecretLines(""), "unreadable"},
      {"hostname=web1\n", "unreadable"},
      {SecretLines("plain") + "=\n", "unreadable"},
  };
  for (const auto& [content, expected] : kCases) {
    EXPECT_EQ(SecretOf(ManagedFile(content).manager), expected) << content;
  }
}

TEST(Manager, LeavesTheFileAloneUnlessASecretIsNewAndWouldReadBack) {
  const std::string plain = SecretLines("old");
  const std::string rc2 = SecretLines("{RC2}" + Rc2Body("old"));
  const struct {
    std::string content;
    std::string secret;
    std::int64_t time;
    Pushed expected;
  } kCases[] = {
      {plain, "new", 100, Pushed::PassedOver},
      {rc2, "old", 101, Pushed::PassedOver},
      {plain, "", 101, Pushed::Refused},
      {plain, "a\"b", 101, Pushed::Refused},
      {plain, "a\npolicyserver=evil", 101, Pushed::Refused},
      {plain, "a\rb", 101, Pushed::Refused},
      {plain, "a\x1az", 101, Pushed::Refused},
      {plain, std::string("a\0b"sv), 101, Pushed::Refused},
      {plain, "padded ", 101, Pushed::Refused},
      {plain, "{RC2}" + Rc2Body("other"), 101, Pushed::Refused},
      {plain, std::string(256, 's'), 101, Pushed::Refused},
      {rc2, std::string(176, 's'), 101, Pushed::Refused},
      {rc2, std::string("a\0b"sv), 101, Pushed::Refused},
      {SecretLines("{RC2}damaged"), "new", 101, Pushed::Refused},
      {"hostname=web1\n", "new", 101, Pushed::Refused},
      {plain + "=\n", "new", 101, Pushed::Refused},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.content + c.secret);
    const ManagedFile file(c.content);
    EXPECT_EQ(Push(file.manager, c.secret, c.time), c.expected);
    EXPECT_EQ(ReadFile(file.path), Native(c.content));
    EXPECT_TRUE(file.manager.Lock(true) && file.manager.Unlock());
  }
}

TEST(Manager, RollsAPlainSecretOverAndKeepsEveryOtherLine) {
  const std::string others = "# Host Registration File\n\nhostname = \"web1\"\npolicyserver=\"ps\" # main\n";
  const ManagedFile file(others + SecretLines("old"));
  EXPECT_EQ(Push(file.manager, "OLD", 101), Pushed::Written);
  EXPECT_EQ(ReadFile(file.path), Native(others + SecretLines("OLD", "101")));

  // The stored time is a signed 32-bit number, so any time is later than one from 2038 on.
  EXPECT_EQ(Push(file.manager, "late", 3000000000), Pushed::Written);
  EXPECT_EQ(ReadFile(file.path), Native(others + SecretLines("late", "-1294967296")));
  EXPECT_EQ(Push(file.manager, "early", 5), Pushed::Written);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.folder.Path()), {}), 1);
}

// Reading stops at a NUL, and what comes after it, unread, goes back into the file byte for byte.
TEST(Manager, RollsOverWithoutLosingWhatFollowsANul) {
  const std::string unread = "\0sharedsecrettime=\"999\"\nhostname=\"web1\"\r\n\xff\0end"s;
  for (const std::string_view lastLineEnd : {"\n", ""}) {
    SCOPED_TRACE(lastLineEnd.empty() ? "unfinished line" : "finished line");
    const ManagedFile file("");
    file.folder.Write("Host.conf", Native("# head\nsharedsecret=\"old\"") + Native(lastLineEnd) + unread);
    ASSERT_EQ(SecretOf(file.manager), "old@0");

    EXPECT_EQ(Push(file.manager, "new", 101), Pushed::Written);
    EXPECT_EQ(ReadFile(file.path), Native("# head\n" + SecretLines("new", "101")) + unread);
    EXPECT_EQ(SecretOf(file.manager), "new@101");
  }
}

TEST(Manager, WritesASecretInTheFormThatItLastDecoded) {
  const ManagedFile file(SecretLines("{rc2}" + Rc2Body("old")));
  const std::string awkward = " \"quoted\"\n" + std::string(165, 's');
  EXPECT_EQ(Push(file.manager, awkward, 101), Pushed::Written);
  EXPECT_THAT(ReadFile(file.path), StartsWith("sharedsecret=\"{RC2}"));
  EXPECT_EQ(SecretOf(file.manager), awkward + "@101");

  WriteFile(file.path, "hostname=web1");
  EXPECT_EQ(Push(file.manager, "new", 1), Pushed::Written);
  EXPECT_THAT(Lines(ReadFile(file.path)),
              ElementsAre("hostname=\"web1\"", StartsWith("sharedsecret=\"{RC2}"), "sharedsecrettime=\"1\""));
  EXPECT_EQ(SecretOf(file.manager), "new@1");
}

TEST(Manager, SizesAndEncodesASecretByTheRememberedForm) {
  const std::string secret(20, 's');
  CQxConfigFileManager manager;
  char out[64];
  EXPECT_EQ(manager.GetEncodedSecretSize(secret), -1);
  EXPECT_FALSE(manager.EncodeSecret(secret, out));

  EXPECT_FALSE(manager.DecodeSecret("{DES3}AAAA", out));
  EXPECT_EQ(manager.GetEncodedSecretSize(secret), 58);
  EXPECT_FALSE(manager.EncodeSecret(secret, out));  // there is no token

  EXPECT_TRUE(manager.DecodeSecret("plain", out));
  EXPECT_EQ(manager.GetEncodedSecretSize(secret), 21);

  EXPECT_TRUE(manager.DecodeSecret("{RC2}" + Rc2Body("x"), out));
  EXPECT_EQ(manager.GetEncodedSecretSize(secret), 57);
  EXPECT_FALSE(manager.EncodeSecret(secret, std::span(out, 56)));
  ASSERT_TRUE(manager.EncodeSecret(secret, std::span(out, 57)));
  EXPECT_EQ(DefaultStringCipher().Decrypt(TextOf(out).substr(5)), secret.c_str());
}

TEST(Manager, AFileOpenedForWritingBelongsToItsThreadAndManager) {
  const ManagedFile file(SecretLines("old"));
  auto reading = file.manager.OpenConfigFile(false);
  auto writing = file.manager.OpenConfigFile(true);
  ASSERT_TRUE(reading && writing);
  EXPECT_EQ(SecretOf(file.manager), "unreadable");  // the lock does not nest
  EXPECT_FALSE(file.manager.WriteConfigFile(reading.get()));
  EXPECT_FALSE(ManagedFile("").manager.CloseConfigFile(writing, false));
  std::thread([&] {
    EXPECT_FALSE(file.manager.Unlock());
    EXPECT_FALSE(file.manager.WriteConfigFile(writing.get()));
    EXPECT_FALSE(file.manager.CloseConfigFile(writing, true));
    EXPECT_TRUE(file.manager.CloseConfigFile(reading, true));
  }).join();

  ASSERT_TRUE(writing && writing->SetValue("sharedsecret", "abandoned"));
  EXPECT_TRUE(file.manager.CloseConfigFile(writing, false));
  EXPECT_EQ(writing, nullptr);
  EXPECT_EQ(SecretOf(file.manager), "old@100");
}

TEST(Manager, ThreadsThatRollAtOnceLeaveTheNewestSecret) {
  const ManagedFile file(SecretLines("{RC2}" + Rc2Body("old"), "0"));
  RunOnThreads(4, [&](int thread) {
    for (int time = thread + 1; time <= 40; time += 4) {
      EXPECT_NE(Push(file.manager, std::to_string(time), time), Pushed::Refused);
      EXPECT_NE(SecretOf(file.manager), "unreadable");
    }
  });
  EXPECT_EQ(SecretOf(file.manager), "40@40");
}

TEST(Manager, ProcessesThatRollAtOnceLoseNothing) {
  const ManagedFile file("# kept\nhostname = \"web1\"\nrounds=0\n" +
                         SecretLines("{RC2}" + Rc2Body("old"), "0"));
  std::list<ChildProcess> writers;
  for (const char* first : {"1", "2", "3", "4"}) {
    writers.emplace_back(ProgramPath("config_writer"),
                         std::vector<std::string>{file.path, first, "4", "100"});
  }
  for (ChildProcess& writer : writers) ASSERT_EQ(writer.ReadLine(), "ready");
  for (ChildProcess& writer : writers) writer.WriteLine("go");
  for (ChildProcess& writer : writers) EXPECT_EQ(writer.Wait(), 0);

  EXPECT_EQ(SecretOf(file.manager), "secret-100@100");
  EXPECT_THAT(Lines(ReadFile(file.path)),
              ElementsAre("# kept", "hostname = \"web1\"", "rounds=\"100\"",
                          StartsWith("sharedsecret=\"{RC2}"), "sharedsecrettime=\"100\""));
}

}  // namespace
}  // namespace qx::test
