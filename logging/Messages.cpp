#include "logging/Messages.h"

#include <string>

#include "QxLogger.h"
#include "base/NoThrow.h"

namespace qx {
namespace {

template <typename... Arguments>
void Log(MessageId id, SourcePosition where, Arguments... arguments) {
  if (!theLogger.LogEnabled()) return;

  const auto number = static_cast<std::uint32_t>(id);
  const auto format = [&](CVoZarAzoMessage& message, std::uint32_t recordCode) {
    return message.FormatLogProlog(where.file, where.line, recordCode) &&
           message.FormatLogMessage(number, arguments...);
  };

  if (!IsError(id)) {
    CVoZarAzoMessage message;
    if (format(message, 0)) theLogger.LogErrMsg(message);
  } else if (CQxErrData* record = CQxError::NewErrData()) {
    const bool formatted = format(record->message, number & ~kMessageKindBits);
    CQxError error;
    error.AddError(record);
    if (formatted) error.LogMessages();
  }
}

}  // namespace

void LogMessage(MessageTaking<> message, SourcePosition where) noexcept { Log(message.id, where); }

void LogMessage(MessageTaking<'d'> message, int number, SourcePosition where) noexcept {
  Log(message.id, where, number);
}

void LogMessage(MessageTaking<'d', 'd'> message, int first, int second, SourcePosition where) noexcept {
  Log(message.id, where, first, second);
}

void LogMessage(MessageTaking<'s', 'd'> message, std::string_view text, int number,
                SourcePosition where) noexcept {
  NoThrow([&] { Log(message.id, where, std::string(text).c_str(), number); });
}

}  // namespace qx
