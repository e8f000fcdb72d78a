// UTF-16 text (the program's) to UTF-8 (file names, the transcript, Qt) and
// back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);
// Bytes that are not well-formed UTF-8 become U+FFFD each.
std::u16string utf8ToUtf16(std::string_view text);
// Length of the well-formed UTF-8 sequence at s[i] (0 if there is none).
size_t utf8SequenceLength(std::string_view s, size_t i);
