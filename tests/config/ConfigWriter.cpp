// One of several processes that share a host registration file: config_writer PATH FIRST STEP LAST.
// Once it is sent a line, it pushes the secrets of the times FIRST, FIRST + STEP and so on, and adds one to
// the file's `rounds` for each.
#include <cstdio>
#include <string>

#include "base/Text.h"
#include "config/QxConfigFile.h"
#include "config/QxConfigFileManagerList.h"

namespace {

std::string SecretFor(std::int64_t time) { return "secret-" + std::to_string(time); }

bool CountRound(CQxConfigFileManager& manager) {
  auto file = manager.OpenConfigFile(true);
  if (!file) return false;
  std::string_view rounds;
  const bool counted = file->GetValue("rounds", rounds) &&
                       file->SetValue("rounds", std::to_string(qx::ParseDecimal(rounds) + 1));
  return manager.CloseConfigFile(file, counted) && counted;
}

// The secret that is read back belongs to its time, and is never older than the one that was pushed.
bool Roll(CQxConfigFileManager& manager, std::int64_t time) {
  bool written = false;
  char secret[qx::kSharedSecretSize];
  std::int64_t storedTime = 0;
  return manager.UpdateSharedSecret(SecretFor(time), time, written) &&
         manager.ReadSharedSecret(secret, storedTime) && storedTime >= time &&
         secret == SecretFor(storedTime);
}

}  // namespace

int main(int argc, char** argv) {
  CQxConfigFileManager* manager =
      argc == 5 ? CQxConfigFileManagerList::GetConfigFileManager(argv[1]) : nullptr;
  if (!manager) return 1;
  std::puts("ready");
  std::fflush(stdout);
  std::getchar();

  for (int time = qx::ParseDecimal(argv[2]); time <= qx::ParseDecimal(argv[4]);
       time += qx::ParseDecimal(argv[3])) {
    if (!Roll(*manager, time) || !CountRound(*manager)) return 2;
  }
  return 0;
}
