// What every Env does the same way, built on its own open() and File calls.
#include "platform/env.h"

namespace vesk::platform {

bool Env::readTextFile(const std::string& path, size_t maxBytes, std::string* out) {
  out->clear();
  OpenError why;
  auto f = open(path, OpenMode::Read, &why);
  if (!f) return false;
  uint64_t sz = 0;
  if (!f->size(&sz) || sz > maxBytes) return false;
  out->resize(static_cast<size_t>(sz));
  size_t got = 0;
  if (!f->readAt(0, out->data(), out->size(), &got)) return false;
  out->resize(got);
  return true;
}

}  // namespace vesk::platform
