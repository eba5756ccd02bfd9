// VeskCheckCRC: the CRC-16 of a block of the caller's memory against a value.
#include "base/guard.h"
#include "engine/container.h"
#include "engine/crc.h"
#include "base/result.h"

extern "C" ResultCode VESKAPI VeskCheckCRC(const uint8_t* pBlock, uint32_t blockLength, uint32_t oldCRC) {
  VESK_GUARDED(
      // A null block is only meaningful when it is empty.
      if (pBlock == nullptr && blockLength != 0) return VeskErrParameter;
      const uint16_t crc = blockLength ? vesk::crc16(pBlock, blockLength) : 0;
      return crc == static_cast<uint16_t>(oldCRC) ? VeskOk : VeskErrCrc;);
}

extern "C" ResultCode VESKAPI VeskCheckHeaderCRC(FileInfo* pInfo) {
  VESK_GUARDED(
      VESK_TRY(vesk::validateHandle(pInfo, 0));
      uint16_t crc = 0;
      VESK_TRY(vesk::computeHeaderCrc(*pInfo, &crc));
      return crc == pInfo->headerCrc ? VeskOk : VeskErrCrc;);
}

extern "C" ResultCode VESKAPI VeskCheckDataCRC(FileInfo* pInfo) {
  VESK_GUARDED(
      VESK_TRY(vesk::validateHandle(pInfo, 0));
      return vesk::checkDataCrc(*pInfo););
}
