/*
 * Scans a PDF byte by byte and collects the strings that text operators paint. ReadLiteral decodes
 * one parenthesised string; ExtractPdfText holds it until the next operator shows whether it was
 * painted. Objects and streams are not told apart, so an operator counts wherever it stands
 * outside strings and comments.
 */
#include "pdf_text.h"

#include <cstring>
#include <vector>

namespace pelko::emulator {
namespace {

bool IsWhite(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}
// strchr also finds the terminating NUL, so '\0' has to be ruled out first.
bool IsDelimiter(char c) { return c != '\0' && std::strchr("()<>[]{}/%", c) != nullptr; }

// Reads the literal string starting at pdf[i] == '('; leaves i after its closing ')'.
std::string ReadLiteral(std::string_view pdf, size_t& i) {
  std::string out;
  int depth = 0;
  for (; i < pdf.size(); ++i) {
    char c = pdf[i];
    if (c == '\\' && i + 1 < pdf.size()) {
      char e = pdf[++i];
      switch (e) {
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case '\n':
          break;
        case '\r':
          if (i + 1 < pdf.size() && pdf[i + 1] == '\n') ++i;
          break;
        default:
          if (e >= '0' && e <= '7') {
            int value = e - '0';
            // An octal escape takes at most three digits: \0501 is "(" followed by "1".
            for (int k = 0; k < 2 && i + 1 < pdf.size() && pdf[i + 1] >= '0' && pdf[i + 1] <= '7';
                 ++k) {
              value = value * 8 + (pdf[++i] - '0');
            }
            out.push_back(static_cast<char>(value));
          } else {
            out.push_back(e);
          }
      }
      continue;
    }
    // Only the outermost pair is dropped, so "(a(b)c)" gives "a(b)c".
    if (c == '(' && depth++ == 0) continue;
    if (c == ')' && --depth == 0) {
      ++i;
      return out;
    }
    out.push_back(c);
  }
  // A string that is never closed yields what was read up to the end.
  return out;
}

}  // namespace

std::string ExtractPdfText(std::string_view pdf) {
  std::string text;
  std::string pending;  // the last string met since the last operator
  bool havePending = false;
  bool inArray = false;
  std::string arrayText;
  size_t i = 0;
  while (i < pdf.size()) {
    char c = pdf[i];
    if (c == '(') {
      std::string literal = ReadLiteral(pdf, i);
      if (inArray) {
        // The pieces of an array are joined: "[(Hel) -20 (lo)] TJ" gives "Hello".
        arrayText += literal;
      } else {
        pending = std::move(literal);
        havePending = true;
      }
    } else if (c == '[') {
      inArray = true;
      arrayText.clear();
      ++i;
    } else if (c == ']') {
      inArray = false;
      ++i;
    } else if (c == '%') {
      while (i < pdf.size() && pdf[i] != '\n' && pdf[i] != '\r') ++i;
    } else if (IsWhite(c) || IsDelimiter(c)) {
      ++i;
    } else {
      size_t start = i;
      while (i < pdf.size() && !IsWhite(pdf[i]) && !IsDelimiter(pdf[i])) ++i;
      std::string_view token = pdf.substr(start, i - start);
      bool isNumber = std::strchr("+-.0123456789", token.front()) != nullptr;
      // Numbers are operands, not operators, so they leave the pending string in place.
      if (isNumber) continue;
      if ((token == "Tj" || token == "'" || token == "\"") && havePending) {
        text += pending + "\n";
      } else if (token == "TJ") {
        text += arrayText + "\n";
        arrayText.clear();
      }
      // Any other word uses up the string too, so a "(Title)" in a dictionary is not painted by a
      // later Tj.
      havePending = false;
    }
  }
  return text;
}

}  // namespace pelko::emulator
