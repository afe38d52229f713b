// What the host registration file and the registry owe to Windows.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <thread>

#include "config/QxRegKey.h"
#include "tests/config/ConfigTesting.h"
#include "tests/support/TestRegistry.h"

namespace qx::test {
namespace {

using namespace std::string_literals;

// Runs the host file manager and the registry wrapper against real Windows objects: short paths,
// named semaphores, sharing modes, hard links and raw registry values. ManagedFile supplies a
// temporary host file with a manager over it, Push writes a new secret and its time, and SecretOf
// reads both back as "secret@time", so a file like this one, without a time line, reads as "the
// old secret@0". The tests then look at the disk or the kernel object directly, not through the
// manager, to see how the result came about.
constexpr char kOld[] = "sharedsecret=\"the old secret\"\n";

TEST(WindowsHostFile, IsKnownByItsLongPathInLowerCase) {
  const TempDir folder;
  const std::string path = folder.Write("A Long File Name.conf", "");
  char shortPath[MAX_PATH];
  ASSERT_NE(GetShortPathNameA(path.c_str(), shortPath, sizeof shortPath), 0U);

  CQxConfigFileManagerList list;
  // The short and the upper-case spelling must lead to one and the same object, so that two
  // callers cannot end up with two managers for one file.
  const CQxConfigFileManager* manager = list.GetManager(shortPath);
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(std::string_view(manager->GetPath()).ends_with("\\a long file name.conf"));
  EXPECT_EQ(list.GetManager(folder.Path("A LONG FILE NAME.CONF").c_str()), manager);
}

TEST(WindowsHostFile, IsLockedByASemaphoreThatAnyAccountMayUse) {
  const ManagedFile file(kOld);
  const HANDLE semaphore = OpenSemaphoreA(
      SEMAPHORE_ALL_ACCESS, FALSE, CQxConfigFileManager::SemaphoreName(file.manager.GetPath()).c_str());
  ASSERT_NE(semaphore, nullptr);

  alignas(SECURITY_DESCRIPTOR) char security[1024];
  DWORD size = 0;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  ACL* list = nullptr;
  ASSERT_TRUE(
      GetKernelObjectSecurity(semaphore, DACL_SECURITY_INFORMATION, security, sizeof security, &size));
  ASSERT_TRUE(GetSecurityDescriptorDacl(security, &present, &list, &defaulted));
  // A null list grants access to everyone, while an empty one would grant it to nobody, so the
  // pointer itself is checked.
  EXPECT_EQ(list, nullptr);

  ASSERT_TRUE(file.manager.Lock(false));
  // A wait of zero milliseconds returns at once, and the timeout shows that Lock has taken the
  // only count.
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), DWORD{WAIT_TIMEOUT});
  // Another program releases what it does not hold. That fails the holder's release, and nothing after it.
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, nullptr));
  // A release that would lift the count above its maximum fails and changes nothing, so the stray
  // release makes this one report false.
  EXPECT_FALSE(file.manager.Unlock());
  EXPECT_EQ(SecretOf(file.manager), "the old secret@0");
  CloseHandle(semaphore);
}

TEST(WindowsHostFile, IsReplacedUnderItsOwnNameAndAttributes) {
  const ManagedFile file(kOld);
  // The link is a second name for the old file's data. It would show the new secret if Push wrote
  // into that data instead of putting a new file in its place.
  ASSERT_TRUE(CreateHardLinkA(file.folder.Path("link").c_str(), file.path.c_str(), nullptr));
  ASSERT_TRUE(SetFileAttributesA(file.path.c_str(), FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(Push(file.manager, "new", 1), Pushed::Written);
  EXPECT_EQ(ReadFile(file.folder.Path("link")), Native(kOld)) << "the old file was written to";

  WIN32_FIND_DATAA found{};
  // The search returns the name as it is stored. The manager knows the path in lower case, so a
  // replacement made under that name would show up here as "host.conf".
  FindClose(FindFirstFileA(file.folder.Path("host*").c_str(), &found));
  EXPECT_STREQ(found.cFileName, "Host.conf");
  EXPECT_TRUE(found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
}

TEST(WindowsHostFile, IsOverwrittenWhileSomebodyKeepsItOpen) {
  const ManagedFile file(std::string(kOld) + "sharedsecrettime=0");
  const auto open = [&](DWORD sharing) {
    return CreateFileA(file.path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
  };
  // Without FILE_SHARE_DELETE the file cannot be replaced while this handle is open, but it can be
  // written to. The new text is shorter than the old, so the overwrite must also cut the file.
  HANDLE other = open(FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_EQ(Push(file.manager, "new", 1), Pushed::Written);
  CloseHandle(other);

  // This handle shuts out writers as well, so Push has to give up, and the file must stay as the
  // first Push left it.
  other = open(FILE_SHARE_READ);
  EXPECT_EQ(Push(file.manager, "newer", 2), Pushed::Refused);
  CloseHandle(other);
  EXPECT_EQ(ReadFile(file.path), "sharedsecret=\"new\"\r\nsharedsecrettime=\"1\"\r\n");
  // One entry means that neither push left a temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.folder.Path()), {}), 1);
}

TEST(WindowsHostFile, IsWrittenOnceAReaderThatShutsOutWritersHasLeft) {
  const ManagedFile file(kOld);
  const HANDLE other =
      CreateFileA(file.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  std::thread reader([&] {
    // The handle closes while Push is already under way, so Push succeeds only if it tries again
    // after a sharing violation.
    Sleep(50);
    CloseHandle(other);
  });
  EXPECT_EQ(Push(file.manager, "new", 1), Pushed::Written);
  reader.join();
}

TEST(WindowsHostFile, EndsAtControlZ) {
  // The time stands behind the Control-Z and is not read, hence 0 and not 1.
  EXPECT_EQ(SecretOf(ManagedFile("sharedsecret=s\x1a\nsharedsecrettime=1").manager), "s@0");
}

TEST(WindowsHostFile, KeepsWhatFollowsControlZWhenRolledOver) {
  // The s suffix keeps the NUL inside the literal, which would otherwise end the string there. The
  // bare and paired line ends must also come back byte for byte.
  const std::string unread = "\x1asharedsecrettime=\"999\"\nhostname=\"web1\"\r\n\0\x1a\r"s;
  const ManagedFile file("");
  file.folder.Write("Host.conf", Native("sharedsecret=\"old\"\n") + unread);
  ASSERT_EQ(SecretOf(file.manager), "old@0");

  EXPECT_EQ(Push(file.manager, "new", 101), Pushed::Written);
  // The new time line goes in front of the Control-Z. Behind it, the next read would not find it.
  EXPECT_EQ(ReadFile(file.path), Native("sharedsecret=\"new\"\nsharedsecrettime=\"101\"\n") + unread);
  EXPECT_EQ(SecretOf(file.manager), "new@101");
}

TEST(WindowsRegistry, CreatesKeysAndReadsValuesThatLackTheirTerminators) {
  const TestRegistry registry;
  platform::RegistryDisposition disposition{};
  CQxRegKey key(CQxRegKey(""), "Made\\Here", disposition);
  EXPECT_EQ(disposition, platform::RegistryDisposition::Created);

  // The longest text allowed, stored without a NUL, so the reader must have room to add one.
  const std::string full(CQxRegKey::kMaxTextSize, 'x');
  const auto set = [](const char* name, const char* bytes, DWORD size) {
    return RegSetKeyValueA(HKEY_LOCAL_MACHINE, "Made\\Here", name, REG_BINARY, bytes, size);
  };
  ASSERT_EQ(set("text", full.data(), CQxRegKey::kMaxTextSize), ERROR_SUCCESS);
  // Size 4 stores a, NUL, b and c. The d is left out, and the last string has no terminator at
  // all.
  ASSERT_EQ(set("list", "a\0bcd", 4), ERROR_SUCCESS);
  // Two bytes are too few for a 32-bit number.
  ASSERT_EQ(set("short", "\1\1", 2), ERROR_SUCCESS);

  SecretString text;
  std::vector<std::string> texts;
  std::uint32_t number = 0;
  EXPECT_TRUE(key.QueryString("text", text));
  EXPECT_EQ(std::string(text), full);
  EXPECT_TRUE(key.QueryStrings("list", texts));
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "bc"}));
  EXPECT_FALSE(key.QueryDword("short", number));
}

}  // namespace
}  // namespace qx::test
