/*
 * Converts text between code page 936 and UTF-16, and between UTF-8 and UTF-16. The code page
 * tables are filled on first use by asking iconv about each two-byte pair, and are only read after
 * that. LocalToUtf16 and Utf16ToLocal look characters up in them, and a character missing from the
 * tables becomes kLocalDefaultUnicodeChar or kLocalDefaultChar. The UTF-8 conversions are done by
 * hand and never fail: ill-formed input becomes U+FFFD.
 */
#include "platform/codepage.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace platform {
namespace {

constexpr unsigned kLeadFirst = 0x81, kLeadLast = 0xFE;
constexpr unsigned kTrailFirst = 0x40, kTrailLast = 0xFE;
// Lead bytes 0x81 to 0xFE and trail bytes 0x40 to 0xFE give 126 × 191 cells. The loops skip trail
// 0x7F, so its cells stay 0.
constexpr unsigned kTrailCount = kTrailLast - kTrailFirst + 1;

// Both directions of code page 936, built once from the C library's own table, so that no
// copy of the table lives in the source.
struct Cp936Tables {
  // Indexed by (lead − 0x81) × 191 + (trail − 0x40): the pair 0xB0 0xA1 lands at 47 × 191 + 97 =
  // 9074.
  std::array<char16_t, (kLeadLast - kLeadFirst + 1) * kTrailCount> toUnicode{};
  // The lead byte sits in the high byte; the single byte 0x80 is stored as itself.
  std::array<std::uint16_t, 0x10000> fromUnicode{};  // 0: not in the code page
};

const Cp936Tables& Tables() {
  static std::unique_ptr<Cp936Tables> tables;
  static std::once_flag once;
  // call_once makes concurrent first callers wait for one build. If the build throws, the flag
  // stays unset and a later call tries again.
  std::call_once(once, [] {
    auto t = std::make_unique<Cp936Tables>();
    iconv_t cd = iconv_open("UTF-16LE", "CP936");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv: no CP936 support");
    auto convert = [cd](const char* in, size_t inLen) -> char16_t {
      // The second byte is 0 when only one byte is converted.
      char inBuf[2] = {in[0], inLen > 1 ? in[1] : '\0'};
      unsigned char outBuf[8] = {};
      char* inPtr = inBuf;
      char* outPtr = reinterpret_cast<char*>(outBuf);
      size_t inLeft = inLen, outLeft = sizeof outBuf;
      // Resets the converter's state so that each lookup starts fresh.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      // A pair counts only when it converts fully into exactly one UTF-16 unit. A failure, or a
      // result needing two units, gives 0, which is read as unmapped.
      if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0 ||
          sizeof outBuf - outLeft != 2)
        return 0;
      // UTF-16LE puts the low byte first.
      return static_cast<char16_t>(outBuf[0] | (outBuf[1] << 8));
    };
    for (unsigned lead = kLeadFirst; lead <= kLeadLast; ++lead) {
      for (unsigned trail = kTrailFirst; trail <= kTrailLast; ++trail) {
        if (trail == 0x7F) continue;
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        const char16_t u = convert(pair, 2);
        t->toUnicode[(lead - kLeadFirst) * kTrailCount + (trail - kTrailFirst)] = u;
        // When several pairs map to one character, the reverse table keeps the first in
        // lead-then-trail order.
        if (u != 0 && t->fromUnicode[u] == 0) t->fromUnicode[u] = static_cast<std::uint16_t>(lead << 8 | trail);
      }
    }
    const char euro = static_cast<char>(0x80);
    // Added after the pairs, so the single byte 0x80 takes over the reverse entry from any pair
    // mapped to the same character.
    if (const char16_t u = convert(&euro, 1); u != 0) t->fromUnicode[u] = 0x80;
    iconv_close(cd);
    // Set only after the build has finished, so a build that throws leaves tables unset.
    tables = std::move(t);
  });
  return *tables;
}

// Bytes outside a valid pair: ASCII passes through, 0x80 becomes the euro sign, and any other high
// byte becomes kLocalDefaultUnicodeChar.
char16_t SingleByteToUnicode(unsigned char b) {
  if (b < 0x80) return b;
  if (b == 0x80) return u'\u20AC';
  return kLocalDefaultUnicodeChar;
}

}  // namespace

bool IsLocalLeadByte(unsigned char byte) { return byte >= kLeadFirst && byte <= kLeadLast; }

std::u16string LocalToUtf16(std::string_view local) {
  const Cp936Tables& t = Tables();
  std::u16string out;
  out.reserve(local.size());
  for (size_t i = 0; i < local.size(); ++i) {
    const auto b = static_cast<unsigned char>(local[i]);
    // A lead byte at the end of the input, or before a byte outside 0x40 to 0xFE or before 0x7F,
    // is taken alone; the byte after it is read on its own in the next pass.
    if (IsLocalLeadByte(b) && i + 1 < local.size()) {
      const auto trail = static_cast<unsigned char>(local[i + 1]);
      if (trail >= kTrailFirst && trail <= kTrailLast && trail != 0x7F) {
        const char16_t u = t.toUnicode[(b - kLeadFirst) * kTrailCount + (trail - kTrailFirst)];
        // A well-formed pair that the table lacks still takes up both bytes.
        out.push_back(u != 0 ? u : kLocalDefaultUnicodeChar);
        ++i;
        continue;
      }
    }
    out.push_back(SingleByteToUnicode(b));
  }
  return out;
}

std::string Utf16ToLocal(std::u16string_view text) {
  const Cp936Tables& t = Tables();
  std::string out;
  // Each unit yields at most two bytes.
  out.reserve(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    // A surrogate pair is one character that the code page lacks.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
    // The table has 0x10000 entries, so every char16_t value indexes it.
    const std::uint16_t code = t.fromUnicode[u];
    if (code == 0) {
      out.push_back(kLocalDefaultChar);
    } else if (code <= 0xFF) {
      out.push_back(static_cast<char>(code));
    } else {
      out.push_back(static_cast<char>(code >> 8));
      out.push_back(static_cast<char>(code & 0xFF));
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  const size_t n = utf8.size();
  auto byteAt = [&](size_t k) { return static_cast<unsigned char>(utf8[k]); };
  while (i < n) {
    const unsigned char b0 = byteAt(i);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    // Length and the allowed range of the second byte (Unicode table 3-7).
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    // cp starts with the payload bits of the lead byte. For 0xED it is 0x0D, and the 0x9F cap on
    // the next byte keeps the result below U+D800, so surrogates are never decoded.
    if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; }
    else if (b0 == 0xE0) { len = 3; lo = 0xA0; cp = 0; }
    else if (b0 >= 0xE1 && b0 <= 0xEC) { len = 3; cp = b0 & 0x0F; }
    else if (b0 == 0xED) { len = 3; hi = 0x9F; cp = 0x0D; }
    else if (b0 >= 0xEE && b0 <= 0xEF) { len = 3; cp = b0 & 0x0F; }
    else if (b0 == 0xF0) { len = 4; lo = 0x90; cp = 0; }
    else if (b0 >= 0xF1 && b0 <= 0xF3) { len = 4; cp = b0 & 0x07; }
    else if (b0 == 0xF4) { len = 4; hi = 0x8F; cp = 4; }
    // 0x80 to 0xC1 and 0xF5 to 0xFF start no sequence and give one U+FFFD each.
    if (len == 0) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    size_t k = 1;
    // Stops at the first byte out of range or at the end of the input.
    for (; k < len && i + k < n; ++k) {
      const unsigned char b = byteAt(i + k);
      const unsigned char low = k == 1 ? lo : 0x80, high = k == 1 ? hi : 0xBF;
      if (b < low || b > high) break;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (k < len) {  // the maximal ill-formed subsequence becomes one replacement character
      out.push_back(u'\uFFFD');
      // Example: for E2 82 41, k stops at 2, one U+FFFD covers E2 82, and 41 is read next.
      i += k;
      continue;
    }
    // Example: F0 9F 98 80 decodes to 0x1F600; less 0x10000 that is 0xF600, which gives D83D and
    // DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // A high surrogate followed by a low one is joined: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    // cp is at most 0x10FFFF here, so four bytes always suffice.
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace platform
