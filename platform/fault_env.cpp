// The fault-injecting Env (see fault_env.h).
#include "platform/fault_env.h"

#include <map>
#include <mutex>

namespace vesk::platform {

struct FaultEnv::State {
  struct Fault {
    uint64_t at = 0;  // the count of the call that fails; 0: none
    // False fails the one call numbered `at`; true fails that call and all later ones.
    bool onward = false;
  };

  mutable std::mutex mutex;
  uint64_t counts[kOpCount] = {};
  uint64_t failures[kOpCount] = {};
  Fault faults[kOpCount];
  OpenError openError = OpenError::Other;
  bool shortWrites = false;
  std::map<std::string, std::string> envValues;
  bool haveNow = false;
  UtcTime now;
  std::vector<uint32_t> randoms;
  // Position in `randoms` of the value the next random() returns.
  size_t nextRandom = 0;
  std::string modulePath;

  // Counts a call of `op`; true when it is to fail.
  bool hit(Op op) {
    size_t i = static_cast<size_t>(op);
    std::lock_guard<std::mutex> hold(mutex);
    // Failing calls are counted as well, so numbering goes on past a fault and a single fault
    // fires only once.
    uint64_t n = ++counts[i];
    const Fault& f = faults[i];
    bool fail = f.at != 0 && (n == f.at || (f.onward && n > f.at));
    if (fail) ++failures[i];
    return fail;
  }

  void setFault(Op op, uint64_t n, bool onward) {
    size_t i = static_cast<size_t>(op);
    std::lock_guard<std::mutex> hold(mutex);
    // The caller counts from now, while `at` is absolute. After 5 calls, n = 2 stores 7: call 6
    // passes and call 7 fails. Zero stays zero, which switches the fault off.
    faults[i].at = n == 0 ? 0 : counts[i] + n;
    faults[i].onward = onward;
  }
};

namespace {

// Wraps a base file and asks the shared state before each counted operation. copyFrom is not
// overridden, so File's chunk loop runs through writeAt here, and each chunk of up to 1 MiB counts
// as one Write.
class FaultFile final : public File {
 public:
  FaultFile(std::unique_ptr<File> inner, std::shared_ptr<FaultEnv::State> state)
      : inner_(std::move(inner)), state_(std::move(state)) {}

  bool readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override {
    if (state_->hit(FaultEnv::Op::Read)) {
      *got = 0;
      return false;
    }
    return inner_->readAt(offset, buffer, n, got);
  }

  bool writeAt(uint64_t offset, const void* buffer, size_t n) override {
    if (state_->hit(FaultEnv::Op::Write)) {
      bool partial;
      {
        // The flag is copied under the lock, which is released before the base file is written.
        std::lock_guard<std::mutex> hold(state_->mutex);
        partial = state_->shortWrites;
      }
      // Imitates a write cut off midway: of 10 bytes the first 5 reach the file, of 1 byte none.
      // The inner result does not matter, since the call fails either way.
      if (partial && n / 2 > 0) inner_->writeAt(offset, buffer, n / 2);
      return false;
    }
    return inner_->writeAt(offset, buffer, n);
  }

  bool sync() override { return !state_->hit(FaultEnv::Op::Sync) && inner_->sync(); }

  bool size(uint64_t* out) override {
    // Asking for the size counts as a Seek; there is no separate count for it.
    if (state_->hit(FaultEnv::Op::Seek)) return false;
    return inner_->size(out);
  }

  bool setSize(uint64_t length) override {
    if (state_->hit(FaultEnv::Op::SetSize)) return false;
    return inner_->setSize(length);
  }

  bool close() override {
    bool fail = state_->hit(FaultEnv::Op::Close);
    // The base file is closed even when the fault fires, so an injected failure does not keep its
    // descriptor or lock.
    bool ok = inner_->close();
    return ok && !fail;
  }

  void discard() override { inner_->discard(); }

 private:
  std::unique_ptr<File> inner_;
  std::shared_ptr<FaultEnv::State> state_;
};

}  // namespace

FaultEnv::FaultEnv(Env* base) : base_(base ? base : &systemEnv()), state_(std::make_shared<State>()) {}

FaultEnv::~FaultEnv() = default;

void FaultEnv::failAt(Op op, uint64_t n) { state_->setFault(op, n, false); }
void FaultEnv::failFrom(Op op, uint64_t n) { state_->setFault(op, n, true); }
void FaultEnv::clearFault(Op op) { state_->setFault(op, 0, false); }

void FaultEnv::clearFaults() {
  for (size_t i = 0; i < kOpCount; ++i) clearFault(static_cast<Op>(i));
}

uint64_t FaultEnv::count(Op op) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->counts[static_cast<size_t>(op)];
}

uint64_t FaultEnv::failures(Op op) const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->failures[static_cast<size_t>(op)];
}

// Clears everything under one lock, writing the faults directly because clearFault() would lock
// the same mutex again. `now` may keep its old value, as it is not read while haveNow is false.
// Files still open share this state and count from zero too.
void FaultEnv::reset() {
  std::lock_guard<std::mutex> hold(state_->mutex);
  State& s = *state_;
  for (size_t i = 0; i < kOpCount; ++i) {
    s.counts[i] = 0;
    s.failures[i] = 0;
    s.faults[i] = State::Fault();
  }
  s.openError = OpenError::Other;
  s.shortWrites = false;
  s.envValues.clear();
  s.haveNow = false;
  s.randoms.clear();
  s.nextRandom = 0;
  s.modulePath.clear();
}

// Matters only for writes that a Write fault already makes fail; it injects nothing by itself.
void FaultEnv::setShortWrites(bool on) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  state_->shortWrites = on;
}

void FaultEnv::setOpenError(OpenError why) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  state_->openError = why;
}

// An empty value still hides the base Env's variable; clearEnvValue() lets that one show again.
void FaultEnv::setEnvValue(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  state_->envValues[name] = value;
}

void FaultEnv::clearEnvValue(const std::string& name) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  state_->envValues.erase(name);
}

void FaultEnv::setNow(const UtcTime& now) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  state_->haveNow = true;
  state_->now = now;
}

void FaultEnv::clearNow() {
  std::lock_guard<std::mutex> hold(state_->mutex);
  state_->haveNow = false;
}

// The values are replayed in a circle from the first. An empty list hands random() back to the
// base Env.
void FaultEnv::setRandomSequence(std::vector<uint32_t> values) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  state_->randoms = std::move(values);
  state_->nextRandom = 0;
}

void FaultEnv::setModulePath(const std::string& path) {
  std::lock_guard<std::mutex> hold(state_->mutex);
  state_->modulePath = path;
}

std::unique_ptr<File> FaultEnv::open(const std::string& path, OpenMode mode, OpenError* why) {
  OpenError ignored;
  if (why == nullptr) why = &ignored;
  // hit() has released the mutex by the time it returns, so locking again here cannot deadlock.
  // The base is not called on a fault, so nothing is created or truncated.
  if (state_->hit(Op::Open)) {
    std::lock_guard<std::mutex> hold(state_->mutex);
    *why = state_->openError;
    return nullptr;
  }
  auto inner = base_->open(path, mode, why);
  if (!inner) return nullptr;
  return std::make_unique<FaultFile>(std::move(inner), state_);
}

bool FaultEnv::exists(const std::string& path) { return base_->exists(path); }

bool FaultEnv::isDirectory(const std::string& path) { return base_->isDirectory(path); }

bool FaultEnv::remove(const std::string& path) { return !state_->hit(Op::Remove) && base_->remove(path); }

bool FaultEnv::rename(const std::string& from, const std::string& to) {
  return !state_->hit(Op::Rename) && base_->rename(from, to);
}

bool FaultEnv::tempName(const std::string& directory, std::string* out) {
  return !state_->hit(Op::TempName) && base_->tempName(directory, out);
}

bool FaultEnv::listDirectory(const std::string& directory, std::vector<DirEntry>* out) {
  if (state_->hit(Op::ListDirectory)) {
    out->clear();
    return false;
  }
  return base_->listDirectory(directory, out);
}

bool FaultEnv::fileTimes(const std::string& path, FileTimes* out) {
  return !state_->hit(Op::FileTimes) && base_->fileTimes(path, out);
}

// Counts as one ReadTextFile. The base Env then opens and reads its own file, so the Open and Read
// counts here do not move.
bool FaultEnv::readTextFile(const std::string& path, size_t maxBytes, std::string* out) {
  if (state_->hit(Op::ReadTextFile)) {
    out->clear();
    return false;
  }
  return base_->readTextFile(path, maxBytes, out);
}

bool FaultEnv::writeFileAtomically(const std::string& path, const std::string& contents) {
  return !state_->hit(Op::WriteFileAtomically) && base_->writeFileAtomically(path, contents);
}

std::string FaultEnv::resolvePath(const std::string& path) { return base_->resolvePath(path); }

std::unique_ptr<File> FaultEnv::openReplacement(const std::string& path, const std::string& likeFile,
                                                OpenError* why) {
  OpenError ignored;
  if (why == nullptr) why = &ignored;
  // Shares the Open count with open(), so a fault set on the nth Open counts calls of both.
  if (state_->hit(Op::Open)) {
    std::lock_guard<std::mutex> hold(state_->mutex);
    *why = state_->openError;
    return nullptr;
  }
  auto inner = base_->openReplacement(path, likeFile, why);
  if (!inner) return nullptr;
  try {
    return std::make_unique<FaultFile>(std::move(inner), state_);
  } catch (...) {
    // Goes straight to the base Env, so a Remove fault cannot stop this cleanup and it is not
    // counted.
    base_->remove(path);  // out of memory: the file just made goes again
    throw;
  }
}

bool FaultEnv::syncDirectory(const std::string& directory) {
  return !state_->hit(Op::SyncDirectory) && base_->syncDirectory(directory);
}

std::string FaultEnv::getEnv(const char* name) {
  // The map lookup builds a std::string from `name`, which must not be null.
  if (name == nullptr) return std::string();
  {
    std::lock_guard<std::mutex> hold(state_->mutex);
    auto it = state_->envValues.find(name);
    if (it != state_->envValues.end()) return it->second;
  }
  return base_->getEnv(name);
}

std::string FaultEnv::modulePath() {
  {
    std::lock_guard<std::mutex> hold(state_->mutex);
    if (!state_->modulePath.empty()) return state_->modulePath;
  }
  return base_->modulePath();
}

UtcTime FaultEnv::nowUtc() {
  {
    // A time from setNow() wins, then SOURCE_DATE_EPOCH, then the base clock. The lock must end
    // with this block: sourceDateEpochTime() calls getEnv(), which takes the same mutex.
    std::lock_guard<std::mutex> hold(state_->mutex);
    if (state_->haveNow) return state_->now;
  }
  // A SOURCE_DATE_EPOCH set on this Env counts as the base Env's would.
  UtcTime fixed;
  if (sourceDateEpochTime(*this, &fixed)) return fixed;
  return base_->nowUtc();
}

uint32_t FaultEnv::random() {
  {
    std::lock_guard<std::mutex> hold(state_->mutex);
    if (!state_->randoms.empty()) {
      uint32_t v = state_->randoms[state_->nextRandom];
      // The list is not empty here, so the modulo is defined. With the values 4 and 9 the calls
      // return 4, 9, 4 and so on.
      state_->nextRandom = (state_->nextRandom + 1) % state_->randoms.size();
      return v;
    }
  }
  return base_->random();
}

}  // namespace vesk::platform
