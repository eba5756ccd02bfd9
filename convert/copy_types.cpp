// The type file copier: enumeration sets, then network-variable types, then
// configuration-property types, each in slot order. Empty slots (and, when
// purging, types whose name holds "~") stay empty in formats 4 and 5 and
// become placeholders below; enumeration sets are never purged. Extended
// data types are copied unchanged into format 5 and as their substitutes
// into lower formats.
#include <vector>

#include "base/result.h"
#include "convert/copiers.h"
#include "convert/handles.h"

namespace vesk::convert {
namespace {

// Size of each text buffer here and the starting value of each length handed to the library by
// address, so the lengths are set anew before each call.
constexpr uint16_t kNameRoom = 258;

// Decides whether a dropped type becomes a deleted slot or a placeholder: target 4 gives a deleted
// slot, target 3 a placeholder.
bool emptiesKept(const CopyJob& job) { return job.target >= 4; }

// The r and t values go out in the order they came in. The three counts go back to copyTypes,
// where they bound the copy loops.
ResultCode copyFileInfo(const CopyJob& job, uint16_t* nvts, uint16_t* cpts, uint16_t* sets) {
  uint16_t r[7], t[7];
  VESK_TRY(VeskGetTypeFileInfo(job.in, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &t[0], &t[1], &t[2], &t[3],
                               &t[4], &t[5], &t[6], nvts, cpts, sets));
  return VeskSetTypeFileInfo(job.out, r[0], r[1], r[2], r[3], r[4], r[5], r[6], t[0], t[1], t[2], t[3], t[4], t[5],
                             t[6]);
}

ResultCode copyEnumSets(const CopyJob& job, uint16_t count) {
  std::vector<uint16_t> placeholders;
  char tag[kNameRoom], file[kNameRoom], text[kNameRoom];
  // The i != 0 test ends the loop when count is 65535: ++i then wraps to 0, which is still <=
  // count and would start the copy over.
  for (uint16_t i = 1; i <= count && i != 0; ++i) {
    uint16_t tagLen = kNameRoom, fileLen = kNameRoom, members = 0;
    const ResultCode rc = VeskSelectEnumSet(job.in, i, tag, &tagLen, file, &fileLen);
    std::string tagOut = tag, fileOut = file;
    // No slot number is passed when a set is created, so an empty slot gets a temporary set that
    // holds its place. Its members count stays 0, which skips the member loop.
    if (rc == VeskErrEmptyRecord) {
      tagOut = fileOut = placeholderName("", i);
      placeholders.push_back(i);
    } else {
      VESK_TRY(rc);
      VESK_TRY(VeskGetEnumMemberCount(job.in, &members));
    }
    VESK_TRY(VeskSelectNewEnumSet(job.out, tagOut.c_str(), fileOut.c_str(), nullptr));
    for (uint16_t m = 1; m <= members; ++m) {
      uint8_t value = 0, scope = 0;
      uint32_t index = 0;
      uint16_t textLen = kNameRoom;
      VESK_TRY(VeskGetEnumMemberByIndex(job.in, m, &value, text, &textLen, &scope, &index));
      VESK_TRY(VeskSetEnumMember(job.out, value, text, scope, index));
    }
  }
  // Going from the highest number down keeps the numbers still in the list right, even if a
  // deletion were to move the sets behind it.
  for (auto it = placeholders.rbegin(); it != placeholders.rend(); ++it) VESK_TRY(VeskDeleteEnumSet(job.out, *it));
  return VeskOk;
}

// The name of a tree's first node.
ResultCode rootName(TypeTree* tree, char* name) {
  uint16_t size = 0, nameLen = kNameRoom;
  uint32_t hasRefs = 0, kind = 0;
  // Only the first node is wanted, so VeskErrIncomplete from the scan or the read is no failure
  // here. Any other error is returned.
  ResultCode rc = VeskScanTypeTree(tree, &size, &hasRefs);
  if (rc != VeskOk && rc != VeskErrIncomplete) return rc;
  rc = VeskReadTypeTreeNode(tree, &kind, nullptr, nullptr, name, &nameLen, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr);
  return rc == VeskErrIncomplete ? VeskOk : rc;
}

// One unsigned short named "<S|U><NVT|CPT>empty<n>~", limits 0 to 255.
ResultCode placeholderTree(const CopyJob& job, const char* kind, uint16_t n, Tree* tree) {
  const std::string prefix = std::string(job.standard ? "S" : "U") + kind;
  // VeskErrIncomplete is let through because the scalar details are set only by the next call,
  // whose result is the one returned.
  const ResultCode rc = VeskNewTypeTreeNode(4, placeholderName(prefix.c_str(), n).c_str(), 0, 0, 0, 0, 0, 0, tree->out());
  if (rc != VeskOk && rc != VeskErrIncomplete) return rc;
  return VeskSetScalarDetails(tree->get(), 0, 255, 1, 0, 0);
}

ResultCode copyNvts(const CopyJob& job, uint16_t count) {
  char name[kNameRoom];
  for (uint16_t i = 1; i <= count && i != 0; ++i) {
    Tree tree;
    uint8_t obsolete = 0;
    const ResultCode rc = VeskGetNVT(job.in, i, tree.out());
    // An empty slot is a case to handle, not an error, so rc is tested before VESK_TRY sees it.
    // Name and obsolete mark are read only for a filled slot.
    bool drop = rc == VeskErrEmptyRecord;
    if (!drop) {
      VESK_TRY(rc);
      VESK_TRY(VeskGetNVTObsolete(job.in, i, &obsolete));
      VESK_TRY(rootName(tree.get(), name));
      drop = job.purge && markedForRemoval(name);
    }
    if (drop && emptiesKept(job)) {
      VESK_TRY(VeskDeleteNVT(job.out, i));
      continue;
    }
    // For a purged type the tree still holds the source type; out() frees it before the
    // placeholder takes its place.
    if (drop) VESK_TRY(placeholderTree(job, "NVT", i, &tree));
    VESK_TRY(VeskSetNVT(job.out, i, tree.get()));
    // The mark was read before the purge decision, so with target 3 a purged type's placeholder
    // carries it too. Lower targets lose it.
    if (obsolete != 0 && job.target >= 3) VESK_TRY(VeskSetNVTObsolete(job.out, i));
  }
  return VeskOk;
}

// Works as copyNvts does, but also carries the inheritable flag and the value arrays. These are
// declared inside the loop, so each turn frees them, also on an early return.
ResultCode copyCpts(const CopyJob& job, uint16_t count) {
  static const uint8_t kZero[1] = {0};
  char name[kNameRoom];
  for (uint16_t i = 1; i <= count && i != 0; ++i) {
    Tree tree;
    Bytes min, max, init;
    uint32_t inheritable = 0;
    uint16_t valLen = 0;
    uint8_t obsolete = 0;
    const ResultCode rc = VeskGetCPT(job.in, i, tree.out(), &inheritable, min.out(), max.out(), init.out(), &valLen);
    bool drop = rc == VeskErrEmptyRecord;
    if (!drop) {
      VESK_TRY(rc);
      VESK_TRY(VeskGetCPTObsolete(job.in, i, &obsolete));
      VESK_TRY(rootName(tree.get(), name));
      drop = job.purge && markedForRemoval(name);
    }
    if (drop && emptiesKept(job)) {
      VESK_TRY(VeskDeleteCPT(job.out, i));
      continue;
    }
    if (drop) {
      VESK_TRY(placeholderTree(job, "CPT", i, &tree));
      // The placeholder has no minimum or maximum, only a one-byte initial value of 0, which lies
      // within its limits of 0 to 255.
      VESK_TRY(VeskSetCPT(job.out, i, tree.get(), 0, nullptr, nullptr, kZero, 1));
    } else {
      VESK_TRY(VeskSetCPT(job.out, i, tree.get(), inheritable, min.get(), max.get(), init.get(), valLen));
    }
    if (obsolete != 0 && job.target >= 3) VESK_TRY(VeskSetCPTObsolete(job.out, i));
  }
  return VeskOk;
}

}  // namespace

// The counts must be read first, since each later step loops up to one of them. The first error
// ends the copy, and nothing here undoes what job.out already received.
ResultCode copyTypes(const CopyJob& job) {
  uint16_t nvts = 0, cpts = 0, sets = 0;
  VESK_TRY(copyFileInfo(job, &nvts, &cpts, &sets));
  if (emptiesKept(job)) VESK_TRY(VeskEnableEmptyEntries(job.in));
  VESK_TRY(copyEnumSets(job, sets));
  VESK_TRY(copyNvts(job, nvts));
  return copyCpts(job, cpts);
}

}  // namespace vesk::convert
