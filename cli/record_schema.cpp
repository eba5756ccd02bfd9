/*
 * Turns the JSON schema of a record into a short list of properties and tests flat records against
 * it. compile() accepts just the keywords that check() can enforce and refuses the rest, so a
 * schema rule is not silently dropped. check() stops at the first fault and names the member and
 * the schema keyword behind it. It also leaves its property lookups in the record's fields, which
 * makes the next record with the same keys cheaper.
 */
#include "cli/record_schema.h"

#include <cstring>

namespace vesk::cli {
namespace {

// Follows "$ref": "#/definitions/<name>" within the same document.
const rapidjson::Value& resolve(const rapidjson::Value& v, const rapidjson::Value& root) {
  // Follows one reference only. Whatever cannot be followed comes back as it is, and its "$ref" is
  // then refused by compile() as an unknown keyword.
  auto ref = v.FindMember("$ref");
  if (ref == v.MemberEnd() || !ref->value.IsString()) return v;
  const char* prefix = "#/definitions/";
  const char* r = ref->value.GetString();
  if (std::strncmp(r, prefix, std::strlen(prefix)) != 0) return v;
  auto defs = root.FindMember("definitions");
  if (defs == root.MemberEnd()) return v;
  auto def = defs->value.FindMember(r + std::strlen(prefix));
  return def == defs->value.MemberEnd() ? v : def->value;
}

// Counts the bytes that do not continue a UTF-8 sequence (10xxxxxx): C3 A9 is two bytes but one
// character.
uint64_t codePoints(const char* s, size_t n) {
  uint64_t count = 0;
  for (size_t i = 0; i < n; ++i) count += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
  return count;
}

}  // namespace

// Adds to the lists without clearing them, so a schema object is compiled once. It must also be
// done before the first check(), because fields keep pointers into properties_.
bool RecordSchema::compile(const rapidjson::Value& itemsIn, const rapidjson::Value& root, std::string* why) {
  const rapidjson::Value& items = resolve(itemsIn, root);
  for (auto m = items.MemberBegin(); m != items.MemberEnd(); ++m) {
    const std::string key = m->name.GetString();
    if (key == "type" && m->value.IsString() && std::strcmp(m->value.GetString(), "object") == 0) continue;
    if (key == "description") continue;
    if (key == "additionalProperties" && m->value.IsBool()) {
      closed_ = !m->value.GetBool();
      continue;
    }
    if (key == "required" && m->value.IsArray()) {
      for (auto& r : m->value.GetArray()) required_.push_back(r.GetString());
      continue;
    }
    // Accepted here and read after the loop.
    if (key == "properties" && m->value.IsObject()) continue;
    *why = "record keyword \"" + key + "\"";
    return false;
  }
  auto props = items.FindMember("properties");
  if (props == items.MemberEnd()) return true;
  for (auto p = props->value.MemberBegin(); p != props->value.MemberEnd(); ++p) {
    Property prop;
    prop.name = p->name.GetString();
    const rapidjson::Value& s = resolve(p->value, root);
    for (auto m = s.MemberBegin(); m != s.MemberEnd(); ++m) {
      const std::string key = m->name.GetString();
      const rapidjson::Value& v = m->value;
      if (key == "description") continue;
      if (key == "type" && v.IsString()) {
        const std::string t = v.GetString();
        // A type name outside these three, such as "number", becomes Any just to be refused below;
        // a property without "type" stays Any and takes values of every type.
        prop.type = t == "integer" ? Property::Integer : t == "string" ? Property::String
                  : t == "boolean" ? Property::Boolean : Property::Any;
        if (prop.type == Property::Any) {
          *why = "type \"" + t + "\" of \"" + prop.name + "\"";
          return false;
        }
      } else if (key == "minimum" && v.IsInt64()) {
        prop.hasMin = true;
        prop.min = v.GetInt64();
      } else if (key == "maximum" && v.IsInt64()) {
        prop.hasMax = true;
        prop.max = v.GetInt64();
      } else if (key == "maxLength" && v.IsUint64()) {
        prop.hasMaxLength = true;
        prop.maxLength = v.GetUint64();
      } else if (key == "enum" && v.IsArray() && v.Size() == 1 && v[0].IsBool()) {
        prop.hasConst = true;
        prop.constantFlag = v[0].GetBool();
        prop.type = Property::Boolean;
      } else {
        *why = "keyword \"" + key + "\" of \"" + prop.name + "\"";
        return false;
      }
    }
    properties_.push_back(std::move(prop));
  }
  return true;
}

bool RecordSchema::check(const FlatRecord& record, std::string* member, std::string* why) const {
  using Field = FlatRecord::Field;
  for (size_t i = 0; i < record.size(); ++i) {
    const Field& f = record[i];
    const auto refuse = [&](const char* text) {
      *member = f.key;
      *why = text;
      return false;
    };
    const Property* prop = nullptr;
    // A null match is remembered as well, so an unknown member is not searched for again.
    // FlatRecord::add() forgets the match when the key in that place changes.
    if (f.matchedBy == this) {
      prop = static_cast<const Property*>(f.matched);
    } else {
      for (const Property& p : properties_) {
        if (p.name == f.key) {
          prop = &p;
          break;
        }
      }
      f.matchedBy = this;
      f.matched = prop;
    }
    if (prop == nullptr) {
      if (!closed_) continue;
      return refuse("does not belong there (schema: \"additionalProperties\")");
    }
    const bool typeOk = prop->type == Property::Any || (prop->type == Property::Integer && f.type == Field::Integer) ||
                        (prop->type == Property::String && f.type == Field::Text) ||
                        (prop->type == Property::Boolean && f.type == Field::Bool);
    if (!typeOk) return refuse("has the wrong type (schema: \"type\")");
    if (prop->hasConst && f.flag != prop->constantFlag)
      return refuse("is not one of the allowed values (schema: \"enum\")");
    if (f.type == Field::Integer) {
      // Magnitudes up to 2^64 - 1 with a sign: 128 bits hold every value.
      const __int128 value = f.negative ? -static_cast<__int128>(f.magnitude) : static_cast<__int128>(f.magnitude);
      // In 64 signed bits a magnitude of 2^64 - 1 would turn into -1 and pass a maximum of 65535;
      // the wider value is compared as it is.
      const bool belowMin = prop->hasMin && value < prop->min;
      const bool aboveMax = prop->hasMax && value > prop->max;
      if (aboveMax) return refuse("is too large (schema: \"maximum\")");
      if (belowMin) return refuse("is too small (schema: \"minimum\")");
    }
    // A decoded text has one byte per character; an undecoded one counts its
    // UTF-8 characters.
    if (prop->hasMaxLength && f.type == Field::Text) {
      const uint64_t length = f.eightBit ? f.text.size() : codePoints(f.text.data(), f.text.size());
      if (length > prop->maxLength) return refuse("is too long (schema: \"maxLength\")");
    }
  }
  // Reached only when all present members conform, so a wrong member is reported before a missing
  // one. The empty member name says that the fault lies with the record itself.
  for (const std::string& r : required_) {
    if (record.find(r) == nullptr) {
      member->clear();
      *why = "lacks \"" + r + "\" (schema: \"required\")";
      return false;
    }
  }
  member->clear();
  return true;
}

}  // namespace vesk::cli
