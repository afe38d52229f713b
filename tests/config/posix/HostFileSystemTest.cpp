// What the host registration file owes to Linux: its lock, its permissions, and its safety from a writer that
// dies or fails.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>

#include "config/QxConfigFile.h"
#include "platform/FileRewrite.h"
#include "tests/config/ConfigTesting.h"

namespace qx::test {
namespace {

constexpr char kOld[] = "# kept\nsharedsecret=\"old\"\nsharedsecrettime=\"1\"\n";
constexpr uid_t kOneAccount = 60001;
constexpr uid_t kOtherAccount = 60002;

// A forked child that exits with 0 when its body returns true.
class Forked {
 public:
  explicit Forked(const std::function<bool()>& body) : process_(fork()) {
    if (process_ == 0) _exit(body() ? 0 : 1);
  }
  Forked(const Forked&) = delete;
  Forked& operator=(const Forked&) = delete;
  ~Forked() { Kill(); }

  pid_t Id() const { return process_; }

  // Waits for it to stop or to end.
  bool Stops() {
    if (waitpid(process_, &status_, WUNTRACED) != process_ || !WIFSTOPPED(status_)) process_ = -1;
    return process_ > 0;
  }
  bool Succeeds() { return (process_ < 0 || !Stops()) && status_ == 0; }
  void Kill() {
    if (process_ > 0) kill(process_, SIGKILL);
    while (process_ > 0) Stops();
  }

 private:
  pid_t process_;
  int status_ = -1;
};

// Root is exempt from permissions, so it gives up its account. Anybody else has only the one, which is why
// the tests grant and deny the same to owner, group and others.
bool Become(uid_t account) {
  return geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(account) == 0 && setuid(account) == 0);
}

class PosixHostFile : public testing::Test, protected ManagedFile {
 protected:
  PosixHostFile() : ManagedFile(kOld) {}
  ~PosixHostFile() override { Permit(0600, 0700); }

  void Permit(mode_t fileMode, mode_t folderMode) const {
    chmod(path.c_str(), fileMode);
    chmod(folder.Path().c_str(), folderMode);
  }

  void GiveTo(uid_t account) const {
    EXPECT_TRUE(geteuid() != 0 || chown(path.c_str(), account, account) == 0);
  }

  // As a process that has just started would get it.
  CQxConfigFileManager& OwnManager() { return *list.GetManager(path.c_str()); }

  struct stat Status(const std::string& suffix = {}) const {
    struct stat status {};
    stat((path + suffix).c_str(), &status);
    return status;
  }

  bool IsLocked() const {
    const platform::File file(path.c_str(), platform::File::Mode::Read);
    return flock(static_cast<int>(file.Native()), LOCK_EX | LOCK_NB) != 0;
  }

  bool HasLeftover() const { return std::filesystem::exists(path + platform::kReplacementSuffix); }

  // Each writer starts from the old content and gets one step further, until one finishes.
  void KillAWriterAtEverySystemCall(std::string_view secret, const std::function<void()>& inspect) {
    for (int steps = 0, finished = 0; !finished; ++steps) {
      WriteFile(path, kOld);
      Forked writer([&] {
        CQxConfigFileManager& own = OwnManager();
        return ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 && raise(SIGSTOP) == 0 &&
               Push(own, secret, 2) == Pushed::Written;
      });
      ASSERT_TRUE(writer.Stops());
      for (int step = 0; step < steps && !finished; ++step) {
        ASSERT_EQ(ptrace(PTRACE_SYSCALL, writer.Id(), nullptr, nullptr), 0);
        finished = !writer.Stops();
      }
      EXPECT_TRUE(!finished || writer.Succeeds());
      writer.Kill();

      ASSERT_FALSE(IsLocked());
      inspect();
    }
  }
};

TEST_F(PosixHostFile, KeepsItsLetterCaseAndIsFoundBehindLinks) {
  const std::string link = folder.Path("link");
  std::filesystem::create_symlink(path, link);
  EXPECT_EQ(list.GetManager(link.c_str()), &manager);
  EXPECT_EQ(list.GetManager(folder.Path("host.conf").c_str()), nullptr);
}

TEST_F(PosixHostFile, StaysLockedWhileItsHolderReplacesIt) {
  auto file = manager.OpenConfigFile(true);
  for (int write = 0; write < 3; ++write) {
    const ino_t before = Status().st_ino;
    EXPECT_TRUE(manager.WriteConfigFile(file.get()));
    EXPECT_NE(Status().st_ino, before);
    EXPECT_TRUE(IsLocked());
  }
  EXPECT_TRUE(manager.CloseConfigFile(file, false));
  EXPECT_FALSE(IsLocked());
}

TEST_F(PosixHostFile, IsNotKeptLockedByTheChildOfAHolderThatDied) {
  int lifeline[2];
  ASSERT_EQ(pipe(lifeline), 0);
  Forked holder([&] {
    if (!OwnManager().Lock(true)) return false;
    // This one lives until the test closes its end of the pipe.
    const Forked worker([&] {
      char byte = 0;
      return close(lifeline[1]) == 0 && kill(getppid(), SIGSTOP) == 0 && read(lifeline[0], &byte, 1) == 0;
    });
    return pause() == 0;
  });
  EXPECT_TRUE(holder.Stops());
  EXPECT_TRUE(IsLocked());
  holder.Kill();
  EXPECT_FALSE(IsLocked());
  for (const int end : lifeline) close(end);
}

TEST_F(PosixHostFile, IsUsableInAChildThatWasForkedWhileItWasLocked) {
  ASSERT_TRUE(manager.Lock(true));
  Forked child([&] { return Push(OwnManager(), "new", 2) == Pushed::Written; });
  EXPECT_TRUE(manager.Unlock());
  EXPECT_TRUE(child.Succeeds());
  EXPECT_EQ(SecretOf(manager), "new@2");
}

TEST_F(PosixHostFile, SurvivesAWriterKilledAtEverySystemCall) {
  Permit(0640, 0700);
  std::set<std::string> outcomes;
  KillAWriterAtEverySystemCall("new", [&] {
    EXPECT_EQ(Status().st_mode & ALLPERMS, 0640U);
    EXPECT_EQ(Status(platform::kReplacementSuffix).st_mode & ALLPERMS & ~0640U, 0U);
    outcomes.insert(ReadFile(path));
  });
  EXPECT_EQ(outcomes,
            (std::set<std::string>{kOld, "# kept\nsharedsecret=\"new\"\nsharedsecrettime=\"2\"\n"}));
  EXPECT_FALSE(HasLeftover());
}

// The old text ends in a quote and a line end, which as a line of their own would make the file unreadable.
TEST_F(PosixHostFile, SurvivesAWriterKilledWhileItOverwritesWithAShorterText) {
  std::filesystem::create_directory(path + platform::kReplacementSuffix);
  const ino_t before = Status().st_ino;
  std::set<std::string> outcomes;
  KillAWriterAtEverySystemCall("n", [&] { outcomes.insert(SecretOf(manager)); });
  EXPECT_EQ(outcomes, (std::set<std::string>{"old@1", "n@2"}));
  EXPECT_EQ(Status().st_ino, before);
}

TEST_F(PosixHostFile, SurvivesAWriteThatRunsOutOfRoom) {
  GiveTo(kOneAccount);
  for (const mode_t folderMode : {0777, 0555}) {
    Permit(0666, folderMode);
    Forked writer([&] {
      const rlimit room{sizeof kOld, sizeof kOld};
      return Become(kOneAccount) && signal(SIGXFSZ, SIG_IGN) != SIG_ERR &&
             setrlimit(RLIMIT_FSIZE, &room) == 0 &&
             Push(OwnManager(), "a longer secret", 2) == Pushed::Refused && !IsLocked();
    });
    EXPECT_TRUE(writer.Succeeds());
    EXPECT_EQ(ReadFile(path), kOld);
    EXPECT_FALSE(HasLeftover());
  }
}

TEST_F(PosixHostFile, KeepsItsOwnerAndPermissionsWhenReplaced) {
  GiveTo(kOneAccount);
  Permit(0660, 0700);
  const std::string victim = folder.Write("victim", "untouched");
  std::filesystem::create_symlink(victim, path + platform::kReplacementSuffix);
  const struct stat before = Status();

  EXPECT_EQ(Push(manager, "new", 2), Pushed::Written);
  EXPECT_NE(Status().st_ino, before.st_ino);
  EXPECT_EQ(Status().st_uid, before.st_uid);
  EXPECT_EQ(Status().st_gid, before.st_gid);
  EXPECT_EQ(Status().st_mode, before.st_mode);
  EXPECT_EQ(ReadFile(victim), "untouched");
}

TEST_F(PosixHostFile, NeitherGainsNorLosesAnAccessList) {
  // Owner rw, account 60001 r, group nothing, mask r, others nothing.
  const Bytes granted = FromHex(
      "02000000 01000600ffffffff 0200040061ea0000 04000000ffffffff 10000400ffffffff 20000000ffffffff");
  const auto accessList = [&] {
    Bytes value(granted.size());
    value.resize(
        std::max<ssize_t>(getxattr(path.c_str(), "system.posix_acl_access", value.data(), value.size()), 0));
    return value;
  };
  const auto grant = [&](const std::string& target, const char* kind) {
    // On a file system without access lists, there is none before and must be none after.
    return setxattr(target.c_str(), kind, granted.data(), granted.size(), 0) == 0 || errno == ENOTSUP;
  };

  ASSERT_TRUE(grant(folder.Path(), "system.posix_acl_default"));
  EXPECT_EQ(Push(manager, "new", 2), Pushed::Written);
  EXPECT_EQ(accessList(), Bytes());

  ASSERT_TRUE(grant(path, "system.posix_acl_access"));
  const Bytes before = accessList();
  EXPECT_EQ(Push(manager, "newer", 3), Pushed::Written);
  EXPECT_EQ(accessList(), before);
}

TEST_F(PosixHostFile, IsOverwrittenWhereItsFolderIsClosed) {
  Permit(0666, 0555);
  const ino_t before = Status().st_ino;
  EXPECT_TRUE(Forked([&] {
                return Become(kOneAccount) && Push(OwnManager(), "n", 2) == Pushed::Written;
              }).Succeeds());
  EXPECT_EQ(ReadFile(path), "# kept\nsharedsecret=\"n\"\nsharedsecrettime=\"2\"\n");
  EXPECT_EQ(Status().st_ino, before);
}

TEST_F(PosixHostFile, ServesAnAccountThatMayOnlyRead) {
  GiveTo(kOneAccount);
  for (const mode_t folderMode : {0111, 0555, 0777}) {
    Permit(0444, folderMode);
    Forked reader([&] {
      return Become(kOneAccount) && Push(OwnManager(), "new", 2) == Pushed::Refused &&
             SecretOf(OwnManager()) == "old@1";
    });
    EXPECT_TRUE(reader.Succeeds()) << std::oct << folderMode;
  }
}

// Under root the owner replaces the file, while the other account has to overwrite it.
TEST_F(PosixHostFile, IsSharedByDifferentAccounts) {
  constexpr int kRounds = 100;
  GiveTo(kOneAccount);
  Permit(0666, 0777);
  const uid_t owner = Status().st_uid;
  const auto advanceTime = [&](uid_t account) {
    bool advanced = Become(account);
    for (int round = 0; advanced && round < kRounds; ++round) {
      auto file = OwnManager().OpenConfigFile(true);
      std::string_view time;
      advanced = file && file->GetValue("sharedsecrettime", time) &&
                 file->SetValue("sharedsecrettime", std::to_string(ParseDecimal(time) + 1)) &&
                 OwnManager().CloseConfigFile(file, true);
    }
    return advanced;
  };

  ASSERT_TRUE(manager.Lock(true));
  Forked one([&] { return advanceTime(kOneAccount); });
  Forked other([&] { return advanceTime(kOtherAccount); });
  EXPECT_TRUE(manager.Unlock());
  EXPECT_TRUE(one.Succeeds());
  EXPECT_TRUE(other.Succeeds());
  EXPECT_EQ(SecretOf(manager), "old@201");
  EXPECT_EQ(Status().st_uid, owner);
  EXPECT_FALSE(HasLeftover());
}

}  // namespace
}  // namespace qx::test
