// Conversions between UTF-8, UTF-16 and code points. Ill-formed input never
// fails: each bad sequence becomes U+FFFD, as text shown to a user should.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rumo {

constexpr char32_t kReplacementCharacter = 0xFFFD;

std::vector<char32_t> Utf8ToCodePoints(std::string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
void AppendUtf8(std::string& out, char32_t code_point);

// `text` as valid UTF-8: each maximal subpart of an ill-formed sequence
// becomes one U+FFFD, as the Unicode standard recommends (so a truncated
// sequence is one replacement, a stray byte another). For text handed to
// libraries that refuse, or abort on, anything else.
std::string ToValidUtf8(std::string_view text);

// Whether `text` is well-formed UTF-8: no stray continuation bytes, no
// truncated or overlong sequences, no surrogates, nothing above U+10FFFF.
bool IsWellFormedUtf8(std::string_view text);

inline bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace rumo
