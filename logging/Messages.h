// How the library logs a message: `LogMessage(MessageId::FailedOver, previous, current)`. The number decides
// between an error record and a plain message. Nothing throws, and any thread may log with any lock held.
#pragma once

#include <string_view>

#include "base/SourcePosition.h"
#include "logging/MessageIds.h"

namespace qx {

// A constant MessageId whose text takes these printf conversions. Any other does not compile.
template <char... kConversions>
struct MessageTaking {
  consteval MessageTaking(MessageId message) : id(message) {
    constexpr char kGiven[] = {kConversions..., '\0'};
    const char* given = kGiven;
    for (const char* text = MessageText(message); *text; ++text) {
      if (*text == '%' && text[1] != *given++) throw "the message takes other arguments";
    }
    if (*given) throw "the message takes fewer arguments";
  }

  MessageId id;
};

void LogMessage(MessageTaking<> message, SourcePosition where = SourcePosition::Here()) noexcept;
void LogMessage(MessageTaking<'d'> message, int number,
                SourcePosition where = SourcePosition::Here()) noexcept;
void LogMessage(MessageTaking<'d', 'd'> message, int first, int second,
                SourcePosition where = SourcePosition::Here()) noexcept;
void LogMessage(MessageTaking<'s', 'd'> message, std::string_view text, int number,
                SourcePosition where = SourcePosition::Here()) noexcept;

}  // namespace qx
