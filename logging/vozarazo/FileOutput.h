#pragma once

#include <cstdint>
#include <string>

#include "QxLogger.h"
#include "platform/File.h"

namespace qx::logging {

// Writes each line with one system call, so that a crash loses none and processes can share the file.
// Rolling over, "name" becomes "name.1", that becomes "name.2", and the oldest is dropped.
class FileOutput final : public CQxLogOutput {
 public:
  FileOutput(const char* path, QxLogFileMode mode, int fileCount, std::uint32_t maxFileSize);

  bool Open() noexcept override;
  bool Log(const CVoZarAzoMessage& message) noexcept override;
  void Close() noexcept override;

 private:
  bool Reopen(platform::File::Mode mode);
  bool HasRoomFor(std::size_t bytes) const;
  void MakeRoomFor(std::size_t bytes);
  void RollOver();
  std::string Generation(int age) const;

  const QxLogFileMode mode_;
  const int fileCount_;
  const std::uint32_t maxFileSize_;

  CVoZarAzoCS lock_;  // guards the two below; no other lock is taken under it
  std::string path_;
  platform::File file_;
};

}  // namespace qx::logging
