// What every Env does the same way, built on its own open() and File calls.
#include "platform/env.h"

#include <mutex>
#include <random>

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

struct SeededRandom::State {
  std::mutex mutex;
  std::mt19937 rng;
};

SeededRandom::SeededRandom(uint32_t processSeed) : state_(std::make_shared<State>()) {
  uint32_t s = processSeed;
  try {
    std::random_device device;
    s ^= device();
  } catch (...) {
    // No entropy source: the clock and the process id in the seed still differ.
  }
  state_->rng.seed(s);
}

uint32_t SeededRandom::next() {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return static_cast<uint32_t>(state_->rng());
}

std::string directoryOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) return ".";
  return path.substr(0, cut == 0 ? 1 : cut);
}

std::string baseNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

namespace {
Env* g_override = nullptr;
}  // namespace

Env& env() { return g_override ? *g_override : systemEnv(); }

Env* setEnvForTesting(Env* replacement) {
  Env* previous = g_override;
  g_override = replacement;
  return previous;
}

}  // namespace vesk::platform
