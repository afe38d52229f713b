// Numbered messages, and the error records that carry them. One thread at a time uses an object.
#ifndef VOZARAZO_MESSAGE_H
#define VOZARAZO_MESSAGE_H

#include <cstddef>
#include <cstdint>

#include "QxAgentAPI.h"
#include "VoZarAzoExport.h"

// One line for an output. The calls that return a bool leave it as it was when there is no memory.
class CVoZarAzoMessage {
 public:
  CVoZarAzoMessage() = default;
  CVoZarAzoMessage(const CVoZarAzoMessage&) = delete;
  CVoZarAzoMessage& operator=(const CVoZarAzoMessage&) = delete;
  VOZARAZO_API ~CVoZarAzoMessage();

  // Starts the line afresh with the time, the thread, the source position and, unless it is 0, the record
  // code.
  VOZARAZO_API bool FormatLogProlog(const char* sourcePath, int line, std::uint32_t recordCode) noexcept;
  // Appends the text of a message number, which decides the severity and the printf-style arguments.
  VOZARAZO_API bool FormatLogMessage(std::uint32_t number, ...) noexcept;
  // Replaces the line with a finished one.
  VOZARAZO_API bool SetText(const char* text, std::size_t length, int severity) noexcept;

  VOZARAZO_INLINE const char* GetText() const { return text_ ? text_ : ""; }
  VOZARAZO_INLINE std::size_t GetLength() const { return length_; }
  VOZARAZO_INLINE bool IsEmpty() const { return length_ == 0; }
  VOZARAZO_INLINE int GetSeverity() const { return severity_; }

  // What follows the last slash or backslash; empty for null.
  VOZARAZO_API static const char* PathnameFindFilePart(const char* path) noexcept;

 private:
  char* text_ = nullptr;
  std::size_t length_ = 0;
  int severity_ = QX_SEVERITY_INFO;
};

struct CQxErrData {
  CVoZarAzoMessage message;
  CQxErrData* next = nullptr;  // belongs to the CQxError
};

// A list of error records.
class CQxError {
 public:
  CQxError() = default;
  CQxError(const CQxError&) = delete;
  CQxError& operator=(const CQxError&) = delete;
  VOZARAZO_API ~CQxError();

  // Null without memory. AddError, which ignores null, takes the record over.
  VOZARAZO_API static CQxErrData* NewErrData() noexcept;
  VOZARAZO_API void AddError(CQxErrData* error) noexcept;
  // Logs the records in the order they were added.
  VOZARAZO_API void LogMessages() const noexcept;

 private:
  CQxErrData* first_ = nullptr;
};

#endif
