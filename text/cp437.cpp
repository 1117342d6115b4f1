/*
 * Translates text between UTF-8 and code page 437, and judges from locale names whether that code
 * page can be in use. One table of the upper half serves both directions: it is indexed by byte on
 * the way to UTF-8 and searched on the way back. Towards the code page, each pass of the loop
 * takes at least one byte off the input and writes exactly one, so the result is never longer than
 * its source. No state is kept between calls.
 */
#include "text/cp437.h"

#include <cstdint>

namespace trax {

namespace {

// Unicode code points of bytes 0x80 to 0xFF, in byte order.
constexpr char32_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

constexpr char kReplacement = '?';

// Decodes one UTF-8 sequence at the front of `in` and removes it. Returns
// false (and removes one byte) for a malformed, overlong or surrogate
// sequence.
bool DecodeOne(std::string_view& in, char32_t& out) {
  // The view must not be empty, since its first byte is read unchecked. Without the cast, bytes
  // from 0x80 up would be negative where char is signed and pass the ASCII test.
  const auto lead = static_cast<unsigned char>(in[0]);
  size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    length = 1;
    value = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1Fu;
    // The smallest value that needs this length. C1 81 decodes to 0x41, which fits in one byte, so
    // the range test below rejects it as overlong.
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0Fu;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07u;
    minimum = 0x10000;
  } else {
    in.remove_prefix(1);
    return false;
  }
  // Must precede the loop, which reads up to in[length - 1].
  if (in.size() < length) {
    in.remove_prefix(1);
    return false;
  }
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(in[i]);
    if ((next & 0xC0) != 0x80) {
      // Only the lead byte goes, so the byte that broke the sequence is decoded afresh: E2 41 42
      // becomes "?AB".
      in.remove_prefix(1);
      return false;
    }
    // Each continuation byte adds six bits: C3 BC gives 0x03, then 0x03 << 6 | 0x3C = 0xFC.
    value = (value << 6) | (next & 0x3Fu);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    in.remove_prefix(1);
    return false;
  }
  in.remove_prefix(length);
  out = value;
  return true;
}

char ToCp437(char32_t code_point) {
  if (code_point < 0x80) return static_cast<char>(code_point);
  // The index of the match is the byte's offset from 0x80: U+00FC is at index 1, so it becomes
  // 0x81.
  for (unsigned i = 0; i < 128; ++i) {
    if (kUpperHalf[i] == code_point) return static_cast<char>(0x80 + i);
  }
  return kReplacement;
}

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Upper case without "-" and "_", as code set names are compared.
std::string FoldedCodeSet(std::string_view code_set) {
  std::string folded;
  for (char c : code_set) {
    if (c != '-' && c != '_') folded.push_back(Fold(c));
  }
  return folded;
}

}  // namespace

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    char32_t code_point = 0;
    // A truncated sequence costs one "?" per byte: E2 82 at the end of the text gives two.
    out.push_back(DecodeOne(utf8, code_point) ? ToCp437(code_point) : kReplacement);
  }
  return out;
}

bool IsCp437CodeSet(std::string_view code_set) {
  const std::string folded = FoldedCodeSet(code_set);
  // Folding has already removed case and separators, so "ibm-437" arrives as "IBM437".
  return folded == "IBM437" || folded == "CP437" || folded == "437";
}

bool LocaleMayBeCp437(const char* lc_all, const char* lc_ctype, const char* lang) {
  std::string_view name;
  // The first variable that is set and not empty decides alone; later ones are not consulted even
  // if they name another code set.
  for (const char* value : {lc_all, lc_ctype, lang}) {
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  if (name.empty() || name == "C" || name == "POSIX") return false;
  // language[_territory][.codeset][@modifier]
  const size_t dot = name.find('.');
  // A name such as "de_DE" does not tell its code set, so code page 437 cannot be ruled out.
  if (dot == std::string_view::npos) return true;
  std::string_view code_set = name.substr(dot + 1);
  // Without "@", find returns npos and the whole rest is kept. "de_DE.UTF-8@euro" is cut to
  // "UTF-8", which folds to "UTF8" and gives false.
  code_set = code_set.substr(0, code_set.find('@'));
  return FoldedCodeSet(code_set) != "UTF8";
}

void AppendCp437AsUtf8(std::string& out, unsigned char byte) {
  AppendUtf8(out, byte < 0x80 ? char32_t{byte} : kUpperHalf[byte - 0x80]);
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char ch : cp437) AppendCp437AsUtf8(out, static_cast<unsigned char>(ch));
  return out;
}

void AppendUtf8(std::string& out, char32_t c) {
  // Replaced before the length is chosen, so U+FFFD takes the three-byte branch.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+2592 splits into 0x2, 0x16 and 0x12, giving E2 96 92.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace trax
