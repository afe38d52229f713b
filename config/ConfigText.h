// What the configuration formats have in common.
#pragma once

#include <cstddef>
#include <string_view>

namespace qx {

// The line-by-line readers see no more than this of a line at once, its LF included.
inline constexpr std::size_t kMaxConfigLine = 1023;

// A line as all three kinds of file read it. The name is the first run of characters other than space, "="
// and the double quote. One character ends it; the value then runs, past any quotes, to the next quote.
// Thus `a="b"` and `a=b` agree, but in `a = "b"` the value is "= ".
struct NameValue {
  std::string_view name;
  std::string_view value;
  std::string_view afterName;  // the rest of the line, without the character that ended the name
};
// Either part may be empty. `lineEnds` are further characters that end both.
NameValue SplitNameValue(std::string_view line, std::string_view lineEnds = "\r\n");

// Removes from `text` the delimiters in front, the token behind them and one delimiter more. The token is
// empty only when there is none.
std::string_view TakeToken(std::string_view& text, std::string_view delimiters,
                           std::string_view moreDelimiters = {});

// Whether a flag's value switches it on.
bool IsYes(std::string_view value);

}  // namespace qx

// For NUL-terminated texts, in place. Null is ignored, and the first two are the same.
void QxTrimWhitespace(char* text);
void QxTrimString(char* text);
void QxToLower(char* text);

// The first match, whatever its letter case. Null when there is none, or the pattern is null or empty.
const char* QxStrIStr(const char* text, const char* pattern);
