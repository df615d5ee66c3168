// The text of a JSON string as the Chromium reader takes it when the
// strict unescaping refuses it or leaves a NUL in it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marlgate {

// The text between a JSON string's quotes with its escapes decoded, where
// an escaped surrogate without its other half (another program cut a name
// inside a character) becomes U+FFFD and an escaped NUL is dropped, so the
// rest of the name stays; nothing for any other bad escape.
std::optional<std::string> DecodeJsonTextLeniently(std::string_view quoted);

// The text without its NUL bytes, which would go into a page raw.
std::string WithoutNuls(std::string_view text);

}  // namespace marlgate
