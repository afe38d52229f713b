// Telling, from its text, which kind of configuration a file is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Secret.h"

// Takes the next line off `text`, without its CRs and with its LF. False at the end of the text, and at a
// line that reaches 1023 characters without an LF.
bool ReadConfigLine(std::string_view& text, qx::SecretString& line);

namespace qx {

// The host registration file that the file at `path` is, or names. Nothing for an agent configuration file.
std::optional<std::string> DetectHostFile(std::string_view text, std::string_view path);

}  // namespace qx
