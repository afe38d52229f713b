#include <algorithm>
#include <cstdarg>
#include <new>
#include <string>
#include <utility>

#include "QxLogger.h"
#include "base/NoThrow.h"
#include "base/Text.h"
#include "logging/MessageIds.h"
#include "logging/vozarazo/LineFormat.h"

using qx::logging::Escaped;

CVoZarAzoMessage::~CVoZarAzoMessage() { delete[] text_; }

bool CVoZarAzoMessage::FormatLogProlog(const char* sourcePath, int line, std::uint32_t recordCode) noexcept {
  return qx::NoThrow(false, [&] {
    std::string prolog = ToText(qx::logging::LineOrigin::Now(theLogger.ShouldUseLocalTime()));
    prolog += qx::Format(" [%s:%i] ", Escaped(PathnameFindFilePart(sourcePath)).c_str(), line);
    if (recordCode != 0) prolog += qx::Format("[0x%07x] ", recordCode);
    return SetText(prolog.data(), prolog.size(), severity_);
  });
}

bool CVoZarAzoMessage::FormatLogMessage(std::uint32_t number, ...) noexcept {
  const auto id = static_cast<qx::MessageId>(number);
  std::va_list arguments;
  va_start(arguments, number);
  const bool done = qx::NoThrow(false, [&] {
    const char* format = qx::MessageText(id);
    const std::string text = format ? Escaped(qx::FormatV(format, arguments)) : "Unknown message.";
    const std::string line =
        qx::Format("%s%s 0x%07x: %s", GetText(), IsError(id) ? "ERROR" : "INFO", number, text.c_str());
    return SetText(line.data(), line.size(), IsError(id) ? QX_SEVERITY_ERROR : QX_SEVERITY_INFO);
  });
  va_end(arguments);
  return done;
}

bool CVoZarAzoMessage::SetText(const char* text, std::size_t length, int severity) noexcept {
  char* copy = text ? new (std::nothrow) char[length + 1] : nullptr;
  if (!copy) return false;
  *std::copy_n(text, length, copy) = '\0';
  delete[] std::exchange(text_, copy);
  length_ = length;
  severity_ = severity;
  return true;
}

const char* CVoZarAzoMessage::PathnameFindFilePart(const char* path) noexcept {
  if (!path) return "";
  const std::size_t separator = std::string_view(path).find_last_of("/\\");
  return separator == std::string_view::npos ? path : path + separator + 1;
}

CQxError::~CQxError() {
  while (first_) delete std::exchange(first_, first_->next);
}

CQxErrData* CQxError::NewErrData() noexcept { return new (std::nothrow) CQxErrData; }

void CQxError::AddError(CQxErrData* error) noexcept {
  CQxErrData** end = &first_;
  while (*end) end = &(*end)->next;
  *end = error;
}

void CQxError::LogMessages() const noexcept {
  for (const CQxErrData* error = first_; error; error = error->next) theLogger.LogErrMsg(error->message);
}
