/*
 * Turns a JSON document into a resource file by letting a streaming reader drive a builder.
 * importJson checks the output path, picks a temporary name beside it and hands an ImportBuilder
 * to the reader. The builder creates the file from the kind and format at the first record array,
 * or at the end; strings are stored as they arrive, while the header and the other bodies are
 * written last from the parsed document. A successful close sets closed_, and without it
 * importJson removes the temporary file instead of renaming it.
 */
#include "cli/import.h"

#include <cstring>
#include <filesystem>

#include "cli/import_fpt.h"
#include "cli/import_language.h"
#include "cli/import_types.h"
#include "cli/import_sink.h"
#include "cli/system.h"

namespace vesk::cli {
namespace {

namespace fs = std::filesystem;

// The kind's file is made when its record array starts (or at the end, for
// a document without records) and completed at the end.
class ImportBuilder final : public RecordSink {
 public:
  explicit ImportBuilder(std::string tmpPath) : tmpPath_(std::move(tmpPath)) {}

  void beginRecords(const std::string& memberName, const rapidjson::Value& top) override {
    // The file comes first because create also sets kind_, which the next check compares.
    create(top);
    if (memberName != "strings" || kind_ != Kind::Language)
      throw JsonFault{"$." + memberName, std::string("does not belong in a ") + kindName(kind_) + " file"};
  }

  void record(const RecordPath& at, const FlatRecord& element) override {
    language_.record(handle_.get(), at, element);
  }

  void end(const rapidjson::Value& top) override {
    create(top);
    // The header goes in before the kind's own body, and closing comes last.
    applyHeader(top, kind_, handle_.get());
    if (kind_ == Kind::Language) language_.finish(handle_.get(), top);
    if (kind_ == Kind::Type) importTypeBody(handle_.get(), top);
    if (kind_ == Kind::Fpt) importFptBody(handle_.get(), top);
    const ResultCode rc = handle_.close();
    if (rc != VeskOk) libraryFault("$", "cannot close the file", rc);
    closed_ = true;
  }

  bool closed() const { return closed_; }

 private:
  void create(const rapidjson::Value& top) {
    // Both beginRecords and end call this, so a second call must leave the open file alone.
    if (handle_.get() != nullptr || closed_) return;
    if (!top.HasMember("kind") || !top.HasMember("format"))
      throw JsonFault{"$", "\"kind\" and \"format\" must come before the records"};
    createFromHeader(top, tmpPath_, &kind_, &handle_);
  }

  std::string tmpPath_;
  LanguageImport language_;
  Handle handle_;
  Kind kind_ = Kind::Unknown;
  bool closed_ = false;
};

bool startsWithNoCase(const std::string& s, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return s.size() >= n && sys::compareNoCase(s.c_str(), prefix, n) == 0;
}

// A name no file has, beside the output. A standard file may only be created
// under a name starting with "standard.", so its temporary name keeps that.
std::string temporaryPath(const fs::path& out) {
  const std::string base = out.filename().string();
  // For an output a.typ and process 41 the first try is .a.typ.41-0.vesk-tmp; for standard.typ it
  // is standard.41-0.vesk-tmp.
  const std::string stem = startsWithNoCase(base, "standard.") ? "standard." : "." + base + ".";
  for (unsigned n = 0;; ++n) {
    fs::path p = out.parent_path() / (stem + std::to_string(sys::processId()) + "-" + std::to_string(n) + ".vesk-tmp");
    std::error_code ec;
    // A name whose existence cannot be determined counts as taken, and the next number is tried.
    if (!fs::exists(p, ec) && !ec) return p.string();
    if (n > 1000) throw CliError(out.string() + ": no temporary name is free beside it");
  }
}

}  // namespace

void importJson(const ImportSource& in, const std::string& outPath, bool force) {
  std::error_code ec;
  if (fs::exists(outPath, ec) && !force)
    throw CliError(outPath + ": exists; use --force to replace it");
  if (fs::is_directory(outPath, ec)) throw CliError(outPath + ": is a directory");
  const fs::path parent = fs::path(outPath).parent_path();
  if (!parent.empty() && !fs::is_directory(parent, ec)) throw CliError(outPath + ": its directory does not exist");
  const std::string tmp = temporaryPath(fs::path(outPath));
  JsonFault fault;
  bool ok = false;
  {
    ImportBuilder builder(tmp);
    ok = in.file != nullptr ? readJsonFile(in.file, builder, &fault) : readJson(in.data, in.n, builder, &fault);
    // A reader that succeeds without reaching end has left the file unclosed, so that counts as a
    // fault too.
    if (ok && !builder.closed()) {
      ok = false;
      fault = {"$", "the document ended early"};
    }
  }
  if (!ok) {
    fs::remove(tmp, ec);
    throw CliError(in.name + ": " + fault.path + ": " + fault.message);
  }
  fs::rename(tmp, outPath, ec);
  if (ec) {
    fs::remove(tmp, ec);
    throw CliError(outPath + ": cannot be written: " + ec.message());
  }
}

}  // namespace vesk::cli
