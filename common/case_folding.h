#pragma once
// Unicode full case folding (ICU's default folding), for telling whether two texts differ only in
// case: "Ärø", "ÄRØ" and "ärø" fold alike, and so do "Straße" and "STRASSE".

#include <string>
#include <string_view>

// The folded text. ASCII text folds to its lower case without ICU. Text that is not well-formed
// UTF-8 has only its ASCII letters folded, so two different malformed texts never fold alike.
std::string qelCaseFolded(std::string_view text);
