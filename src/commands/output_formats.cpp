#include "commands/output_formats.h"

namespace pelko {

std::vector<std::string> FormatNames(const std::vector<OutputFormat>& formats) {
  std::vector<std::string> names;
  for (const OutputFormat& format : formats) names.emplace_back(format.name);
  return names;
}

std::string FormatFlagHelp(const std::vector<OutputFormat>& formats,
                           const std::string& defaultFormat) {
  std::string values;
  for (const OutputFormat& format : formats) {
    values += (values.empty() ? "" : ", ") + std::string(format.name);
  }
  return "The output format. Allowed values: " + values + " [default: " + defaultFormat + "].";
}

const OutputFormat& FindFormat(const std::vector<OutputFormat>& formats, const std::string& name) {
  for (const OutputFormat& format : formats) {
    if (format.name == name) return format;
  }
  return formats.front();
}

}  // namespace pelko
