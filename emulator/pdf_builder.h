#pragma once

#include <string>
#include <vector>

namespace pelko::emulator {

// A black box on the page, in inches from the top-left corner of a US Letter page (8.5 x 11),
// the unit of the areas the emulator reports.
struct PdfBox {
  double top = 0, left = 0, bottom = 0, right = 0;
};

// A small valid one-page PDF showing `lines` in Helvetica (readable back by ExtractPdfText) with
// `boxes` painted black over them. Bytes outside printable ASCII are written as octal escapes.
std::string BuildPdf(const std::vector<std::string>& lines, const std::vector<PdfBox>& boxes = {});

}  // namespace pelko::emulator
