#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace pelko {

// Records of what the service answers to classify and extract. Sequences and records that can be
// absent from the service's JSON are optional, so they are written back as null while empty ones
// are written as []. Free-form values are kept as parsed (null when absent).

struct DocumentTypeScore {
  std::string DocumentType;
  double Score = 0;
};

struct ClassificationResult {
  std::string DocumentType;
  bool IsConfident = false;
  double RelativeConfidence = 0;
  std::vector<DocumentTypeScore> DocumentTypeScores;
};

struct ResultArea {
  double Top = 0;
  double Left = 0;
  double Bottom = 0;
  double Right = 0;
  int64_t PageNumber = 0;
};

struct InnerResult {
  std::string Text;
  nlohmann::json Value;  // free-form
  bool Rejected = false;
  std::string RejectReason;
  double ProximityScore = 0;
  double MatchScore = 0;
  double TextScore = 0;
  std::optional<std::vector<ResultArea>> Areas;
};

struct FieldResult {
  std::string FieldName;
  bool Rejected = false;
  std::string RejectReason;
  std::optional<InnerResult> Result;
  std::optional<std::vector<std::optional<InnerResult>>> AlternativeResults;
  nlohmann::json TabularResults;  // free-form
};

struct ResultPage {
  int64_t PageNumber = 0;
  double Width = 0;
  double Height = 0;
};

// The page summary of an extraction (not the stored-document record of client/document.h).
struct ResultDocument {
  int64_t PageCount = 0;
  std::optional<std::vector<ResultPage>> Pages;
};

struct ExtractionResult {
  std::optional<std::vector<FieldResult>> FieldResults;
  ResultDocument Document;
};

}  // namespace pelko
