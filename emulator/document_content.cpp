/*
 * Derives a file's hash, type and recognised text from its bytes alone, without shared state. The
 * type comes first, because RecognisedText chooses by it and puts the hash into its fallback line.
 */
#include "document_content.h"

#include <openssl/sha.h>

#include "ascii_text.h"
#include "pdf_text.h"

namespace pelko::emulator {

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return HexText({reinterpret_cast<const char*>(digest), sizeof digest});
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    size_t extra;
    char32_t code;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    // Refuses a sequence cut off by the end: for E2 82 alone, 0 + 2 >= 2.
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    // Indexed by the number of continuation bytes, the minimum refuses overlong forms: C0 80
    // decodes to 0, below 0x80. Surrogates and codes past 10FFFF fail too.
    if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

// Signatures are tested before the text check, or "%PDF-1.4" would count as text. Empty input ends
// as "txt".
std::string GuessFileType(std::string_view bytes) {
  auto startsWith = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
  if (startsWith("%PDF")) return "pdf";
  if (startsWith("\x89PNG")) return "png";
  if (startsWith("\xFF\xD8\xFF")) return "jpg";
  if (startsWith("II*") || startsWith("MM\0*")) return "tiff";
  if (startsWith("PK\x03\x04")) return "zip";
  if (!IsValidUtf8(bytes)) return "bin";
  for (char c : bytes) {
    // Unsigned, so that bytes from 0x80 up do not compare as negative and look like control
    // characters.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') return "bin";
  }
  return "txt";
}

std::string RecognisedText(std::string_view bytes, std::string_view fileType,
                           std::string_view sha256) {
  if (fileType == "txt") return std::string(bytes);
  if (fileType == "pdf") {
    std::string shown = ExtractPdfText(bytes);
    // A PDF without usable text falls through to the line below.
    if (!shown.empty() && IsValidUtf8(shown)) return shown;
  }
  return "Document of " + std::to_string(bytes.size()) + " bytes with SHA-256 " +
         std::string(sha256) + "\n";
}

}  // namespace pelko::emulator
