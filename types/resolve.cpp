// VeskResolveAllTypeTreeRefs: every reference node of a tree is replaced by
// the network-variable type it names, found through a catalog, until the
// tree holds none.
//
// A reference names NVT `typeIndex` in the type file that serves the device
// under scope `typeScope`. The catalog is searched once per scope and each
// file found is opened once (read-only, CRCs checked) and kept open until the
// resolution ends, so a tree of thousands of references costs one search and
// one open per file, not per reference.
//
// One pre-order walk does the work: after a graft the walk goes on into the
// grafted root, so references inside grafted types are resolved in the same
// order as by scanning again from the root each time. The walk keeps the
// types on the path from the root (each grafted root with the type it came
// from); a reference to a type already on that path is a cycle and ends the
// resolution with VeskErrDuplicate before anything more is read. Hostile
// files can still describe trees that grow without a cycle (two references
// to one type, each holding two references to the next, and so on), so the
// grafts of one call and the nodes they bring are bounded too
// (VeskErrSystem, as for memory that is not there).
//
// Whatever the outcome, the grafts made stay made, the tree is left Idle and
// consistent, and every file opened is closed.
#include <string>
#include <unordered_set>
#include <vector>

#include "base/guard.h"
#include "engine/file_info.h"
#include "typetree/typetree.h"

namespace vesk::types {
namespace {

using typetree::Node;

constexpr size_t kMaxGrafts = 65535;
constexpr size_t kMaxGraftedNodes = size_t{1} << 18;
constexpr uint16_t kPathRoom = 4096;  // catalogued paths are not cut to a short buffer
constexpr uint8_t kNoFile = 0xFF;

// The type files of one resolution: at most one per scope the references
// name, shared between scopes that the catalog answers with the same path.
class ReferencedFiles {
 public:
  ReferencedFiles(CatalogInfo* catalog, const uint8_t* progID) : catalog_(catalog), progID_(progID) {
    for (auto& s : byScope_) s = kNoFile;
  }
  ~ReferencedFiles() { closeAll(); }
  ReferencedFiles(const ReferencedFiles&) = delete;
  ReferencedFiles& operator=(const ReferencedFiles&) = delete;

  // The open file that serves the device under `scope`, and its number.
  ResultCode fileFor(uint8_t scope, FileInfo** info, uint32_t* number) {
    if (byScope_[scope] == kNoFile) VESK_TRY(find(scope));
    *number = byScope_[scope];
    *info = files_[*number].info;
    return VeskOk;
  }

  // Closes every file; the first failure.
  ResultCode closeAll() {
    ResultCode rc = VeskOk;
    for (auto& f : files_) {
      const ResultCode closed = VeskCloseFile(f.info);
      if (rc == VeskOk) rc = closed;
    }
    files_.clear();
    return rc;
  }

 private:
  struct Open {
    std::string path;
    FileInfo* info;
  };

  ResultCode find(uint8_t scope) {
    char path[kPathRoom];
    uint16_t len = sizeof path;
    VESK_TRY(VeskSearchCatalog(catalog_, progID_, scope, VeskFileType, 0, path, &len, nullptr, nullptr));
    for (size_t i = 0; i < files_.size(); ++i) {
      if (files_[i].path == path) {
        byScope_[scope] = static_cast<uint8_t>(i);
        return VeskOk;
      }
    }
    files_.reserve(files_.size() + 1);  // so that a handle once opened is always kept
    FileInfo* info = nullptr;
    VESK_TRY(VeskOpenFile(path, VeskFileType, 0, 1, &info));
    files_.push_back({path, info});
    byScope_[scope] = static_cast<uint8_t>(files_.size() - 1);
    return VeskOk;
  }

  CatalogInfo* catalog_;
  const uint8_t* progID_;
  std::vector<Open> files_;  // at most one per scope, so fewer than 255
  uint8_t byScope_[256];
};

// A grafted root on the path from the tree's root, with the type it came
// from: the file's number and the NVT index.
struct PathEntry {
  Node* root;
  uint32_t type;
};

class Resolution {
 public:
  Resolution(ReferencedFiles* files, TypeTree* tree) : files_(files), tree_(tree) {}

  ResultCode run() {
    for (Node* n = tree_->root; n != nullptr;) {
      if (n->kind == typetree::kReference) {
        VESK_TRY(resolve(n, &n));
        continue;  // the grafted root is looked at next: it may be a reference itself
      }
      if (Node* child = typetree::childOf(n)) {
        n = child;  // an array's element once: it stands for every element
        continue;
      }
      n = climb(n);
    }
    return VeskOk;
  }

 private:
  // Replaces `ref` by the type it names; *grafted receives the new node.
  ResultCode resolve(Node* ref, Node** grafted) {
    FileInfo* file = nullptr;
    uint32_t number = 0;
    VESK_TRY(files_->fileFor(ref->typeScope, &file, &number));
    const uint32_t type = number << 16 | ref->typeIndex;
    if (onPath_.count(type) != 0) return VeskErrDuplicate;
    if (grafts_ == kMaxGrafts) return VeskErrSystem;
    TypeTree* read = nullptr;
    VESK_TRY(VeskGetNVT(file, ref->typeIndex, &read));
    typetree::TreeHandle referent(read);  // freed unless grafted
    VESK_TRY(typetree::checkGraft(tree_, ref, referent.get()));
    path_.reserve(path_.size() + 1);
    onPath_.reserve(onPath_.size() + 1);
    Node* g = referent->root;
    // Types whose grafted root was this reference are rooted at g from now on.
    for (auto it = path_.rbegin(); it != path_.rend() && it->root == ref; ++it) it->root = g;
    size_t moved = 0;
    typetree::graft(tree_, ref, referent.release(), &moved);
    ++grafts_;
    path_.push_back({g, type});
    onPath_.insert(type);
    *grafted = g;
    nodes_ += moved;
    return nodes_ > kMaxGraftedNodes ? VeskErrSystem : VeskOk;
  }

  // The node after the finished subtree at `n`; types whose grafted root the
  // walk leaves drop off the path.
  Node* climb(Node* n) {
    for (; n != nullptr; n = n->parent) {
      while (!path_.empty() && path_.back().root == n) {
        onPath_.erase(path_.back().type);
        path_.pop_back();
      }
      if (n->nextSibling != nullptr) return n->nextSibling;
    }
    return nullptr;
  }

  ReferencedFiles* files_;
  TypeTree* tree_;
  std::vector<PathEntry> path_;
  std::unordered_set<uint32_t> onPath_;
  size_t grafts_ = 0;
  size_t nodes_ = 0;
};

}  // namespace
}  // namespace vesk::types

using namespace vesk;

extern "C" ResultCode VESKAPI VeskResolveAllTypeTreeRefs(CatalogInfo* pCatalogInfo, const uint8_t* progID,
                                                        TypeTree* pTypeTree, uint16_t* pTypeSize) {
  VESK_GUARDED(
    VESK_TRY(validateHandle(pCatalogInfo, VeskFileCatalog));
    if (progID == nullptr && pTypeTree == nullptr) return VeskErrParameter;
    VESK_TRY(typetree::validate(pTypeTree));
    if (!typetree::isComplete(pTypeTree)) return VeskErrSequence;
    ResultCode rc = VeskOk;
    {
      types::ReferencedFiles files(pCatalogInfo, progID);
      if (pTypeTree->referenceCount != 0) rc = types::Resolution(&files, pTypeTree).run();
      const ResultCode closed = files.closeAll();
      if (rc == VeskOk) rc = closed;
    }
    pTypeTree->current = nullptr;
    pTypeTree->scanOffset = 0;
    pTypeTree->state = typetree::Idle;
    if (rc == VeskOk && pTypeSize != nullptr) *pTypeSize = pTypeTree->root != nullptr ? pTypeTree->root->size : 0;
    return rc;
  );
}
