#pragma once
// Code-page conversions with the behaviour of the desktop system the programs were made for:
// the local ("ANSI") code page is 936 (GBK) everywhere, every conversion goes through UTF-16,
// ill-formed input never stops a conversion, and a character the target lacks becomes the
// target's default character.
#include <string>
#include <string_view>

namespace platform {

// Default characters of code page 936: '?' when writing bytes, U+30FB when reading them.
inline constexpr char kLocalDefaultChar = '?';
inline constexpr char16_t kLocalDefaultUnicodeChar = u'\u30FB';

// True for a byte that opens a double-byte character of code page 936.
bool IsLocalLeadByte(unsigned char byte);

std::u16string LocalToUtf16(std::string_view local);
std::string Utf16ToLocal(std::u16string_view text);
// Ill-formed UTF-8 (each maximal ill-formed subsequence) becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace platform
