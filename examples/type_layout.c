/*
 * Read a type and print its layout: make a type file holding one
 * network-variable type (a struct of a scaled flow value, two bitfields
 * sharing a byte, an array and a float), close it, open it read-only, read
 * the type by name and walk its tree, printing every field's offset, size
 * and limits.
 *
 *   type_layout [directory]
 */
#include <stdio.h>
#include <string.h>

#include "example_util.h"

enum { UNSIGNED_CHAR = 2, UNSIGNED_LONG = 6, ARRAY = 8, STRUCT = 9, BITFIELD = 11, FLOAT = 12 };

/* Adds one node to the tree under construction: every call but the one that
 * completes the tree answers VeskErrIncomplete (the tree awaits more). */
static int add(ResultCode rc) {
  return rc == VeskErrIncomplete || rc == VeskOk;
}

static int build_type(TypeTree** tree) {
  int ok = 1;
  ok = ok && add(VeskNewTypeTreeNode(STRUCT, "UNVTflow", 0, 0, 0, 0, 0, 0, tree));
  ok = ok && add(VeskSetStructUnionDetails(*tree, 5));
  ok = ok && add(VeskNewTypeTreeNode(UNSIGNED_LONG, "flow", 0, 0, 0, 0, 0, 0, tree));
  ok = ok && add(VeskSetScalarDetails(*tree, 0, 65534, 1, -1, 0)); /* value = raw x 1 x 10^-1 + 0 */
  ok = ok && add(VeskNewTypeTreeNode(BITFIELD, "state", 0, 0, 0, 0, 0, 0, tree));
  ok = ok && add(VeskSetBitfieldDetails(*tree, 3, 0, 0, 0, 5, 1, 0, 0));
  ok = ok && add(VeskNewTypeTreeNode(BITFIELD, "alarm", 0, 0, 0, 0, 0, 0, tree));
  ok = ok && add(VeskSetBitfieldDetails(*tree, 1, 3, 0, 0, 1, 1, 0, 0));
  ok = ok && add(VeskNewTypeTreeNode(ARRAY, "level", 0, 0, 0, 0, 0, 0, tree));
  ok = ok && add(VeskSetArrayDetails(*tree, 3));
  ok = ok && add(VeskNewTypeTreeNode(UNSIGNED_CHAR, "", 0, 0, 0, 0, 0, 0, tree));
  ok = ok && add(VeskSetScalarDetails(*tree, 0, 200, 5, -1, 0));
  ok = ok && add(VeskNewTypeTreeNode(FLOAT, "temperature", 0, 0, 0, 0, 0, 0, tree));
  ok = ok && VeskSetFloatDetails(*tree, -40.0f, 125.0f) == VeskOk; /* the last node completes the tree */
  return ok;
}

static void print_details(TypeTree* tree, uint32_t kind) {
  int32_t min = 0, max = 0;
  uint16_t a = 0, b = 0, c = 0;
  if (kind == BITFIELD) {
    uint8_t size = 0, offset = 0;
    uint32_t sign = 0;
    VeskGetBitfieldDetails(tree, &size, &offset, &sign, &min, &max, &a, &b, &c);
    printf("  bits %u at %u, %s, %d..%d", size, offset, sign ? "signed" : "unsigned", (int)min, (int)max);
  } else if (kind == FLOAT) {
    float fmin = 0, fmax = 0;
    VeskGetFloatDetails(tree, &fmin, &fmax);
    printf("  %g..%g", fmin, fmax);
  } else if (kind == ARRAY) {
    uint16_t n = 0;
    VeskGetArrayDetails(tree, 1, &n); /* visit every element */
    printf("  %u elements", n);
  } else if (kind == STRUCT) {
    uint16_t n = 0;
    VeskGetStructUnionDetails(tree, &n);
    printf("  %u fields", n);
  } else if (VeskGetScalarDetails(tree, &min, &max, &a, &b, &c) == VeskErrIncomplete) {
    printf("  %d..%d, scaling %d x 10^%d + %d", (int)min, (int)max, (int16_t)a, (int16_t)b, (int16_t)c);
  }
}

int main(int argc, char** argv) {
  const char* dir = argc > 1 ? argv[1] : ".";
  char path[1024];
  snprintf(path, sizeof path, "%s/layout.typ", dir);
  remove(path);

  FileInfo* file = NULL;
  TypeTree* tree = NULL;
  EXAMPLE_CHECK(VeskEditFileVer(path, VeskFileType, 0, &file));
  EXAMPLE_CHECK(example_stamp(file));
  EXAMPLE_CHECK(VeskSetTypeFileInfo(file, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  if (!build_type(&tree)) {
    fprintf(stderr, "building the type failed\n");
    return 1;
  }
  EXAMPLE_CHECK(VeskSetNVT(file, 1, tree)); /* slot 1: the first slot of a new file */
  VeskFreeTypeTree(tree);
  EXAMPLE_CHECK(VeskCloseFile(file));

  EXAMPLE_CHECK(VeskOpenFile(path, VeskFileType, 0, 1, &file));
  uint16_t index = 0;
  EXAMPLE_CHECK(VeskGetNVTByName(file, "UNVTflow", &index, &tree));
  uint16_t size = 0;
  uint32_t refs = 0;
  EXAMPLE_CHECK(VeskScanTypeTree(tree, &size, &refs));
  printf("NVT %u, %u bytes:\n", index, size);
  printf("offset size kind                 name\n");
  for (;;) {
    uint32_t kind = 0;
    uint16_t offset = 0, nodeSize = 0, nameLen = 0;
    char name[128], kindName[64];
    nameLen = sizeof name;
    ResultCode rc = VeskReadTypeTreeNode(tree, &kind, &offset, &nodeSize, name, &nameLen, NULL, NULL, NULL, NULL,
                                         NULL, NULL);
    if (rc == VeskErrNoMoreNodes) break;
    if (rc != VeskErrIncomplete) { /* VeskErrIncomplete: a node was read, more may follow */
      example_ok(rc, "VeskReadTypeTreeNode");
      return 1;
    }
    uint16_t kindLen = sizeof kindName;
    if (VeskGetTypeNameString((int32_t)kind, kindName, &kindLen) != VeskOk) strcpy(kindName, "?");
    printf("%6u %4u %-20s %s", offset, nodeSize, kindName, name);
    print_details(tree, kind);
    printf("\n");
  }
  VeskFreeTypeTree(tree);
  EXAMPLE_CHECK(VeskCloseFile(file));
  return 0;
}
