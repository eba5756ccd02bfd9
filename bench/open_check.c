/* Opens a language file with its CRC check and closes it: the whole-process
   figure of the engine benchmark runs this program against `cat FILE`. */
#include "veskap32.h"

int main(int argc, char** argv) {
  FileInfo* info = 0;
  if (argc != 2) return 2;
  if (VeskOpenFile(argv[1], VeskFileLanguage, 0, 1, &info) != VeskOk) return 1;
  return VeskCloseFile(info) == VeskOk ? 0 : 1;
}
