/*
 * Checks type guessing, UTF-8 validation, hashing and text recognition on literal inputs and a
 * sample invoice, then sends lines through the PDF builder and back through the text extractor.
 * The last test also parses the cross-reference table of the built PDF, because the extracted text
 * alone would not show wrong object offsets.
 */
#include "document_content.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "pdf_builder.h"
#include "pdf_text.h"

namespace pelko::emulator {
namespace {

TEST(GuessFileType, ByMagicNumberOrText) {
  struct Case {
    std::string bytes;
    std::string type;
  };
  // Empty input counts as text because no byte speaks against it. The case with a NUL passes its
  // length, as a plain literal would end at "a".
  const Case cases[] = {
      {"%PDF-1.4\n...", "pdf"},
      {"\x89PNG\r\n\x1a\n", "png"},
      {"\xFF\xD8\xFF\xE0", "jpg"},
      {"PK\x03\x04rest", "zip"},
      {"Invoice Number: 1\r\n\tTotal\f", "txt"},
      {"caf\xC3\xA9", "txt"},
      {"", "txt"},
      {std::string("a\0b", 3), "bin"},
      {"\xC3\x28", "bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(GuessFileType(c.bytes), c.type);
  }
}

TEST(IsValidUtf8, RejectsMalformedSequences) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"plain", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xC0\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},      // surrogate
      {"\xE2\x82", false},          // cut short
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\x80", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsValidUtf8(c.text), c.valid);
  }
}

TEST(Sha256Hex, KnownDigest) {
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(RecognisedText, ReadsTheSamplePdf) {
  std::ifstream file(std::string(PELKO_SOURCE_DIR) + "/samples/invoice-03.pdf", std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  EXPECT_EQ(
      RecognisedText(bytes.str(), "pdf", "h"),
      "Fabrikam Inc\nINVOICE\nInvoice Number: INV-0311\nDate: 2026-12-01\nTotal Amount: 250.00\n");
}

TEST(RecognisedText, NamesSizeAndHashOfBinaryFiles) {
  EXPECT_EQ(RecognisedText(std::string("\0\1", 2), "bin", "ff00"),
            "Document of 2 bytes with SHA-256 ff00\n");
}

TEST(BuildPdf, ShowsItsLinesBackAndHasAValidCrossReference) {
  // Parentheses and the backslash have a meaning in PDF string syntax, so they show that escaping
  // is undone; the empty line must survive as a line of its own.
  std::vector<std::string> lines = {"Total (net): 5\\6", "caf\xC3\xA9", ""};
  std::string pdf = BuildPdf(lines, {{1, 1, 1.2, 3}});
  EXPECT_EQ(ExtractPdfText(pdf), "Total (net): 5\\6\ncaf\xC3\xA9\n\n");
  EXPECT_NE(pdf.find(" re f\n"), std::string::npos);

  size_t startxref = pdf.rfind("startxref\n");
  ASSERT_NE(startxref, std::string::npos);
  // "startxref\n" is 10 characters long, so the number after it is the byte offset of the table.
  size_t xref = std::stoul(pdf.substr(startxref + 10));
  ASSERT_EQ(pdf.compare(xref, 4, "xref"), 0);
  std::istringstream table(pdf.substr(xref + 5));
  int first = 0, count = 0;
  table >> first >> count;
  // The free entry for object 0 plus objects 1 to 5.
  ASSERT_EQ(count, 6);
  std::string offset, generation, kind;
  table >> offset >> generation >> kind;  // the free entry
  for (int object = 1; object < count; ++object) {
    table >> offset >> generation >> kind;
    SCOPED_TRACE(object);
    // " 0 obj" adds 6 characters to the object number: for object 1 the 7 characters "1 0 obj"
    // must stand exactly at the listed offset.
    EXPECT_EQ(pdf.substr(std::stoul(offset), std::to_string(object).size() + 6),
              std::to_string(object) + " 0 obj");
  }
}

}  // namespace
}  // namespace pelko::emulator
