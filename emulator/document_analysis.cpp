/*
 * Derives classification, extraction and redaction answers from plain text by fixed rules. The
 * text is split into lines, a field's source selects how candidates are searched for, and each
 * candidate becomes a JSON result with an area computed from its line index. Extraction and
 * redaction share FieldResult, so both see the same matches. The compiled patterns are the only
 * shared state and are constant once built.
 */
#include "document_analysis.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <regex>

#include "ascii_text.h"

namespace pelko::emulator {
namespace {

using ojson = nlohmann::ordered_json;

// What a line's label and value are trimmed of.
constexpr char kLineBlanks[] = " \t\r\f";

// Rounds to three decimals, so 1.02778 becomes 1.028.
double Round3(double value) { return std::round(value * 1000) / 1000; }

// Compiled together, once: compiling a regex fills a cache in the locale's ctype facet without a
// lock, so two request threads compiling different patterns at the same time race on it.
struct Patterns {
  // A digit must come first and commas may stand anywhere after it: "-3" and "1,250.00" match,
  // ".5" does not.
  std::regex amount{R"(-?[0-9][0-9,]*(\.[0-9]+)?)"};
  // The description is matched lazily, but the whole line must fit: "Chair 2 100.00" splits into
  // "Chair 2" and "100.00". A line ending in "12" without decimals is no item.
  std::regex item{R"(\s*(\S.*?)\s+(-?[0-9][0-9,]*\.[0-9]+)\s*)"};
  std::regex date{R"([0-9]{4}-[0-9]{2}-[0-9]{2})"};
};

const Patterns& Compiled() {
  // The language initialises a local static once even when several threads arrive together; later
  // callers only read it.
  static const Patterns patterns;
  return patterns;
}

// "1,250.00" gives 1250; anything that is not a plain decimal number gives none.
std::optional<double> ParseAmount(const std::string& text) {
  // The whole text must match, so a date such as "2020-10-01" is not cut down to 2020.
  if (!std::regex_match(text, Compiled().amount)) return std::nullopt;
  std::string digits;
  // stod stops at a comma and would read "1,250.00" as 1, so the commas go first.
  for (char c : text) {
    if (c != ',') digits.push_back(c);
  }
  return std::stod(digits);
}

// Gives a JSON number for an amount and a JSON string otherwise, so a field's value type depends
// on its text.
ojson ValueOf(const std::string& text) {
  std::optional<double> amount = ParseAmount(text);
  return amount ? ojson(*amount) : ojson(text);
}

struct Candidate {
  // Zero-based index into the lines, from which the area and the proximity score are computed.
  size_t line;
  std::string text;
  ojson value;
  double matchScore;
};

// Where line `line` sits on the page: the PDFs the emulator makes start 1 inch from the top and
// advance 14 points a line in 12-point Helvetica (about 1/12 inch a character).
ojson LineArea(size_t line, size_t characters) {
  double top = 1.0 + static_cast<double>(line) * 14 / 72 - 10.0 / 72;
  double right = std::min(7.5, 1.0 + static_cast<double>(characters) / 12);
  return {{"top", Round3(top)},
          {"left", 1.0},
          {"bottom", Round3(top + 12.0 / 72)},
          {"right", Round3(right)},
          {"page_number", 1}};
}

ojson InnerResult(const Candidate& c) {
  return {{"text", c.text},
          {"value", c.value},
          {"rejected", false},
          {"reject_reason", ""},
          {"proximity_score", Round3(std::max(0.5, 1.0 - 0.02 * static_cast<double>(c.line)))},
          {"match_score", c.matchScore},
          {"text_score", 0.95},
          {"areas", {LineArea(c.line, c.text.size())}}};
}

// An item line: a description, blanks, and an amount with decimals at the end, no "Label:".
struct Item {
  size_t line;
  std::string description;
  std::string amount;
};

std::vector<Item> Items(const std::vector<std::string>& lines) {
  const std::regex& item = Compiled().item;
  std::vector<Item> items;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    // The colon test keeps "Total: 50.00" out of the items; it also runs before the costlier
    // regex.
    if (lines[i].find(':') == std::string::npos && std::regex_match(lines[i], m, item)) {
      items.push_back({i, m[1], m[2]});
    }
  }
  return items;
}

// Lines "Label: value" whose label is the field's name or its last word, in any case.
std::vector<Candidate> LabelledValues(const std::vector<std::string>& lines,
                                      const std::string& field) {
  std::string name = Lower(field);
  // Without a space find_last_of returns npos, and npos + 1 wraps to 0, so a one-word name is its
  // own last word. "Invoice Total" gives "total".
  std::string lastWord = name.substr(name.find_last_of(' ') + 1);
  std::vector<Candidate> found;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Only the first colon separates, so "Time: 10:30" keeps "10:30" as its value.
    size_t colon = lines[i].find(':');
    if (colon == std::string::npos) continue;
    std::string label = Lower(Trim(lines[i].substr(0, colon), kLineBlanks));
    std::string text = Trim(lines[i].substr(colon + 1), kLineBlanks);
    // A label with nothing after it is no candidate, so an empty form line leaves the field not
    // found.
    if ((label == name || label == lastWord) && !text.empty()) {
      found.push_back({i, text, ValueOf(text), 1.0});
    }
  }
  return found;
}

std::vector<Candidate> Candidates(const std::vector<std::string>& lines, const std::string& field) {
  std::vector<Candidate> found;
  // Returns at the first line that is not blank, so this source gives at most one candidate and
  // cannot end as "MultipleResults".
  if (field == "Supplier") {
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string text = Trim(lines[i], kLineBlanks);
      if (!text.empty()) return {{i, text, text, 0.8}};
    }
  } else if (field == "Line Amount") {
    for (const Item& item : Items(lines)) {
      found.push_back({item.line, item.amount, ValueOf(item.amount), 0.9});
    }
  } else if (field == "Date") {
    const std::regex& date = Compiled().date;
    for (size_t i = 0; i < lines.size(); ++i) {
      // Two dates on one line are two candidates, both with that line's index.
      for (std::sregex_iterator m(lines[i].begin(), lines[i].end(), date), end; m != end; ++m) {
        found.push_back({i, m->str(), m->str(), 0.9});
      }
    }
  } else {
    found = LabelledValues(lines, field);
  }
  return found;
}

ojson FieldResult(const std::vector<std::string>& lines, const ExtractorField& field) {
  ojson result = {{"field_name", field.name},
                  {"rejected", false},
                  {"reject_reason", ""},
                  {"result", nullptr},
                  {"alternatives", ojson::array()},
                  {"tabular_results", nullptr}};
  // The items together form one result, so several rows do not count as competing candidates here,
  // unlike with "Line Amount".
  if (field.source == "Line Items") {
    std::vector<Item> items = Items(lines);
    if (items.empty()) {
      result["rejected"] = true;
      result["reject_reason"] = "NotFound";
      return result;
    }
    ojson rows = ojson::array();
    for (const Item& item : items) {
      rows.push_back({{"Description", item.description}, {"Amount", ValueOf(item.amount)}});
    }
    std::string count = std::to_string(items.size());
    // The summary sits at the first item's line: three items give the text "3 items" and the value
    // 3.
    result["result"] =
        InnerResult({items.front().line, count + " items", static_cast<double>(items.size()), 0.9});
    result["tabular_results"] = {{"columns", {"Description", "Amount"}}, {"rows", rows}};
    return result;
  }
  // The source decides how to search; the name is only the label in the output.
  std::vector<Candidate> found = Candidates(lines, field.source);
  // Candidates are counted, not compared, so the same value on two lines is still rejected.
  if (found.size() == 1) {
    result["result"] = InnerResult(found.front());
  } else {
    result["rejected"] = true;
    result["reject_reason"] = found.empty() ? "NotFound" : "MultipleResults";
    for (const Candidate& c : found) result["alternatives"].push_back(InnerResult(c));
  }
  return result;
}

}  // namespace

// Empty lines are kept because line indexes stand for positions on the page. "a\r\n\nb\n" gives
// "a", "" and "b"; the final line end adds no further line.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

ojson ClassificationJson(const std::string& documentId, const std::string& text) {
  std::string lower = Lower(text);
  std::vector<std::pair<std::string, double>> scores;
  // The order decides: a text mentioning both words is classified as an invoice.
  if (lower.find("invoice") != std::string::npos) {
    scores = {{"Invoice", 0.91}, {"Receipt", 0.06}, {"Letter", 0.03}};
  } else if (lower.find("receipt") != std::string::npos) {
    scores = {{"Receipt", 0.88}, {"Invoice", 0.08}, {"Letter", 0.04}};
  } else {
    scores = {{"Letter", 0.62}, {"Invoice", 0.23}, {"Receipt", 0.15}};
  }
  ojson typeScores = ojson::array();
  for (const auto& [type, score] : scores) {
    typeScores.push_back({{"document_type", type}, {"score", score}});
  }
  // Relies on the scores being listed highest first. Invoice gives 0.91 / 0.06, rounded to 15.17,
  // and is confident; Letter gives 2.7 and stays below the 0.7 limit.
  return {{"_id", documentId},
          {"classification_results",
           {{"document_type", scores[0].first},
            {"is_confident", scores[0].second >= 0.7},
            {"relative_confidence", std::round(scores[0].second / scores[1].second * 100) / 100},
            {"document_type_scores", typeScores}}}};
}

ojson FieldResultsJson(const std::string& text, const std::vector<ExtractorField>& fields) {
  // The text is split once and the lines serve all fields.
  std::vector<std::string> lines = TextLines(text);
  ojson results = ojson::array();
  for (const ExtractorField& field : fields) results.push_back(FieldResult(lines, field));
  return {{"field_results", results},
          {"document",
           {{"page_count", 1}, {"pages", {{{"page_number", 1}, {"width", 8.5}, {"height", 11}}}}}}};
}

ojson RedactionJson(const std::string& text, const std::vector<ExtractorField>& fields) {
  std::vector<std::string> lines = TextLines(text);
  ojson marks = ojson::array();
  ojson bookmarks = ojson::array();
  for (const ExtractorField& field : fields) {
    ojson result = FieldResult(lines, field);
    // FieldResult fills either the alternatives or the result, never both, so joining them repeats
    // no candidate. An ambiguous field has all its candidates marked.
    std::vector<ojson> found = result["alternatives"].get<std::vector<ojson>>();
    if (!result["result"].is_null()) found.push_back(result["result"]);
    for (const ojson& inner : found) {
      for (const ojson& area : inner["areas"]) marks.push_back({{"area", area}});
    }
    // One bookmark is added however many marks the field produced.
    if (!found.empty()) bookmarks.push_back({{"text", field.name}, {"page_number", 1}});
  }
  return {{"marks", marks}, {"apply_marks", true}, {"bookmarks", bookmarks}};
}

}  // namespace pelko::emulator
