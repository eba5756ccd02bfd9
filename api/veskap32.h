/*
 * veskap32.h - the public interface of the VESKAP32 library.
 *
 * VESKAP32 reads, creates, edits, checks, converts and searches the binary
 * device resource files of a field-bus device standard: language string
 * tables, data types, functional profile templates and the catalog that finds
 * the file serving a device.
 *
 * Every function returns a ResultCode; nothing else crosses this boundary.
 * This header is self-contained and includable from C and C++.
 */
#ifndef VESKAP32_H
#define VESKAP32_H

#include <stdint.h>

#if defined(_WIN32)
#  define VESKAPI __stdcall
#  if defined(VESKAP32_BUILDING)
#    define VESK_EXPORT __declspec(dllexport)
#  else
#    define VESK_EXPORT __declspec(dllimport)
#  endif
#else
#  define VESKAPI
#  if defined(VESKAP32_BUILDING)
#    define VESK_EXPORT __attribute__((visibility("default")))
#  else
#    define VESK_EXPORT
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t ResultCode;
typedef struct FileInfo FileInfo;
typedef FileInfo CatalogInfo;
typedef struct TypeTree TypeTree;
typedef struct StringService StringService;

/* Result codes. */
enum {
    VeskOk = 0,
    VeskErrParameter = 1,
    VeskErrFileType = 2,
    VeskErrCrc = 3,
    VeskErrNotFound = 4,
    VeskErrHandle = 5,
    VeskErrSystem = 6,
    VeskErrTruncated = 7,
    VeskErrStaleCatalog = 8,
    VeskErrDataVersion = 9,
    VeskErrFormatVersion = 10,
    VeskErrNewFile = 11,
    VeskErrWrite = 12,
    VeskErrNotModifiable = 13,
    VeskErrFileFull = 14,
    VeskErrDuplicate = 15,
    VeskErrNotCatalog = 16,
    VeskErrNotLanguageFile = 17,
    VeskErrNotTypeFile = 18,
    VeskErrNotFptFile = 19,
    VeskErrNotFormatFile = 20,
    VeskErrTreeHandle = 21,
    VeskErrIncomplete = 22,
    VeskErrSequence = 23,
    VeskErrNothingSelected = 24,
    VeskErrNoMoreNodes = 25,
    VeskErrInternal = 26,
    VeskErrUnimplemented = 27,
    VeskErrStringService = 28,
    VeskErrEmptyRecord = 29
};

/* File type codes. */
enum {
    VeskFileCatalog = 1,
    VeskFileLanguage = 2,
    VeskFileType = 3,
    VeskFileFpt = 4,
    VeskFileFormat = 5
};


/* results, version */
VESK_EXPORT ResultCode VESKAPI VeskGetVSKAPIErrorString(int32_t errorCode, char* pString, uint16_t* pStringLen);
VESK_EXPORT ResultCode VESKAPI VeskGetVSKAPIVersion(uint16_t* major, uint16_t* minor, uint16_t* fix);
VESK_EXPORT ResultCode VESKAPI VeskTestFixture(int32_t testSelect);

/* open, edit, close */
VESK_EXPORT ResultCode VESKAPI VeskOpenFile(const char* path, uint32_t fileType, uint16_t majorVersion, uint32_t CheckCRC, FileInfo** ppInfo);
VESK_EXPORT ResultCode VESKAPI VeskEditFile(const char* path, uint32_t fileType, FileInfo** ppInfo);
VESK_EXPORT ResultCode VESKAPI VeskEditFileVer(const char* path, uint32_t fileType, uint32_t majFmtForCreate, FileInfo** ppInfo);
VESK_EXPORT ResultCode VESKAPI VeskCloseFile(FileInfo* pInfo);
VESK_EXPORT ResultCode VESKAPI VeskSupportedFormats(uint32_t fileType, uint8_t* pMajFmtLow, uint8_t* pMajFmtHigh);
VESK_EXPORT ResultCode VESKAPI VeskEnableEmptyEntries(FileInfo* pInfo);

/* header and version */
VESK_EXPORT ResultCode VESKAPI VeskGetFileHdrInfo(FileInfo* pInfo, uint32_t* pUser, char* pDesc, uint16_t* pDescLen,
    char* pCreator, uint16_t* pCreatorLen, char* pURL, uint16_t* pURLLen,
    uint8_t* pResDescScope, uint32_t* pResDescIndex, uint8_t* pResCreScope, uint32_t* pResCreIndex);
VESK_EXPORT ResultCode VESKAPI VeskSetFileHdrInfo(FileInfo* pInfo, const char* creator, const char* phone, const char* webid,
    const char* URL, uint8_t resDescScope, uint32_t resDescIndex, uint8_t resCreScope, uint32_t resCreIndex);
VESK_EXPORT ResultCode VESKAPI VeskGetFileVersion(FileInfo* pInfo, uint8_t* pMajorFmtVer, uint8_t* pMinorFmtVer,
    uint16_t* pMajorDataVer, uint8_t* pMinorDataVer, uint16_t* pYear, uint8_t* pMonth, uint8_t* pDay,
    uint8_t* pHour, uint8_t* pMinute, uint8_t* pSecond, uint8_t* pScope, uint8_t** pRefID);
VESK_EXPORT ResultCode VESKAPI VeskSetFileVersion(FileInfo* pInfo, uint16_t majorDataVer, uint8_t minorDataVer, uint32_t scope,
    const uint8_t* refID);

/* CRC */
VESK_EXPORT ResultCode VESKAPI VeskCheckHeaderCRC(FileInfo* pInfo);
VESK_EXPORT ResultCode VESKAPI VeskCheckDataCRC(FileInfo* pInfo);
VESK_EXPORT ResultCode VESKAPI VeskCheckCRC(const uint8_t* pBlock, uint32_t blockLength, uint32_t oldCRC);

/* data type names */
VESK_EXPORT ResultCode VESKAPI VeskGetTypeNameString(int32_t nvtType, char* pString, uint16_t* pStringLen);
VESK_EXPORT ResultCode VESKAPI VeskLookupTypeNameString(const char* string, uint32_t* pNVTType);
VESK_EXPORT ResultCode VESKAPI VeskGetNextSupportedNVTType(FileInfo* pInfo, uint32_t* pNVTType);

/* conversion and purge */
VESK_EXPORT ResultCode VESKAPI VeskConvertFile(const char* pathIn, const char* pathOut, uint32_t toVersion, uint32_t CheckCRC);
VESK_EXPORT ResultCode VESKAPI VeskPurgeFile(const char* pathIn, const char* pathOut, uint32_t CheckCRC);

/* catalog */
VESK_EXPORT ResultCode VESKAPI VeskOpenCatalog(const char* directory, uint32_t readOnly, CatalogInfo** ppInfo);
VESK_EXPORT ResultCode VESKAPI VeskCloseCatalog(CatalogInfo* pInfo);
VESK_EXPORT ResultCode VESKAPI VeskGetCatalogInfo(CatalogInfo* pInfo, uint32_t* pStale, uint16_t* pNumDirec, uint16_t* pNumLangFiles,
    uint16_t* pNumTypeFiles, uint16_t* pNumFPTFiles, uint16_t* pNumFormatFiles);
VESK_EXPORT ResultCode VESKAPI VeskCatalogAddDir(CatalogInfo* pInfo, const char* newDir);
VESK_EXPORT ResultCode VESKAPI VeskCatalogGetDir(CatalogInfo* pInfo, uint16_t index, char* pDirName, uint16_t* pDirNameLen);
VESK_EXPORT ResultCode VESKAPI VeskCatalogRmvDir(CatalogInfo* pInfo, const char* oldDir);
VESK_EXPORT ResultCode VESKAPI VeskCatalogRefresh(CatalogInfo* pInfo);
VESK_EXPORT ResultCode VESKAPI VeskCatalogAddFile(CatalogInfo* pInfo, const char* newFile);
VESK_EXPORT ResultCode VESKAPI VeskCatalogGetFile(CatalogInfo* pInfo, uint32_t fileType, uint16_t index, uint8_t* pMatchScope,
    uint8_t** pProgID, uint16_t* pDirIndex, uint16_t* pMajorVersion, uint8_t* pMinorVersion, uint32_t* pLocale,
    char* pFileName, uint16_t* pFileNameLen);
VESK_EXPORT ResultCode VESKAPI VeskCatalogRmvFile(CatalogInfo* pInfo, const char* oldFile);
VESK_EXPORT ResultCode VESKAPI VeskMatchProgID(uint8_t matchScope, const uint8_t* fileRefID, const uint8_t* progID);
VESK_EXPORT ResultCode VESKAPI VeskSearchCatalog(CatalogInfo* pInfo, const uint8_t* progID, uint8_t matchScope, uint32_t fileType,
    uint32_t locale, char* pFile, uint16_t* pFileLen, uint16_t* pMajorVersion, uint8_t* pMinorVersion);
VESK_EXPORT ResultCode VESKAPI VeskCatalogDependencyCode(CatalogInfo* pInfo, const uint8_t* progID, uint32_t* pDepCode);

/* language resource files */
VESK_EXPORT ResultCode VESKAPI VeskGetLangFileInfo(FileInfo* pInfo, uint32_t* pLocale, uint32_t* pNumResources);
VESK_EXPORT ResultCode VESKAPI VeskSetLangFileInfo(FileInfo* pInfo, uint32_t locale);
VESK_EXPORT ResultCode VESKAPI VeskGetResourceString(FileInfo* pInfo, uint32_t index, char* pString, uint16_t* pStringLen);
VESK_EXPORT ResultCode VESKAPI VeskSetASCIIResource(FileInfo* pInfo, uint32_t shareDup, uint32_t index, const char* string,
    uint32_t* dupIndex);
VESK_EXPORT ResultCode VESKAPI VeskDeleteResourceString(FileInfo* pInfo, uint32_t index);
VESK_EXPORT ResultCode VESKAPI VeskValidateResourceString(FileInfo* pInfo, uint32_t index);
VESK_EXPORT ResultCode VESKAPI VeskFindEmptyResourceString(FileInfo* pInfo, uint32_t* pIndex);

/* language table */
VESK_EXPORT ResultCode VESKAPI VeskGetNumLanguages(const char* infDirectory, uint16_t* pNumLanguages);
VESK_EXPORT ResultCode VESKAPI VeskGetLanguageInfo(const char* infDirectory, uint32_t myLocale, uint16_t key, const char* catDirectory,
    uint32_t* pMSLocaleID, uint32_t* pLocale, char* pFileExtension, char* pString, uint16_t* pStringLen);
VESK_EXPORT ResultCode VESKAPI VeskGetLanguageKeyFromLocale(const char* infDirectory, uint32_t locale, uint16_t* pKey);
VESK_EXPORT ResultCode VESKAPI VeskGetLanguageKeyFromMSLocaleID(const char* infDirectory, uint32_t MSLocaleID, uint16_t* pKey);
VESK_EXPORT ResultCode VESKAPI VeskGetLanguageKeyFromExtension(const char* infDirectory, const char* fileExtension, uint16_t* pKey);

/* string service */
VESK_EXPORT ResultCode VESKAPI VeskStartStringService(uint32_t locale, const char* catDirectory, StringService** ppService);
VESK_EXPORT ResultCode VESKAPI VeskAddStringServiceLocale(StringService* pService, uint32_t locale);
VESK_EXPORT ResultCode VESKAPI VeskStopStringService(StringService** ppService);
VESK_EXPORT ResultCode VESKAPI VeskStringServiceRequest(StringService* pService, const uint8_t* progID, uint8_t scope, uint32_t index,
    char* pString, uint16_t* pStringLen);

/* type file information */
VESK_EXPORT ResultCode VESKAPI VeskGetTypeFileInfo(FileInfo* pInfo,
    uint16_t* pResDep0, uint16_t* pResDep1, uint16_t* pResDep2, uint16_t* pResDep3, uint16_t* pResDep4,
    uint16_t* pResDep5, uint16_t* pResDep6,
    uint16_t* pTypDep0, uint16_t* pTypDep1, uint16_t* pTypDep2, uint16_t* pTypDep3, uint16_t* pTypDep4,
    uint16_t* pTypDep5, uint16_t* pTypDep6,
    uint16_t* pNumNVTs, uint16_t* pNumCPTs, uint16_t* pNumEnumSets);
VESK_EXPORT ResultCode VESKAPI VeskSetTypeFileInfo(FileInfo* pInfo,
    uint16_t resDep0, uint16_t resDep1, uint16_t resDep2, uint16_t resDep3, uint16_t resDep4, uint16_t resDep5,
    uint16_t resDep6,
    uint16_t typDep0, uint16_t typDep1, uint16_t typDep2, uint16_t typDep3, uint16_t typDep4, uint16_t typDep5,
    uint16_t typDep6);

/* enumeration sets */
VESK_EXPORT ResultCode VESKAPI VeskSelectEnumSet(FileInfo* pInfo, uint16_t index, char* pTag, uint16_t* pTagLen, char* pFile,
    uint16_t* pFileLen);
VESK_EXPORT ResultCode VESKAPI VeskSelectEnumSetByTag(FileInfo* pInfo, const char* tag, uint16_t* pIndex);
VESK_EXPORT ResultCode VESKAPI VeskSelectEnumSetByFile(FileInfo* pInfo, const char* file, uint16_t* pIndex);
VESK_EXPORT ResultCode VESKAPI VeskSelectNewEnumSet(FileInfo* pInfo, const char* tag, const char* file, uint16_t* pIndex);
VESK_EXPORT ResultCode VESKAPI VeskChangeSelectedEnumSetTag(FileInfo* pInfo, const char* tag);
VESK_EXPORT ResultCode VESKAPI VeskChangeSelectedEnumSetFile(FileInfo* pInfo, const char* file);
VESK_EXPORT ResultCode VESKAPI VeskGetEnumMemberCount(FileInfo* pInfo, uint16_t* pNumMembers);
VESK_EXPORT ResultCode VESKAPI VeskGetEnumMember(FileInfo* pInfo, uint8_t value, char* pString, uint16_t* pStringLen,
    uint8_t* pResScope, uint32_t* pResIndex);
VESK_EXPORT ResultCode VESKAPI VeskGetEnumValue(FileInfo* pInfo, const char* string, uint8_t* pValue);
VESK_EXPORT ResultCode VESKAPI VeskGetEnumMemberByIndex(FileInfo* pInfo, uint16_t index, uint8_t* pValue, char* pString,
    uint16_t* pStringLen, uint8_t* pResScope, uint32_t* pResIndex);
VESK_EXPORT ResultCode VESKAPI VeskSetEnumMember(FileInfo* pInfo, uint8_t value, const char* string, uint8_t resScope,
    uint32_t resIndex);
VESK_EXPORT ResultCode VESKAPI VeskDeleteEnumMemberByIndex(FileInfo* pInfo, uint16_t index);
VESK_EXPORT ResultCode VESKAPI VeskDeleteEnumSet(FileInfo* pInfo, uint16_t index);
VESK_EXPORT ResultCode VESKAPI VeskValidateEnumSet(FileInfo* pInfo, uint16_t index);

/* network-variable types */
VESK_EXPORT ResultCode VESKAPI VeskGetNVT(FileInfo* pInfo, uint16_t index, TypeTree** ppTypeTree);
VESK_EXPORT ResultCode VESKAPI VeskGetNVTByName(FileInfo* pInfo, const char* name, uint16_t* pIndex, TypeTree** ppTypeTree);
VESK_EXPORT ResultCode VESKAPI VeskSetNVT(FileInfo* pInfo, uint16_t index, TypeTree* pTypeTree);
VESK_EXPORT ResultCode VESKAPI VeskDeleteNVT(FileInfo* pInfo, uint16_t index);
VESK_EXPORT ResultCode VESKAPI VeskValidateNVT(FileInfo* pInfo, uint16_t index);
VESK_EXPORT ResultCode VESKAPI VeskFindEmptyNVT(FileInfo* pInfo, uint16_t* pIndex);
VESK_EXPORT ResultCode VESKAPI VeskGetNVTObsolete(FileInfo* pInfo, uint16_t index, uint8_t* pObsolete);
VESK_EXPORT ResultCode VESKAPI VeskSetNVTObsolete(FileInfo* pInfo, uint16_t index);

/* configuration-property types */
VESK_EXPORT ResultCode VESKAPI VeskGetCPT(FileInfo* pInfo, uint16_t index, TypeTree** ppTypeTree, uint32_t* pInheritable,
    uint8_t** ppMin, uint8_t** ppMax, uint8_t** ppInit, uint16_t* pValLen);
VESK_EXPORT ResultCode VESKAPI VeskGetCPTByName(FileInfo* pInfo, const char* name, uint16_t* pIndex, TypeTree** ppTypeTree,
    uint32_t* pInheritable, uint8_t** ppMin, uint8_t** ppMax, uint8_t** ppInit, uint16_t* pValLen);
VESK_EXPORT ResultCode VESKAPI VeskSetCPT(FileInfo* pInfo, uint16_t index, TypeTree* pTypeTree, uint32_t inheritable,
    const uint8_t* pMin, const uint8_t* pMax, const uint8_t* pInit, uint16_t valLen);
VESK_EXPORT ResultCode VESKAPI VeskDeleteCPT(FileInfo* pInfo, uint16_t index);
VESK_EXPORT ResultCode VESKAPI VeskValidateCPT(FileInfo* pInfo, uint16_t index);
VESK_EXPORT ResultCode VESKAPI VeskFindEmptyCPT(FileInfo* pInfo, uint16_t* pIndex);
VESK_EXPORT ResultCode VESKAPI VeskGetCPTObsolete(FileInfo* pInfo, uint16_t index, uint8_t* pObsolete);
VESK_EXPORT ResultCode VESKAPI VeskSetCPTObsolete(FileInfo* pInfo, uint16_t index);
VESK_EXPORT ResultCode VESKAPI VeskFreeByteArray(uint8_t* pByteArray);

/* type tree construction */
VESK_EXPORT ResultCode VESKAPI VeskNewTypeTreeNode(uint32_t newNodeType, const char* name, uint32_t resNmScope, uint32_t resNmIndex,
    uint32_t resCmtScope, uint32_t resCmtIndex, uint32_t resUntScope, uint32_t resUntIndex, TypeTree** ppTypeTree);
VESK_EXPORT ResultCode VESKAPI VeskSetScalarDetails(TypeTree* pTypeTree, int32_t minValid, int32_t maxValid, int32_t scaleA,
    int32_t scaleB, int32_t scaleC);
VESK_EXPORT ResultCode VESKAPI VeskSetScalarInvalidValue(TypeTree* pTypeTree, int32_t invalidValue);
VESK_EXPORT ResultCode VESKAPI VeskSetFloatDetails(TypeTree* pTypeTree, float minValid, float maxValid);
VESK_EXPORT ResultCode VESKAPI VeskSetDoubleFloatDetails(TypeTree* pTypeTree, double minValid, double maxValid);
VESK_EXPORT ResultCode VESKAPI VeskSetBitfieldDetails(TypeTree* pTypeTree, uint32_t bitfSize, uint32_t bitfOffset, uint32_t bitfSigned,
    int32_t minValid, int32_t maxValid, int32_t scaleA, int32_t scaleB, int32_t scaleC);
VESK_EXPORT ResultCode VESKAPI VeskSetEnumDetails(TypeTree* pTypeTree, uint32_t enumScope, uint32_t enumIndex, int32_t minValid,
    int32_t maxValid);
VESK_EXPORT ResultCode VESKAPI VeskSetArrayDetails(TypeTree* pTypeTree, uint32_t numElements);
VESK_EXPORT ResultCode VESKAPI VeskSetStructUnionDetails(TypeTree* pTypeTree, uint32_t numFields);
VESK_EXPORT ResultCode VESKAPI VeskSetReferenceDetails(TypeTree* pTypeTree, uint32_t typeScope, uint32_t typeIndex, uint32_t typeSize);
VESK_EXPORT ResultCode VESKAPI VeskFreeTypeTree(TypeTree* pTypeTree);

/* type tree scanning */
VESK_EXPORT ResultCode VESKAPI VeskScanTypeTree(TypeTree* pTypeTree, uint16_t* pTypeSize, uint32_t* pHasRefs);
VESK_EXPORT ResultCode VESKAPI VeskReadTypeTreeNode(TypeTree* pTypeTree, uint32_t* pNodeType, uint16_t* pTypeOffset, uint16_t* pTypeSize,
    char* pName, uint16_t* pNameLen, uint8_t* pResNmScope, uint32_t* pResNmIndex, uint8_t* pResCmtScope,
    uint32_t* pResCmtIndex, uint8_t* pResUntScope, uint32_t* pResUntIndex);
VESK_EXPORT ResultCode VESKAPI VeskFindTypeTreeNode(TypeTree* pTypeTree, uint32_t relative, const char* fieldName);
VESK_EXPORT ResultCode VESKAPI VeskGetScalarDetails(TypeTree* pTypeTree, int32_t* pMinValid, int32_t* pMaxValid, uint16_t* pScaleA,
    uint16_t* pScaleB, uint16_t* pScaleC);
VESK_EXPORT ResultCode VESKAPI VeskGetScalarInvalidValue(TypeTree* pTypeTree, uint8_t* pInvalidValuePresent, int32_t* pInvalidValue);
VESK_EXPORT ResultCode VESKAPI VeskGetFloatDetails(TypeTree* pTypeTree, float* pMinValid, float* pMaxValid);
VESK_EXPORT ResultCode VESKAPI VeskGetDoubleFloatDetails(TypeTree* pTypeTree, double* pMinValid, double* pMaxValid);
VESK_EXPORT ResultCode VESKAPI VeskGetBitfieldDetails(TypeTree* pTypeTree, uint8_t* pBitfSize, uint8_t* pBitfOffset, uint32_t* pBitfSigned,
    int32_t* pMinValid, int32_t* pMaxValid, uint16_t* pScaleA, uint16_t* pScaleB, uint16_t* pScaleC);
VESK_EXPORT ResultCode VESKAPI VeskGetEnumDetails(TypeTree* pTypeTree, uint8_t* pEnumScope, uint16_t* pEnumIndex, int32_t* pMinValid,
    int32_t* pMaxValid);
VESK_EXPORT ResultCode VESKAPI VeskGetArrayDetails(TypeTree* pTypeTree, uint32_t multiple, uint16_t* pNumElements);
VESK_EXPORT ResultCode VESKAPI VeskGetStructUnionDetails(TypeTree* pTypeTree, uint16_t* pNumFields);
VESK_EXPORT ResultCode VESKAPI VeskGetReferenceDetails(TypeTree* pTypeTree, uint8_t* pTypeScope, uint16_t* pTypeIndex);

/* references, grafting, overrides */
VESK_EXPORT ResultCode VESKAPI VeskGraftReference(TypeTree* pTypeTree, TypeTree* pReferentTree);
VESK_EXPORT ResultCode VESKAPI VeskResolveAllTypeTreeRefs(CatalogInfo* pCatalogInfo, const uint8_t* progID, TypeTree* pTypeTree,
    uint16_t* pTypeSize);
VESK_EXPORT ResultCode VESKAPI VeskApplyValOverride(TypeTree* pTypeTree, const uint8_t* valMin, const uint8_t* valMax);
VESK_EXPORT ResultCode VESKAPI VeskExtendedDataTypeAware(FileInfo* pInfo, uint32_t dataType);

/* profiles */
VESK_EXPORT ResultCode VESKAPI VeskGetFPTFileInfo(FileInfo* pInfo,
    uint16_t* pResDep0, uint16_t* pResDep1, uint16_t* pResDep2, uint16_t* pResDep3, uint16_t* pResDep4,
    uint16_t* pResDep5, uint16_t* pResDep6,
    uint16_t* pTypDep0, uint16_t* pTypDep1, uint16_t* pTypDep2, uint16_t* pTypDep3, uint16_t* pTypDep4,
    uint16_t* pTypDep5, uint16_t* pTypDep6,
    uint16_t* pNumFPTs);
VESK_EXPORT ResultCode VESKAPI VeskSetFPTFileInfo(FileInfo* pInfo,
    uint16_t resDep0, uint16_t resDep1, uint16_t resDep2, uint16_t resDep3, uint16_t resDep4, uint16_t resDep5,
    uint16_t resDep6,
    uint16_t typDep0, uint16_t typDep1, uint16_t typDep2, uint16_t typDep3, uint16_t typDep4, uint16_t typDep5,
    uint16_t typDep6);
VESK_EXPORT ResultCode VESKAPI VeskGetFPT(FileInfo* pInfo, uint16_t index, uint16_t* pKey, char* pName, uint16_t* pNameLen,
    uint8_t* pResNmScope, uint32_t* pResNmIndex, uint8_t* pResCmtScope, uint32_t* pResCmtIndex,
    uint8_t* pManNVs, uint8_t* pOptNVs, uint8_t* pManCPs, uint8_t* pOptCPs, uint8_t* pPrincipalNV);
VESK_EXPORT ResultCode VESKAPI VeskGetFPTByName(FileInfo* pInfo, const char* name, uint16_t* pIndex, uint16_t* pKey,
    uint8_t* pResNmScope, uint32_t* pResNmIndex, uint8_t* pResCmtScope, uint32_t* pResCmtIndex,
    uint8_t* pManNVs, uint8_t* pOptNVs, uint8_t* pManCPs, uint8_t* pOptCPs, uint8_t* pPrincipalNV);
VESK_EXPORT ResultCode VESKAPI VeskGetFPTByKey(FileInfo* pInfo, uint16_t key, uint16_t* pIndex, char* pName, uint16_t* pNameLen,
    uint8_t* pResNmScope, uint32_t* pResNmIndex, uint8_t* pResCmtScope, uint32_t* pResCmtIndex,
    uint8_t* pManNVs, uint8_t* pOptNVs, uint8_t* pManCPs, uint8_t* pOptCPs, uint8_t* pPrincipalNV);
VESK_EXPORT ResultCode VESKAPI VeskSetFPT(FileInfo* pInfo, uint16_t index, uint16_t key, const char* name, uint8_t resNmScope,
    uint32_t resNmIndex, uint8_t resCmtScope, uint32_t resCmtIndex, uint8_t manNVs, uint8_t optNVs, uint8_t manCPs,
    uint8_t optCPs, uint8_t principalNV);
VESK_EXPORT ResultCode VESKAPI VeskDeleteFPT(FileInfo* pInfo, uint16_t index);
VESK_EXPORT ResultCode VESKAPI VeskValidateFPT(FileInfo* pInfo, uint16_t index);
VESK_EXPORT ResultCode VESKAPI VeskFindEmptyFPT(FileInfo* pInfo, uint16_t* pIndex);
VESK_EXPORT ResultCode VESKAPI VeskGetFPTObsolete(FileInfo* pInfo, uint16_t index, uint8_t* pObsolete);
VESK_EXPORT ResultCode VESKAPI VeskSetFPTObsolete(FileInfo* pInfo, uint16_t index);
VESK_EXPORT ResultCode VESKAPI VeskGetFPTInherit(FileInfo* pInfo, uint16_t index, uint8_t* pInherit);
VESK_EXPORT ResultCode VESKAPI VeskSetFPTInherit(FileInfo* pInfo, uint16_t index);
VESK_EXPORT ResultCode VESKAPI VeskClearFPTInherit(FileInfo* pInfo, uint16_t index);

/* profile network-variable members */
VESK_EXPORT ResultCode VESKAPI VeskGetFPTNV(FileInfo* pInfo, uint16_t FPTIndex, uint16_t NVIndex, char* pNVName, uint16_t* pNVNameLen,
    uint32_t* pMandatory, uint8_t* pResNmScope, uint32_t* pResNmIndex, uint8_t* pResCmtScope, uint32_t* pResCmtIndex,
    uint8_t* pNVTScope, uint16_t* pNVTIndex, uint8_t* pDirPollServ, uint16_t* pValLen, uint8_t** pValMin,
    uint8_t** pValMax);
VESK_EXPORT ResultCode VESKAPI VeskSetFPTNV(FileInfo* pInfo, uint16_t FPTIndex, uint16_t NVMemberNumber, const char* NVName,
    uint32_t mandatory, uint8_t resNmScope, uint32_t resNmIndex, uint8_t resCmtScope, uint32_t resCmtIndex,
    uint8_t NVTScope, uint16_t NVTIndex, uint8_t dirPollServ, uint16_t valLen, const uint8_t* valMin,
    const uint8_t* valMax);
VESK_EXPORT ResultCode VESKAPI VeskGetFPTNVMemberNumber(FileInfo* pInfo, uint16_t FPTIndex, uint16_t NVIndex, uint16_t* pNVMemberNumber);
VESK_EXPORT ResultCode VESKAPI VeskGetFPTNVIndex(FileInfo* pInfo, uint16_t FPTIndex, uint16_t NVMemberNumber, uint16_t* pNVIndex);
VESK_EXPORT ResultCode VESKAPI VeskChangeFPTNVMemberNumber(FileInfo* pInfo, uint16_t FPTIndex, uint16_t oldMemberNumber,
    uint16_t newMemberNumber);

/* profile configuration-property members */
VESK_EXPORT ResultCode VESKAPI VeskGetFPTCP(FileInfo* pInfo, uint16_t FPTIndex, uint16_t CPIndex, uint16_t* pAppliesTo, char* pCPName,
    uint16_t* pCPNameLen, uint32_t* pMandatory, uint8_t* pResNmScope, uint32_t* pResNmIndex, uint8_t* pResCmtScope,
    uint32_t* pResCmtIndex, uint8_t* pCPTScope, uint16_t* pCPTIndex, uint8_t* pModifyArray, uint16_t* pValLen,
    uint8_t** pDflt, uint8_t** pValMin, uint8_t** pValMax);
VESK_EXPORT ResultCode VESKAPI VeskGetFPTCPByAttributes(FileInfo* pInfo, uint16_t FPTIndex, uint16_t appliesTo, uint8_t CPTScope,
    uint16_t CPTIndex, uint16_t* pCPIndex, char* pCPName, uint16_t* pCPNameLen, uint32_t* pMandatory,
    uint8_t* pResNmScope, uint32_t* pResNmIndex, uint8_t* pResCmtScope, uint32_t* pResCmtIndex,
    uint8_t* pModifyArray, uint16_t* pValLen, uint8_t** pDflt, uint8_t** pValMin, uint8_t** pValMax);
VESK_EXPORT ResultCode VESKAPI VeskSetFPTCP(FileInfo* pInfo, uint16_t FPTIndex, uint16_t CPMemberNumber, uint16_t appliesTo,
    const char* CPName, uint32_t mandatory, uint8_t resNmScope, uint32_t resNmIndex, uint8_t resCmtScope,
    uint32_t resCmtIndex, uint8_t CPTScope, uint16_t CPTIndex, uint8_t modifyArray, uint16_t valLen,
    const uint8_t* dflt, const uint8_t* valMin, const uint8_t* valMax);
VESK_EXPORT ResultCode VESKAPI VeskGetFPTCPMemberNumber(FileInfo* pInfo, uint16_t FPTIndex, uint16_t CPIndex, uint16_t* pCPMemberNumber);
VESK_EXPORT ResultCode VESKAPI VeskGetFPTCPIndex(FileInfo* pInfo, uint16_t FPTIndex, uint16_t CPMemberNumber, uint16_t* pCPIndex);
VESK_EXPORT ResultCode VESKAPI VeskChangeFPTCPMemberNumber(FileInfo* pInfo, uint16_t FPTIndex, uint16_t oldMemberNumber,
    uint16_t newMemberNumber);
VESK_EXPORT ResultCode VESKAPI VeskGetFPTCPArrayDetails(FileInfo* pInfo, uint16_t FPTIndex, uint16_t CPIndex, uint16_t* pMinArraySize,
    uint16_t* pMaxArraySize, uint32_t* pDetailsAreDefaults);
VESK_EXPORT ResultCode VESKAPI VeskSetFPTCPArrayDetails(FileInfo* pInfo, uint16_t FPTIndex, uint16_t CPIndex, uint16_t minArraySize,
    uint16_t maxArraySize);

#ifdef __cplusplus
}
#endif

#endif /* VESKAP32_H */
