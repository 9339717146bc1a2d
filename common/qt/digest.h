#pragma once
// Text digests for identifiers that must not show their source (keyring account names).

#include <optional>
#include <string>
#include <string_view>

// Standard Base64 (with "+", "/" and "=" padding) of the SHA-256 digest of the text's UTF-8
// bytes: always 44 characters ending in "=". Nothing when the text is not valid UTF-8.
std::optional<std::string> qelSha256Base64(std::string_view text);
