// The handheld's text is Windows-1252; names typed on this side are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace pictavo {

// The characters of UTF-8 text; false for bytes that are not valid UTF-8.
bool DecodeUtf8(std::string_view utf8, std::u32string& out);

// Whether Windows-1252 (the handheld's Palm OS Latin) has the character.
bool InWindows1252(char32_t c);

// One byte per character; characters Windows-1252 lacks, and bytes that are not valid
// UTF-8, become '?'.
std::string Utf8ToWindows1252(std::string_view utf8);

// Bytes that Windows-1252 leaves undefined become U+FFFD.
std::string Windows1252ToUtf8(std::string_view text);

}  // namespace pictavo
