// The text that stands in for the registry on Linux:
//
//   # A comment.
//   [SOFTWARE\Maker\Product]
//   number = 60
//   text = "one"
//   list = "one" "two"
#pragma once

#include <string_view>

#include "platform/Registry.h"

namespace qx::platform {

// A key exists when it, or a key below it, has a heading.
bool HasRegistryKey(std::string_view text, std::string_view path);

// The last value of that name, in the bytes that Windows would hold. InvalidData when it is in none of the
// three forms.
RegistryResult FindRegistryValue(std::string_view text, std::string_view path, std::string_view name,
                                 RegistryValue& value);

}  // namespace qx::platform
