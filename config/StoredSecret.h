// The forms in which a shared secret is stored, in an initialization record or a host registration file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/Secret.h"

namespace qx {

// In an initialization record only: not a secret, but the path of the file that holds it.
inline constexpr std::string_view kHostFilePrefix = "{HF}";

enum class SecretForm : std::uint8_t {
  Plain,
  Rc2,   // under the built-in key
  Des3,  // under the host key on the PKCS#11 token
};

SecretForm FormOfStoredSecret(std::string_view stored);
// What a text of that form is written with; empty for the plain form.
std::string_view PrefixOf(SecretForm form);

// Both throw std::bad_alloc when memory runs out.
//
// The secret behind a stored text of any form. Nothing for an encrypted text that yields no secret.
std::optional<SecretString> DecodeStoredSecret(std::string_view stored);

// The stored text, prefix included, and the room that is enough for it and a NUL.
std::optional<SecretString> EncodeStoredSecret(SecretForm form, std::string_view secret);
std::size_t StoredSecretSize(SecretForm form, std::size_t secretLength);

// For the sources that keep a "{RC2}" text without its prefix. False when the two do not fit the field.
[[nodiscard]] bool StoreRc2Body(std::span<char> field, std::string_view body);

}  // namespace qx
