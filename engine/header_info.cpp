// The descriptive part of the common header: banner texts, the two language
// string references, versions, time stamp and resource identity. The
// setters change the handle's copy; close writes it back.
#include <string>

#include "engine/byte_array.h"
#include "engine/container.h"
#include "base/copyout.h"
#include "base/guard.h"
#include "platform/env.h"

using namespace vesk;

namespace {

// Appends `piece` to `text` within `room` characters; a piece that does not
// fit completely is cut and leaves no room.
bool appendPiece(std::string& text, size_t& room, const std::string& piece) {
  if (piece.size() < room) {
    text += piece;
    room -= piece.size();
    return true;
  }
  text.append(piece, 0, room);
  room = 0;
  return false;
}

std::string buildCreatorText(const char* creator, const char* phone, const char* webid) {
  const bool hasPhone = phone != nullptr && phone[0] != '\0';
  const bool hasWeb = webid != nullptr && webid[0] != '\0';
  std::string text = "This file was created & is maintained by ";
  size_t room = 256 - text.size();  // the text lives in a 256-character buffer
  if (!appendPiece(text, room, creator ? creator : "")) return text;
  if (hasPhone || hasWeb) appendPiece(text, room, ".\nContact us at ");
  if (hasPhone && room > 0) {
    appendPiece(text, room, phone);
    if (hasWeb && room > 0) appendPiece(text, room, ",\nor at ");
  }
  if (hasWeb && room > 0) {
    appendPiece(text, room, webid);
    if (room > 0) appendPiece(text, room, " on the internet");
  }
  if (room >= 2) text += ".\n";
  return text;
}

std::string buildDescription(const char* banner, uint16_t major, uint8_t minor) {
  std::string text = "\r\n";
  text += banner;
  text += " file, Data version ";
  text += std::to_string(major);
  text += ".";
  if (minor < 10) text += "0";
  text += std::to_string(minor);
  text += ".\r\nThis file is a binary (non-ASCII) file - DO NOT EDIT!\r\n\x1A";
  return text;
}

}  // namespace

extern "C" ResultCode VESKAPI VeskGetFileHdrInfo(FileInfo* pInfo, uint32_t* pUser, char* pDesc, uint16_t* pDescLen,
                                                char* pCreator, uint16_t* pCreatorLen, char* pURL, uint16_t* pURLLen,
                                                uint8_t* pResDescScope, uint32_t* pResDescIndex,
                                                uint8_t* pResCreScope, uint32_t* pResCreIndex) {
  VESK_GUARDED(
      VESK_TRY(validateHandle(pInfo, 0));
      if (pUser) *pUser = pInfo->user ? 1 : 0;
      ResultCode rc = VeskOk;
      if (pDesc) {
        rc = copyOut(pInfo->descText, pDesc, pDescLen);
        if (rc == VeskOk) {
          // The banner ends at the end-of-file character; the length stays that
          // of the whole stored text.
          for (char* c = pDesc; *c; ++c) {
            if (*c == '\x1A') {
              *c = '\0';
              break;
            }
          }
        }
      }
      if (rc == VeskOk && pCreator) rc = copyOut(pInfo->creatorText, pCreator, pCreatorLen);
      if (rc == VeskOk && pURL) rc = copyOut(pInfo->urlText, pURL, pURLLen);
      if (pResDescScope) *pResDescScope = pInfo->resDescScope;
      if (pResDescIndex) *pResDescIndex = pInfo->resDescIndex;
      if (pResCreScope) *pResCreScope = pInfo->resCreScope;
      if (pResCreIndex) *pResCreIndex = pInfo->resCreIndex;
      return rc;);
}

extern "C" ResultCode VESKAPI VeskSetFileHdrInfo(FileInfo* pInfo, const char* creator, const char* phone,
                                                const char* webid, const char* URL, uint8_t resDescScope,
                                                uint32_t resDescIndex, uint8_t resCreScope, uint32_t resCreIndex) {
  VESK_GUARDED(
      VESK_TRY(validateHandle(pInfo, 0));
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      // Both texts are made before either is stored: a failure changes nothing.
      std::string creatorText = buildCreatorText(creator, phone, webid);
      std::string urlText = URL ? std::string(URL).substr(0, 255) : std::string();
      pInfo->creatorText.swap(creatorText);
      pInfo->urlText.swap(urlText);
      pInfo->resDescScope = resDescScope;
      pInfo->resDescIndex = resDescIndex;
      pInfo->resCreScope = resCreScope;
      pInfo->resCreIndex = resCreIndex;
      pInfo->hdrInfoPending = false;
      pInfo->headerDirty = true;
      return VeskOk;);
}

extern "C" ResultCode VESKAPI VeskGetFileVersion(FileInfo* pInfo, uint8_t* pMajorFmtVer, uint8_t* pMinorFmtVer,
                                                uint16_t* pMajorDataVer, uint8_t* pMinorDataVer, uint16_t* pYear,
                                                uint8_t* pMonth, uint8_t* pDay, uint8_t* pHour, uint8_t* pMinute,
                                                uint8_t* pSecond, uint8_t* pScope, uint8_t** pRefID) {
  VESK_GUARDED(
      VESK_TRY(validateHandle(pInfo, 0));
      if (pMajorFmtVer) *pMajorFmtVer = pInfo->majorFmtVer;
      if (pMinorFmtVer) *pMinorFmtVer = pInfo->minorFmtVer;
      if (pMajorDataVer) *pMajorDataVer = pInfo->majorDataVer;
      if (pMinorDataVer) *pMinorDataVer = pInfo->minorDataVer;
      if (pYear) *pYear = pInfo->year;
      if (pMonth) *pMonth = pInfo->month;
      if (pDay) *pDay = pInfo->day;
      if (pHour) *pHour = pInfo->hour;
      if (pMinute) *pMinute = pInfo->minute;
      if (pSecond) *pSecond = pInfo->second;
      if (pScope) *pScope = pInfo->scope;
      if (pRefID) {
        *pRefID = newByteArray(pInfo->refID, 8);
        if (*pRefID == nullptr) return VeskErrSystem;
      }
      return VeskOk;);
}

extern "C" ResultCode VESKAPI VeskSetFileVersion(FileInfo* pInfo, uint16_t majorDataVer, uint8_t minorDataVer,
                                                uint32_t scope, const uint8_t* refID) {
  VESK_GUARDED(
      VESK_TRY(validateHandle(pInfo, 0));
      if (!pInfo->modifiable) return VeskErrNotModifiable;
      const KindFacts* facts = kindFacts(pInfo->fileType);
      if (facts == nullptr) return VeskErrInternal;
      if (pInfo->majorDataVer > majorDataVer ||
          (pInfo->majorDataVer == majorDataVer && pInfo->minorDataVer > minorDataVer))
        return VeskErrDataVersion;
      const uint8_t newScope = static_cast<uint8_t>(scope);
      if ((newScope != 0 && !pInfo->user) || (newScope == 0 && pInfo->user)) return VeskErrParameter;
      if (refID == nullptr) return VeskErrParameter;
      std::string descText = buildDescription(facts->banner, majorDataVer, minorDataVer);  // before any change
      pInfo->majorDataVer = majorDataVer;
      pInfo->minorDataVer = minorDataVer;
      pInfo->descText.swap(descText);
      pInfo->scope = newScope;
      std::copy(refID, refID + 8, pInfo->refID);
      const platform::UtcTime now = platform::env().nowUtc();
      pInfo->year = now.year;
      pInfo->month = now.month;
      pInfo->day = now.day;
      pInfo->hour = now.hour;
      pInfo->minute = now.minute;
      pInfo->second = now.second;
      pInfo->versionPending = false;
      pInfo->headerDirty = true;
      return VeskOk;);
}
