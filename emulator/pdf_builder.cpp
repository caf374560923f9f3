/*
 * Writes a one-page PDF by hand: first the page's drawing commands, then five numbered objects,
 * then the table of their byte offsets and the trailer. The offsets are taken from the growing
 * string, so nothing may be inserted ahead of an object once its offset is noted.
 */
#include "pdf_builder.h"

#include <cstdio>

namespace pelko::emulator {
namespace {

constexpr double kPointsPerInch = 72;
constexpr double kPageHeightPoints = 11 * kPointsPerInch;

// Escapes the characters that could end or nest the string. Other bytes outside printable ASCII
// take three octal digits, so that a digit after them is not read as part of the escape: a newline
// becomes \012.
std::string PdfLiteral(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (c == '(' || c == ')' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (u < 0x20 || u > 0x7E) {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", u);
      out += octal;
    } else {
      out.push_back(c);
    }
  }
  return out + ")";
}

std::string Number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

}  // namespace

std::string BuildPdf(const std::vector<std::string>& lines, const std::vector<PdfBox>& boxes) {
  // The ' operator moves down one 14-point line before it paints, so the first line stands at 706,
  // not 720.
  std::string content = "BT /F1 12 Tf 72 720 Td 14 TL\n";
  for (const std::string& line : lines) content += PdfLiteral(line) + " '\n";
  content += "ET\n";
  for (const PdfBox& box : boxes) {
    // PDF measures upwards from the bottom edge, so y comes from box.bottom: 2 inches gives 792 -
    // 144 = 648.
    content += "0 0 0 rg " + Number(box.left * kPointsPerInch) + " " +
               Number(kPageHeightPoints - box.bottom * kPointsPerInch) + " " +
               Number((box.right - box.left) * kPointsPerInch) + " " +
               Number((box.bottom - box.top) * kPointsPerInch) + " re f\n";
  }

  // The order fixes the object numbers, on which references such as "4 0 R" depend.
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  int number = 1;
  for (const std::string& object : objects) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(number++) + " 0 obj\n" + object + "\nendobj\n";
  }
  size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[24];
    // A cross-reference entry has to be exactly 20 bytes, counting the blank before the line feed.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace pelko::emulator
