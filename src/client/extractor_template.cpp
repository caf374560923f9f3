/*
 * Converts an ExtractorTemplate to JSON and back. Reading drains the stream into a string and
 * decodes its first JSON value, going down from template to modules to aliases through the
 * DecodeValue overloads. Writing walks the same records by hand, in the same member order. The key
 * strings therefore stand once per direction, and a key changed on one side must be changed on the
 * other for written text to read back.
 */
#include "client/extractor_template.h"

#include "base/json_decode.h"
#include "base/json_writer.h"

namespace pelko {

// Decoders of records of namespace pelko live there, where DecodeValue finds them.
static Error DecodeValue(const nlohmann::json& v, std::string_view field, FieldAliasTemplate& out) {
  return ObjectDecoder(v, field, "FieldAliasTemplate")
      .Member("field", out.Field)
      .Member("alias", out.Alias)
      .err();
}

static Error DecodeValue(const nlohmann::json& v, std::string_view field, ModuleTemplate& out) {
  return ObjectDecoder(v, field, "ModuleTemplate")
      .Member("id", out.ID)
      .Member("arguments", out.Arguments)
      .Member("field_aliases", out.FieldAliases)
      .err();
}

static Error DecodeValue(const nlohmann::json& v, std::string_view field, ExtractorTemplate& out) {
  return ObjectDecoder(v, field, "ExtractorTemplate").Member("modules", out.Modules).err();
}

Result<ExtractorTemplate> NewModulesTemplateFromJson(Reader& r) {
  // A read error returns here before any decoding, so a stream that breaks off halfway does not
  // yield a template.
  Result<std::string> text = ReadAll(r);
  if (!text.ok()) return text.error();
  return DecodeFirstJsonValue<ExtractorTemplate>(*text);
}

std::string ExtractorTemplateJson(const ExtractorTemplate& t, bool indented) {
  JsonWriter w(indented);
  w.BeginObject();
  // Written even without modules: an empty template gives {"modules":[]} in compact form, unlike
  // the two optional members below.
  w.Key("modules");
  w.BeginArray();
  for (const ModuleTemplate& m : t.Modules) {
    w.BeginObject();
    w.Key("id");
    w.String(m.ID);
    if (!m.Arguments.empty()) {
      w.Key("arguments");
      w.BeginObject();
      for (const auto& [id, value] : m.Arguments) {
        w.Key(id);
        w.Value(value);
      }
      w.EndObject();
    }
    if (!m.FieldAliases.empty()) {
      w.Key("field_aliases");
      w.BeginArray();
      for (const FieldAliasTemplate& a : m.FieldAliases) {
        w.BeginObject();
        w.Key("field");
        w.String(a.Field);
        w.Key("alias");
        w.String(a.Alias);
        w.EndObject();
      }
      w.EndArray();
    }
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return w.Take();
}

}  // namespace pelko
