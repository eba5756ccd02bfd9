/*
 * Read a profile with its members: make an FPT file holding one functional
 * profile with two network-variable members and one configuration-property
 * member (written in the order the format needs: the profile, then its NV
 * members in slot order, then its CP members), open it read-only and print
 * the profile and every member.
 *
 *   profile_members [directory]
 */
#include <stdio.h>

#include "example_util.h"

static void print_nv(FileInfo* file, uint16_t profile, uint16_t slot) {
  char name[256];
  uint16_t nameLen = sizeof name, nvtIndex = 0, valLen = 0, number = 0;
  uint32_t mandatory = 0;
  uint8_t nvtScope = 0, attributes = 0;
  uint8_t *min = NULL, *max = NULL;
  if (!example_ok(VeskGetFPTNV(file, profile, slot, name, &nameLen, &mandatory, NULL, NULL, NULL, NULL, &nvtScope,
                               &nvtIndex, &attributes, &valLen, &min, &max), "VeskGetFPTNV"))
    return;
  VeskGetFPTNVMemberNumber(file, profile, slot, &number);
  printf("  NV %u (member %u): %-12s %s, type %u:%u, attributes 0x%02x\n", slot, number, name,
         mandatory ? "mandatory" : "optional", nvtScope, nvtIndex, attributes);
  /* Value images belong to the caller, who releases them. */
  VeskFreeByteArray(min);
  VeskFreeByteArray(max);
}

static void print_cp(FileInfo* file, uint16_t profile, uint16_t slot) {
  char name[256];
  uint16_t nameLen = sizeof name, appliesTo = 0, cptIndex = 0, valLen = 0, minArray = 0, maxArray = 0;
  uint32_t mandatory = 0, defaults = 0;
  uint8_t cptScope = 0, modifyArray = 0;
  uint8_t *dflt = NULL, *min = NULL, *max = NULL;
  if (!example_ok(VeskGetFPTCP(file, profile, slot, &appliesTo, name, &nameLen, &mandatory, NULL, NULL, NULL, NULL,
                               &cptScope, &cptIndex, &modifyArray, &valLen, &dflt, &min, &max), "VeskGetFPTCP"))
    return;
  printf("  CP %u: %-12s %s, type %u:%u, applies to %s %u", slot, name, mandatory ? "mandatory" : "optional",
         cptScope, cptIndex, appliesTo ? "NV" : "the profile", appliesTo);
  if (dflt != NULL && valLen == 2) printf(", default %u", (unsigned)(dflt[0] << 8 | dflt[1]));
  if (VeskGetFPTCPArrayDetails(file, profile, slot, &minArray, &maxArray, &defaults) == VeskOk)
    printf(", array %u..%u%s", minArray, maxArray, defaults ? " (defaults)" : "");
  printf("\n");
  VeskFreeByteArray(dflt);
  VeskFreeByteArray(min);
  VeskFreeByteArray(max);
}

int main(int argc, char** argv) {
  const char* dir = argc > 1 ? argv[1] : ".";
  char path[1024];
  snprintf(path, sizeof path, "%s/example.fpt", dir);
  remove(path);

  FileInfo* file = NULL;
  EXAMPLE_CHECK(VeskEditFileVer(path, VeskFileFpt, 0, &file));
  EXAMPLE_CHECK(example_stamp(file));
  EXAMPLE_CHECK(VeskSetFPTFileInfo(file, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  /* Profile 1, key 20001: one mandatory and one optional NV, one mandatory
   * CP; the principal NV is member 1. */
  EXAMPLE_CHECK(VeskSetFPT(file, 1, 20001, "UFPTflowMeter", 0, 0, 0, 0, 1, 1, 1, 0, 1));
  EXAMPLE_CHECK(VeskSetFPTNV(file, 1, 1, "nvoFlow", 1, 0, 0, 0, 0, 3, 1, 0, 0, NULL, NULL));
  /* dirPollServ: attribute bits 7 to 2 (at most one of bits 5 to 2). */
  EXAMPLE_CHECK(VeskSetFPTNV(file, 1, 2, "nviReset", 0, 0, 0, 0, 0, 0, 95, 0x04, 0, NULL, NULL));
  const uint8_t interval[2] = {0x00, 0x3C}; /* 60, most significant byte first */
  EXAMPLE_CHECK(VeskSetFPTCP(file, 1, 1, 1, "cpMaxSendT", 1, 0, 0, 0, 0, 0, 49, 0, 2, interval, NULL, NULL));
  EXAMPLE_CHECK(VeskCloseFile(file));

  EXAMPLE_CHECK(VeskOpenFile(path, VeskFileFpt, 0, 1, &file));
  uint16_t count = 0;
  EXAMPLE_CHECK(VeskGetFPTFileInfo(file, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
                                   NULL, NULL, &count));
  for (uint16_t p = 1; p <= count; ++p) {
    char name[256];
    uint16_t nameLen = sizeof name, key = 0;
    uint8_t manNVs = 0, optNVs = 0, manCPs = 0, optCPs = 0, principal = 0;
    EXAMPLE_CHECK(VeskGetFPT(file, p, &key, name, &nameLen, NULL, NULL, NULL, NULL, &manNVs, &optNVs, &manCPs,
                             &optCPs, &principal));
    printf("profile %u: %s, key %u, %u+%u NV members, %u+%u CP members, principal NV %u\n", p, name, key, manNVs,
           optNVs, manCPs, optCPs, principal);
    for (uint16_t nv = 1; nv <= manNVs + optNVs; ++nv) print_nv(file, p, nv);
    for (uint16_t cp = 1; cp <= manCPs + optCPs; ++cp) print_cp(file, p, cp);
  }
  EXAMPLE_CHECK(VeskCloseFile(file));
  return 0;
}
