/**
 * @file veskap32.h
 * The public interface of the VESKAP32 library.
 *
 * VESKAP32 reads, creates, edits, checks, converts and searches the binary
 * device resource files of a field-bus device standard: language string
 * tables, data types, functional profile templates and the catalog that finds
 * the file serving a device.
 *
 * Every function returns a ResultCode; nothing else crosses this boundary.
 * This header is self-contained and includable from C and C++.
 *
 * Conventions of every function below:
 * - Indexes of records, slots, entries and members start at 1; 0 names nothing.
 * - A string output is a buffer pX with a length word pXLen holding the
 *   buffer's size in bytes. When the text and its terminator fit, the length
 *   word becomes the text's length + 1 (the terminator counts) and the call
 *   succeeds; otherwise the buffer gets a terminated prefix, the length word is
 *   unchanged and the call answers VeskErrTruncated. A null buffer skips the
 *   output; a size of 0 receives nothing.
 * - Byte arrays handed out through uint8_t** (program IDs, reference IDs,
 *   value images) belong to the caller, who releases each with
 *   VeskFreeByteArray. Type trees handed out belong to the caller, who frees
 *   them with VeskFreeTypeTree.
 * - A handle that is not live is refused (VeskErrHandle, VeskErrTreeHandle,
 *   VeskErrStringService), a handle of another kind with that kind's code
 *   (VeskErrNotLanguageFile, ...), and nothing is written.
 * - Calls on one handle must not overlap; the library takes no lock.
 */
#ifndef VESKAP32_H
#define VESKAP32_H

#include <stdint.h>

#if defined(_WIN32)
#  define VESKAPI __stdcall
#  if defined(VESKAP32_BUILDING)
#    define VESK_EXPORT __declspec(dllexport)
#  elif defined(VESKAP32_STATIC)
#    define VESK_EXPORT /* linked from the static library */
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

/** The result of every function: VeskOk (0) or an error code from 1 to 29. */
typedef int32_t ResultCode;
/** An open language, type or FPT file (or catalog); opaque. */
typedef struct FileInfo FileInfo;
/** An open catalog: a FileInfo of file type VeskFileCatalog. */
typedef FileInfo CatalogInfo;
/** An in-memory type tree with its construction and scan position; opaque. */
typedef struct TypeTree TypeTree;
/** A running string service; opaque. */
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
/**
 * Gives the message text of a result code, for example "CRC fails [VSK#3]". Codes outside 1 to 29 (0
 * included) give "Unknown error code [VSK#n]"; when that does not fit, the short form "[VSK#n]" is tried
 * before a cut prefix.
 *
 * @param[in] errorCode any value.
 * @param[out] pString buffer for the text (required).
 * @param[in,out] pStringLen size of pString in bytes on entry; on success the text length + 1 (required).
 * @return VeskOk; VeskErrTruncated (a terminated prefix was written, *pStringLen unchanged; a size of 0
 *     writes nothing); VeskErrParameter (null pString or pStringLen).
 */
VESK_EXPORT ResultCode VESKAPI VeskGetVSKAPIErrorString(int32_t errorCode, char* pString, uint16_t* pStringLen);

/**
 * Gives the library's own version (2, 30, 14 for this release).
 *
 * @param[out] major may be null.
 * @param[out] minor may be null.
 * @param[out] fix may be null.
 * @return VeskOk always.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetVSKAPIVersion(uint16_t* major, uint16_t* minor, uint16_t* fix);

/**
 * Does nothing; an entry point for checking that the library loads and links.
 *
 * @param[in] testSelect ignored.
 * @return VeskOk always.
 */
VESK_EXPORT ResultCode VESKAPI VeskTestFixture(int32_t testSelect);

/* open, edit, close */
/**
 * Opens an existing language, type or FPT file for reading only. Every function that would change the file
 * refuses the handle with VeskErrNotModifiable. Release the handle with VeskCloseFile.
 *
 * @param[in] path zero-terminated path.
 * @param[in] fileType VeskFileLanguage, VeskFileType or VeskFileFpt (catalogs: VeskOpenCatalog).
 * @param[in] majorVersion the lowest major data version the caller accepts; 0 accepts every file.
 * @param[in] CheckCRC nonzero: verify the header CRC and the data CRC.
 * @param[out] ppInfo receives the handle; unchanged on failure (required).
 * @return VeskOk; VeskErrParameter (null ppInfo); VeskErrNotFound (the file cannot be opened);
 *     VeskErrFileType (fileType VeskFileCatalog); VeskErrUnimplemented (fileType outside 1 to 4);
 *     VeskErrNotLanguageFile, VeskErrNotTypeFile, VeskErrNotFptFile (the file is of another kind);
 *     VeskErrFormatVersion; VeskErrCrc; VeskErrDataVersion (data version below majorVersion); VeskErrInternal
 *     (a damaged file); VeskErrSystem (read failure, no memory).
 */
VESK_EXPORT ResultCode VESKAPI VeskOpenFile(const char* path, uint32_t fileType, uint16_t majorVersion, uint32_t CheckCRC, FileInfo** ppInfo);

/**
 * Opens a file for editing, or creates it in the kind's oldest format when it does not exist (see
 * VeskEditFileVer to choose the format). An existing file needs a new version stamp (VeskSetFileVersion)
 * before it can be closed; a new one also its header texts and its kind information. Changes go to a
 * replacement file beside the file (".NAME.vesk-new") that VeskCloseFile renames over it: until a close
 * succeeds the file on disk is unchanged, and a crash leaves it as it was. A new file appears at its path
 * only when it is closed.
 *
 * @param[in] path zero-terminated path.
 * @param[in] fileType VeskFileLanguage, VeskFileType or VeskFileFpt.
 * @param[out] ppInfo receives the modifiable handle (required).
 * @return VeskOk (opened); VeskErrNewFile (created: a success, with a handle); VeskErrParameter (null
 *     argument, unsupported fileType, or a standard file of scope 0 without the super-user permission);
 *     VeskErrFileType (VeskFileCatalog); VeskErrNotModifiable (read-only file or directory, or held by
 *     another writer);
 *     VeskErrCrc; the kind's mismatch code; VeskErrFormatVersion; VeskErrSystem.
 */
VESK_EXPORT ResultCode VESKAPI VeskEditFile(const char* path, uint32_t fileType, FileInfo** ppInfo);

/**
 * As VeskEditFile, but a file that is created gets the major format majFmtForCreate.
 *
 * @param[in] path zero-terminated path.
 * @param[in] fileType VeskFileLanguage, VeskFileType or VeskFileFpt.
 * @param[in] majFmtForCreate the format of a new file (low 8 bits); 0 selects the kind's newest; ignored for
 *     an existing file.
 * @param[out] ppInfo receives the modifiable handle; set to null when the format is refused (required).
 * @return As VeskEditFile; VeskErrParameter also for a format outside the kind's range
 *     (VeskSupportedFormats).
 */
VESK_EXPORT ResultCode VESKAPI VeskEditFileVer(const char* path, uint32_t fileType, uint32_t majFmtForCreate, FileInfo** ppInfo);

/**
 * Writes back what changed (header region, index arrays, both CRCs), makes it durable and releases the
 * handle, whatever the result. Works for every kind, catalogs included.
 *
 * @param[in] pInfo the handle; invalid afterwards.
 * @return VeskOk; VeskErrHandle (not a live handle; nothing happens); VeskErrIncomplete (a new file without
 *     header texts, version stamp or kind information, or an edited file without a new version stamp: the
 *     file keeps its old content); VeskErrInternal; VeskErrWrite, VeskErrSystem (the file keeps its old
 *     content).
 */
VESK_EXPORT ResultCode VESKAPI VeskCloseFile(FileInfo* pInfo);

/**
 * Gives the range of major formats the library reads and writes for a kind: catalog 1-2, language 1-3, type
 * 2-5, FPT 1-4.
 *
 * @param[in] fileType 1 to 4.
 * @param[out] pMajFmtLow may be null.
 * @param[out] pMajFmtHigh may be null.
 * @return VeskOk; VeskErrParameter (other fileType; both outputs get 0).
 */
VESK_EXPORT ResultCode VESKAPI VeskSupportedFormats(uint32_t fileType, uint8_t* pMajFmtLow, uint8_t* pMajFmtHigh);

/**
 * Makes the handle report empty index entries as VeskErrEmptyRecord instead of delivering placeholder records
 * ("empty" N "~" and the like). Cannot be undone.
 *
 * @param[in] pInfo a handle of any kind.
 * @return VeskOk; VeskErrHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskEnableEmptyEntries(FileInfo* pInfo);

/* header and version */
/**
 * Reads the header texts and the two string references of any open file. The texts come back as stored
 * (trailing spaces included after an open); the description is cut at its end-of-file character.
 *
 * @param[in] pInfo a handle of any kind.
 * @param[out] pUser 1 for a user file ("U"), 0 for a standard file ("S"); may be null.
 * @param[out] pDesc description text; null skips it.
 * @param[in,out] pDescLen buffer size in, text length + 1 out.
 * @param[out] pCreator creator text; null skips it.
 * @param[in,out] pCreatorLen buffer size in, text length + 1 out.
 * @param[out] pURL URL text; null skips it.
 * @param[in,out] pURLLen buffer size in, text length + 1 out.
 * @param[out] pResDescScope scope of the description string; may be null.
 * @param[out] pResDescIndex index of the description string; may be null.
 * @param[out] pResCreScope scope of the creator string; may be null.
 * @param[out] pResCreIndex index of the creator string; may be null.
 * @return VeskOk; VeskErrHandle; VeskErrTruncated or VeskErrParameter (a buffer without length) from the
 *     first string that failed: later strings are skipped, the numbers are still written.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetFileHdrInfo(FileInfo* pInfo, uint32_t* pUser, char* pDesc, uint16_t* pDescLen,
    char* pCreator, uint16_t* pCreatorLen, char* pURL, uint16_t* pURLLen,
    uint8_t* pResDescScope, uint32_t* pResDescIndex, uint8_t* pResCreScope, uint32_t* pResCreIndex);

/**
 * Sets the creator and URL texts and the two string references of a modifiable handle. The creator text
 * becomes "This file was created & is maintained by " followed by creator and the contact pieces, within 255
 * characters.
 *
 * @param[in] pInfo a modifiable handle of any kind.
 * @param[in] creator the maker's name (null reads as empty).
 * @param[in] phone contact phone; null or empty for none.
 * @param[in] webid web identifier; null or empty for none.
 * @param[in] URL at most 255 characters are kept; null for none.
 * @param[in] resDescScope scope of the string describing the file.
 * @param[in] resDescIndex its index (24 bits are stored).
 * @param[in] resCreScope scope of the string naming the creator.
 * @param[in] resCreIndex its index (24 bits are stored).
 * @return VeskOk; VeskErrHandle; VeskErrNotModifiable.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetFileHdrInfo(FileInfo* pInfo, const char* creator, const char* phone, const char* webid,
    const char* URL, uint8_t resDescScope, uint32_t resDescIndex, uint8_t resCreScope, uint32_t resCreIndex);

/**
 * Reads the format and data versions, the time stamp and the resource identity.
 *
 * @param[in] pInfo a handle of any kind.
 * @param[out] pMajorFmtVer may be null.
 * @param[out] pMinorFmtVer may be null.
 * @param[out] pMajorDataVer may be null.
 * @param[out] pMinorDataVer may be null.
 * @param[out] pYear full year of the last version stamp (UTC); may be null.
 * @param[out] pMonth 1 to 12; may be null.
 * @param[out] pDay may be null.
 * @param[out] pHour may be null.
 * @param[out] pMinute may be null.
 * @param[out] pSecond may be null.
 * @param[out] pScope 0 (standard) to 6; may be null.
 * @param[out] pRefID receives a new 8-byte copy of the reference ID, which the caller releases with
 *     VeskFreeByteArray; may be null.
 * @return VeskOk; VeskErrHandle; VeskErrSystem (no memory for the copy).
 */
VESK_EXPORT ResultCode VESKAPI VeskGetFileVersion(FileInfo* pInfo, uint8_t* pMajorFmtVer, uint8_t* pMinorFmtVer,
    uint16_t* pMajorDataVer, uint8_t* pMinorDataVer, uint16_t* pYear, uint8_t* pMonth, uint8_t* pDay,
    uint8_t* pHour, uint8_t* pMinute, uint8_t* pSecond, uint8_t* pScope, uint8_t** pRefID);

/**
 * Stamps a new data version, scope and reference ID into a modifiable handle, with the current UTC time (or
 * the time SOURCE_DATE_EPOCH names), and builds the description banner. Versions never go down.
 *
 * @param[in] pInfo a modifiable handle of any kind.
 * @param[in] majorDataVer the new major data version.
 * @param[in] minorDataVer the new minor data version.
 * @param[in] scope 0 for a standard file, 1 to 6 for a user file (low 8 bits count).
 * @param[in] refID the 8-byte reference ID (all zero for scope 0; required).
 * @return VeskOk; VeskErrHandle; VeskErrNotModifiable; VeskErrDataVersion (lower than the current version);
 *     VeskErrParameter (null refID, or a scope that disagrees with the file's standard/user marker).
 */
VESK_EXPORT ResultCode VESKAPI VeskSetFileVersion(FileInfo* pInfo, uint16_t majorDataVer, uint8_t minorDataVer, uint32_t scope,
    const uint8_t* refID);

/* CRC */
/**
 * Verifies the header CRC of an open file against the bytes on disk. On a new or grown file that has not been
 * closed yet the answer carries no meaning.
 *
 * @param[in] pInfo a handle of any kind.
 * @return VeskOk; VeskErrCrc; VeskErrHandle; VeskErrSystem (read failure).
 */
VESK_EXPORT ResultCode VESKAPI VeskCheckHeaderCRC(FileInfo* pInfo);

/**
 * Verifies the data CRC of an open file against the bytes on disk; a data block holding only its CRC always
 * passes.
 *
 * @param[in] pInfo a handle of any kind.
 * @return VeskOk; VeskErrCrc; VeskErrHandle; VeskErrSystem.
 */
VESK_EXPORT ResultCode VESKAPI VeskCheckDataCRC(FileInfo* pInfo);

/**
 * Compares the CRC-16/ARC of a block of memory with a value.
 *
 * @param[in] pBlock the bytes; may be null only when blockLength is 0.
 * @param[in] blockLength number of bytes.
 * @param[in] oldCRC the expected CRC in its low 16 bits.
 * @return VeskOk (equal); VeskErrCrc; VeskErrParameter (null pBlock with a length).
 */
VESK_EXPORT ResultCode VESKAPI VeskCheckCRC(const uint8_t* pBlock, uint32_t blockLength, uint32_t oldCRC);

/* data type names */
/**
 * Gives the name of a base type code (a type-tree node kind), for example "unsigned long int" for 6 or
 * "Unknown type" for 0.
 *
 * @param[in] nvtType 0 to 16.
 * @param[out] pString buffer for the name (required).
 * @param[in,out] pStringLen buffer size in, name length + 1 out.
 * @return VeskOk; VeskErrParameter (code outside 0 to 16, null buffer or length); VeskErrTruncated.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetTypeNameString(int32_t nvtType, char* pString, uint16_t* pStringLen);

/**
 * Finds the base type code of a type name, ignoring letter case.
 *
 * @param[in] string the name, for example "Signed Char".
 * @param[out] pNVTType receives 1 to 16.
 * @return VeskOk; VeskErrNotFound ("Unknown type" is never matched); VeskErrParameter (null argument).
 */
VESK_EXPORT ResultCode VESKAPI VeskLookupTypeNameString(const char* string, uint32_t* pNVTType);

/**
 * Steps through the base type codes a type file can hold: from 0 it gives 1, then 2, ... 14, then 15 and 16
 * where the handle was declared aware of them (VeskExtendedDataTypeAware), then 0 again.
 *
 * @param[in] pInfo a type-file handle, or null for "every code".
 * @param[in,out] pNVTType the current code (0 to 16) in, the next code out.
 * @return VeskOk; VeskErrParameter (null pNVTType or a value outside 0 to 16); VeskErrHandle;
 *     VeskErrNotTypeFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetNextSupportedNVTType(FileInfo* pInfo, uint32_t* pNVTType);

/* conversion and purge */
/**
 * Rewrites a language, type or FPT file in another major format, record by record, compacting it. The output
 * is written to a temporary file in the output's directory that replaces pathOut (which may be pathIn) only
 * when everything succeeded; on failure neither file changes. Empty entries become placeholder records in
 * formats that cannot hold them.
 *
 * @param[in] pathIn the file to convert.
 * @param[in] pathOut the file to write; an existing one is replaced.
 * @param[in] toVersion the target major format (low 8 bits); 0 selects the newest.
 * @param[in] CheckCRC nonzero: verify the input's CRCs.
 * @return VeskOk; VeskErrNotFound (pathIn cannot be opened); VeskErrFileType (not a language, type or FPT
 *     file: catalogs included); VeskErrParameter (toVersion out of range, null path, or a standard file
 *     without the super-user permission); VeskErrCrc; VeskErrDataVersion (data version 0); VeskErrSystem
 *     (temporary file or replacement failed); any error of the record functions.
 */
VESK_EXPORT ResultCode VESKAPI VeskConvertFile(const char* pathIn, const char* pathOut, uint32_t toVersion, uint32_t CheckCRC);

/**
 * Rewrites a file in its own format without the records marked for removal (a "~" in a string, type or
 * profile name); the numbering of the others is kept. Written and replaced as VeskConvertFile does.
 *
 * @param[in] pathIn the file to purge.
 * @param[in] pathOut the file to write (may be pathIn).
 * @param[in] CheckCRC ignored: the input's CRCs are always verified.
 * @return As VeskConvertFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskPurgeFile(const char* pathIn, const char* pathOut, uint32_t CheckCRC);

/* catalog */
/**
 * Opens the catalog "VESK.CAT" of a resource directory. Opened for writing, a missing catalog is created
 * (listing the directory itself as directory 1) and a stale one is refreshed before the call returns. Release
 * with VeskCloseCatalog.
 *
 * @param[in] directory the resource directory; a separator is appended when it does not end in one.
 * @param[in] readOnly nonzero: open for reading only (a stale catalog stays stale).
 * @param[out] ppInfo receives the catalog handle; untouched on failure (required).
 * @return VeskOk; VeskErrParameter (null or empty directory, null ppInfo); VeskErrNotFound (read-only and no
 *     catalog); VeskErrNotCatalog (the file is not a catalog); VeskErrCrc; VeskErrFormatVersion;
 *     VeskErrSystem (cannot be opened, created or locked: another writer holds it); errors of the automatic
 *     refresh.
 */
VESK_EXPORT ResultCode VESKAPI VeskOpenCatalog(const char* directory, uint32_t readOnly, CatalogInfo** ppInfo);

/**
 * Writes back a changed catalog and releases the handle, whatever the result.
 *
 * @param[in] pInfo a catalog handle; invalid afterwards.
 * @return VeskOk; VeskErrHandle; VeskErrNotCatalog; as VeskCloseFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskCloseCatalog(CatalogInfo* pInfo);

/**
 * Gives the stale flag and the number of directories and of file entries of each kind.
 *
 * @param[in] pInfo a catalog handle.
 * @param[out] pStale 1 when directories were added since the last refresh; may be null.
 * @param[out] pNumDirec may be null.
 * @param[out] pNumLangFiles may be null.
 * @param[out] pNumTypeFiles may be null.
 * @param[out] pNumFPTFiles may be null.
 * @param[out] pNumFormatFiles may be null.
 * @return VeskOk; VeskErrHandle; VeskErrNotCatalog.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetCatalogInfo(CatalogInfo* pInfo, uint32_t* pStale, uint16_t* pNumDirec, uint16_t* pNumLangFiles,
    uint16_t* pNumTypeFiles, uint16_t* pNumFPTFiles, uint16_t* pNumFormatFiles);

/**
 * Adds a resource directory and marks the catalog stale (refresh it before searching).
 *
 * @param[in] pInfo a catalog opened for writing.
 * @param[in] newDir the directory; a separator is appended; names compare without regard to case.
 * @return VeskOk; VeskErrHandle; VeskErrNotCatalog; VeskErrNotModifiable; VeskErrParameter (null, or longer
 *     than 255 characters); VeskErrDuplicate; VeskErrFileFull (250 directories).
 */
VESK_EXPORT ResultCode VESKAPI VeskCatalogAddDir(CatalogInfo* pInfo, const char* newDir);

/**
 * Gives the name of a directory, with its trailing separator. Directory 1 is the catalog's own.
 *
 * @param[in] pInfo a catalog handle.
 * @param[in] index 1 to the directory count.
 * @param[out] pDirName buffer for the name; null skips it.
 * @param[in,out] pDirNameLen buffer size in, name length + 1 out.
 * @return VeskOk; VeskErrHandle; VeskErrNotCatalog; VeskErrParameter (index 0 or beyond the count);
 *     VeskErrTruncated; VeskErrInternal (damaged catalog).
 */
VESK_EXPORT ResultCode VESKAPI VeskCatalogGetDir(CatalogInfo* pInfo, uint16_t index, char* pDirName, uint16_t* pDirNameLen);

/**
 * Removes a directory and the entries of every file found in it. The last directory takes the removed one's
 * number.
 *
 * @param[in] pInfo a catalog opened for writing.
 * @param[in] oldDir the directory as added.
 * @return VeskOk; VeskErrHandle; VeskErrNotCatalog; VeskErrNotModifiable; VeskErrParameter (null, or
 *     directory 1); VeskErrNotFound.
 */
VESK_EXPORT ResultCode VESKAPI VeskCatalogRmvDir(CatalogInfo* pInfo, const char* oldDir);

/**
 * Rebuilds every directory-derived file entry by listing the directories and inspecting each file; files that
 * are hidden, damaged, of no known kind or named with "~" (or "~", "#", "$" in the extension) are passed
 * over. Clears the stale flag.
 *
 * @param[in] pInfo a catalog opened for writing.
 * @return VeskOk; VeskErrHandle; VeskErrNotCatalog; VeskErrNotModifiable; VeskErrUnimplemented (the catalog
 *     holds files added with VeskCatalogAddFile: nothing changes); VeskErrSystem, VeskErrInternal (the
 *     catalog stays stale).
 */
VESK_EXPORT ResultCode VESKAPI VeskCatalogRefresh(CatalogInfo* pInfo);

/**
 * Catalogues one file by its path (directory index 0). A catalog holding such files can no longer be
 * refreshed.
 *
 * @param[in] pInfo a catalog opened for writing.
 * @param[in] newFile path of a language, type, FPT or format (.fmt) file; stored as given.
 * @return VeskOk; VeskErrHandle; VeskErrNotCatalog; VeskErrNotModifiable; VeskErrParameter (null, or a path
 *     over 255 characters); VeskErrNotFound; VeskErrFileType (no known kind, a catalog included);
 *     VeskErrNotFormatFile (a .fmt file without the program ID and selector statements); VeskErrDuplicate
 *     (same path, any case); VeskErrFileFull (25000 entries); VeskErrCrc, VeskErrDataVersion (the file's own
 *     errors).
 */
VESK_EXPORT ResultCode VESKAPI VeskCatalogAddFile(CatalogInfo* pInfo, const char* newFile);

/**
 * Reads one file entry.
 *
 * @param[in] pInfo a catalog handle.
 * @param[in] fileType 2 language, 3 type, 4 FPT, 5 format.
 * @param[in] index 1 to the kind's count.
 * @param[out] pMatchScope the file's scope; may be null.
 * @param[out] pProgID set to null first, then to a new 8-byte array with the file's reference ID, released by
 *     the caller with VeskFreeByteArray; may be null.
 * @param[out] pDirIndex directory number, 0 for a file added alone; may be null.
 * @param[out] pMajorVersion major data version (0 for format files); may be null.
 * @param[out] pMinorVersion minor data version; may be null.
 * @param[out] pLocale locale of a language file, else 0; may be null.
 * @param[out] pFileName full path; null skips it.
 * @param[in,out] pFileNameLen buffer size in, path length + 1 out.
 * @return VeskOk; VeskErrHandle; VeskErrNotCatalog; VeskErrFileType (fileType outside 2 to 5);
 *     VeskErrParameter (index); VeskErrTruncated (the array is still handed out); VeskErrInternal;
 *     VeskErrSystem.
 */
VESK_EXPORT ResultCode VESKAPI VeskCatalogGetFile(CatalogInfo* pInfo, uint32_t fileType, uint16_t index, uint8_t* pMatchScope,
    uint8_t** pProgID, uint16_t* pDirIndex, uint16_t* pMajorVersion, uint8_t* pMinorVersion, uint32_t* pLocale,
    char* pFileName, uint16_t* pFileNameLen);

/**
 * Single entries cannot be removed from a catalog (remove the directory, or refresh); this function never
 * changes anything.
 *
 * @param[in] pInfo a catalog handle.
 * @param[in] oldFile not examined.
 * @return VeskErrUnimplemented (catalog opened for writing); VeskErrNotModifiable (read-only); VeskErrHandle;
 *     VeskErrNotCatalog.
 */
VESK_EXPORT ResultCode VESKAPI VeskCatalogRmvFile(CatalogInfo* pInfo, const char* oldFile);

/**
 * Tests whether a file with a reference ID and a scope serves a device. Scope 0 matches when the reference ID
 * is all zero; scopes 1 to 6 compare more and more fields of two standard program IDs (device class, sub
 * class, manufacturer, model).
 *
 * @param[in] matchScope the file's scope, 0 to 6.
 * @param[in] fileRefID the file's 8-byte reference ID (required).
 * @param[in] progID the device's 8-byte program ID (required unless matchScope is 0).
 * @return VeskOk (match); VeskErrNotFound (no match); VeskErrParameter (scope above 6, null ID).
 */
VESK_EXPORT ResultCode VESKAPI VeskMatchProgID(uint8_t matchScope, const uint8_t* fileRefID, const uint8_t* progID);

/**
 * Finds the file that serves a device: the first entry, in catalog order, of the wanted kind whose scope and
 * reference ID match the program ID (and, for language files, whose locale is the one asked for). With
 * matchScope 255 the scopes are tried from the most specific (6) down to 0; with fileType 0 the kinds
 * language, type, FPT, format in turn.
 *
 * @param[in] pInfo a catalog handle.
 * @param[in] progID the device's 8-byte program ID (may be null only with matchScope 0).
 * @param[in] matchScope 0 to 7, or 255 for any.
 * @param[in] fileType 0 (any) or 2 to 5.
 * @param[in] locale wanted locale (compared only when fileType is 2), e.g. 0x64657500 for "deu".
 * @param[out] pFile buffer for the full path (required).
 * @param[in,out] pFileLen buffer size in, path length + 1 out (required).
 * @param[out] pMajorVersion data version of the file found, written only when the path fitted; may be null.
 * @param[out] pMinorVersion likewise; may be null.
 * @return VeskOk; VeskErrNotFound; VeskErrStaleCatalog (refresh first); VeskErrParameter; VeskErrTruncated;
 *     VeskErrHandle; VeskErrNotCatalog.
 */
VESK_EXPORT ResultCode VESKAPI VeskSearchCatalog(CatalogInfo* pInfo, const uint8_t* progID, uint8_t matchScope, uint32_t fileType,
    uint32_t locale, char* pFile, uint16_t* pFileLen, uint16_t* pMajorVersion, uint8_t* pMinorVersion);

/**
 * Gives a 32-bit fingerprint of every language, type and FPT file that serves a device (any scope, any
 * locale): their paths, versions, sizes and times. A changed code says that one of them changed.
 *
 * @param[in] pInfo a catalog handle.
 * @param[in] progID the device's 8-byte program ID (required).
 * @param[out] pDepCode the code; may be null.
 * @return VeskOk; VeskErrStaleCatalog; VeskErrSystem (a file's status cannot be read); VeskErrParameter;
 *     VeskErrHandle; VeskErrNotCatalog.
 */
VESK_EXPORT ResultCode VESKAPI VeskCatalogDependencyCode(CatalogInfo* pInfo, const uint8_t* progID, uint32_t* pDepCode);

/* language resource files */
/**
 * Gives the locale and the number of string slots of a language file.
 *
 * @param[in] pInfo a language-file handle.
 * @param[out] pLocale three letters in the upper three bytes, e.g. 0x656E7500 for "enu"; may be null.
 * @param[out] pNumResources the slot count (the highest string index); may be null.
 * @return VeskOk; VeskErrHandle; VeskErrNotLanguageFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetLangFileInfo(FileInfo* pInfo, uint32_t* pLocale, uint32_t* pNumResources);

/**
 * Sets the locale of a language file; a new file needs it before it can be closed.
 *
 * @param[in] pInfo a modifiable language-file handle.
 * @param[in] locale the locale code, stored as given.
 * @return VeskOk; VeskErrHandle; VeskErrNotLanguageFile; VeskErrNotModifiable.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetLangFileInfo(FileInfo* pInfo, uint32_t locale);

/**
 * Reads string `index`. An empty entry reads as "empty" N "~" unless empty entries were enabled
 * (VeskEnableEmptyEntries).
 *
 * @param[in] pInfo a language-file handle.
 * @param[in] index 1 to the slot count.
 * @param[out] pString buffer for the text (required).
 * @param[in,out] pStringLen buffer size in, text length + 1 out (required).
 * @return VeskOk; VeskErrParameter (index 0, null buffer or length); VeskErrNotFound (index above the slot
 *     count); VeskErrEmptyRecord (empty entry with empty entries enabled); VeskErrTruncated (the text less
 *     its tail; size unchanged); VeskErrHandle; VeskErrNotLanguageFile; VeskErrInternal, VeskErrSystem
 *     (damaged file).
 */
VESK_EXPORT ResultCode VESKAPI VeskGetResourceString(FileInfo* pInfo, uint32_t index, char* pString, uint16_t* pStringLen);

/**
 * Stores a text at `index`, replacing what was there, or appends it at slot count + 1. With shareDup, a text
 * already stored anywhere in the file is not stored again: the call answers VeskErrDuplicate with the index
 * that holds it.
 *
 * @param[in] pInfo a modifiable language-file handle.
 * @param[in] shareDup nonzero: share an identical text instead of storing it.
 * @param[in] index 1 to the slot count + 1.
 * @param[in] string the text, at most 65530 characters (required).
 * @param[out] dupIndex the index that now holds the text; may be null.
 * @return VeskOk; VeskErrDuplicate (shared: nothing stored); VeskErrParameter (index, null or too long text);
 *     VeskErrNotModifiable; VeskErrFileFull (1,000,000 strings); VeskErrInternal (an empty entry of a format
 *     1 or 2 file); VeskErrHandle; VeskErrNotLanguageFile; VeskErrWrite, VeskErrSystem.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetASCIIResource(FileInfo* pInfo, uint32_t shareDup, uint32_t index, const char* string,
    uint32_t* dupIndex);

/**
 * Empties entry `index` (format 3 only); at slot count + 1 it reserves an empty entry.
 *
 * @param[in] pInfo a modifiable language-file handle.
 * @param[in] index 1 to the slot count + 1.
 * @return VeskOk; VeskErrEmptyRecord (already empty); VeskErrFormatVersion (format 1 or 2); VeskErrParameter;
 *     VeskErrNotModifiable; VeskErrHandle; VeskErrNotLanguageFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskDeleteResourceString(FileInfo* pInfo, uint32_t index);

/**
 * Says whether entry `index` holds a string.
 *
 * @param[in] pInfo a language-file handle.
 * @param[in] index the entry.
 * @return VeskOk (holds one); VeskErrEmptyRecord (empty); VeskErrNotFound (above the slot count);
 *     VeskErrParameter (0); VeskErrHandle; VeskErrNotLanguageFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskValidateResourceString(FileInfo* pInfo, uint32_t index);

/**
 * Gives the first index at which a new string can be stored: the first empty entry, else the slot count + 1.
 *
 * @param[in] pInfo a language-file handle.
 * @param[out] pIndex the index (0 on a handle failure); may be null.
 * @return VeskOk; VeskErrNotFound (the file is full); VeskErrHandle; VeskErrNotLanguageFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskFindEmptyResourceString(FileInfo* pInfo, uint32_t* pIndex);

/* language table */
/**
 * Gives the number of languages in the language table "veskap32.inf".
 *
 * @param[in] infDirectory directory of the table without a trailing separator; null or empty: beside the
 *     library (its registered path, else its own).
 * @param[out] pNumLanguages may be null.
 * @return VeskOk; VeskErrNotFound (no table); VeskErrParameter (a damaged table); VeskErrTruncated (path too
 *     long); VeskErrSystem.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetNumLanguages(const char* infDirectory, uint16_t* pNumLanguages);

/**
 * Gives the codes of language `key` of the language table and, when asked, the language's own name in the
 * language myLocale, read from the standard language file that the default catalog finds.
 *
 * @param[in] infDirectory directory of the table, or null (see VeskGetNumLanguages).
 * @param[in] myLocale locale of the wanted name.
 * @param[in] key 1 to the number of languages.
 * @param[in] catDirectory catalog directory, or null for the installation's ("Tavrix Path" + "/TYPES"); used
 *     only when pString is given.
 * @param[out] pMSLocaleID the platform's numeric locale identifier; may be null.
 * @param[out] pLocale the locale code; may be null.
 * @param[out] pFileExtension a buffer of 4 bytes: the three-letter extension and a zero; may be null.
 * @param[out] pString the name; null skips the lookup.
 * @param[in,out] pStringLen buffer size in, name length + 1 out.
 * @return VeskOk; VeskErrParameter (key 0 or above the count, damaged table); VeskErrNotFound (no table, no
 *     standard file of myLocale: the codes are written); VeskErrTruncated; catalog and file errors;
 *     VeskErrSystem.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetLanguageInfo(const char* infDirectory, uint32_t myLocale, uint16_t key, const char* catDirectory,
    uint32_t* pMSLocaleID, uint32_t* pLocale, char* pFileExtension, char* pString, uint16_t* pStringLen);

/**
 * Finds the key of the first language with this locale code.
 *
 * @param[in] infDirectory directory of the table, or null (see VeskGetNumLanguages).
 * @param[in] locale the locale code.
 * @param[out] pKey may be null.
 * @return VeskOk; VeskErrNotFound; the table's errors (see VeskGetNumLanguages).
 */
VESK_EXPORT ResultCode VESKAPI VeskGetLanguageKeyFromLocale(const char* infDirectory, uint32_t locale, uint16_t* pKey);

/**
 * Finds the key of the first language with this platform locale identifier.
 *
 * @param[in] infDirectory directory of the table, or null (see VeskGetNumLanguages).
 * @param[in] MSLocaleID the identifier.
 * @param[out] pKey may be null.
 * @return VeskOk; VeskErrNotFound; the table's errors.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetLanguageKeyFromMSLocaleID(const char* infDirectory, uint32_t MSLocaleID, uint16_t* pKey);

/**
 * Finds the key of the first language whose file extension is these three characters, compared without regard
 * to case.
 *
 * @param[in] infDirectory directory of the table, or null (see VeskGetNumLanguages).
 * @param[in] fileExtension three characters, without a dot.
 * @param[out] pKey may be null.
 * @return VeskOk; VeskErrNotFound; VeskErrParameter (null extension); the table's errors.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetLanguageKeyFromExtension(const char* infDirectory, const char* fileExtension, uint16_t* pKey);

/* string service */
/**
 * Starts a string service: it answers requests for a device's strings in the caller's languages, with English
 * as the last fallback, keeping up to 10 language files open and 50 strings cached. Stop it with
 * VeskStopStringService.
 *
 * @param[in] locale the first preferred locale.
 * @param[in] catDirectory catalog directory, or null for the installation's ("Tavrix Path" + "/TYPES").
 * @param[out] ppService receives the handle, or null on failure.
 * @return VeskOk; VeskErrParameter (null ppService); catalog errors; VeskErrTruncated, VeskErrSystem.
 */
VESK_EXPORT ResultCode VESKAPI VeskStartStringService(uint32_t locale, const char* catDirectory, StringService** ppService);

/**
 * Appends a locale to the service's preference list.
 *
 * @param[in] pService a running service.
 * @param[in] locale the locale code.
 * @return VeskOk; VeskErrDuplicate (already listed); VeskErrParameter (null); VeskErrStringService;
 *     VeskErrSystem.
 */
VESK_EXPORT ResultCode VESKAPI VeskAddStringServiceLocale(StringService* pService, uint32_t locale);

/**
 * Stops a service and releases its catalog, files and cached strings. The caller's variable is set to null.
 *
 * @param[in,out] ppService the caller's handle variable (required).
 * @return VeskOk; VeskErrParameter (null ppService); VeskErrStringService (not running, e.g. stopped twice);
 *     the first close error.
 */
VESK_EXPORT ResultCode VESKAPI VeskStopStringService(StringService** ppService);

/**
 * Delivers string (scope, index) of a device: looked up in each preferred locale's language file, then in
 * English; failing that, standard string 1059 ("unavailable" in the user's language, answered with
 * VeskErrNotFound), and at last the built-in "Message string is unavailable", "unavailable" or "?" by buffer
 * size. Empty entries and texts containing "~" count as missing.
 *
 * @param[in] pService a running service.
 * @param[in] progID the device's 8-byte program ID.
 * @param[in] scope 0 to 6.
 * @param[in] index 1 and above.
 * @param[out] pString buffer for the text (required).
 * @param[in,out] pStringLen buffer size in (at least 2), text length + 1 out.
 * @return VeskOk; VeskErrNotFound (a fallback message was delivered); VeskErrTruncated; VeskErrParameter;
 *     VeskErrStringService; VeskErrStaleCatalog and other catalog or file errors.
 */
VESK_EXPORT ResultCode VESKAPI VeskStringServiceRequest(StringService* pService, const uint8_t* progID, uint8_t scope, uint32_t index,
    char* pString, uint16_t* pStringLen);

/* type file information */
/**
 * Gives the fourteen dependency values and the number of NVT, CPT and enumeration set slots (empty slots
 * included) of a type file.
 *
 * @param[in] pInfo a type-file handle.
 * @param[out] pResDep0 resource dependency of scope 0; this and every other output may be null.
 * @param[out] pResDep1 scope 1.
 * @param[out] pResDep2 scope 2.
 * @param[out] pResDep3 scope 3.
 * @param[out] pResDep4 scope 4.
 * @param[out] pResDep5 scope 5.
 * @param[out] pResDep6 scope 6.
 * @param[out] pTypDep0 type dependency of scope 0.
 * @param[out] pTypDep1 scope 1.
 * @param[out] pTypDep2 scope 2.
 * @param[out] pTypDep3 scope 3.
 * @param[out] pTypDep4 scope 4.
 * @param[out] pTypDep5 scope 5.
 * @param[out] pTypDep6 scope 6.
 * @param[out] pNumNVTs NVT slots.
 * @param[out] pNumCPTs CPT slots.
 * @param[out] pNumEnumSets enumeration set slots.
 * @return VeskOk; VeskErrHandle; VeskErrNotTypeFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetTypeFileInfo(FileInfo* pInfo,
    uint16_t* pResDep0, uint16_t* pResDep1, uint16_t* pResDep2, uint16_t* pResDep3, uint16_t* pResDep4,
    uint16_t* pResDep5, uint16_t* pResDep6,
    uint16_t* pTypDep0, uint16_t* pTypDep1, uint16_t* pTypDep2, uint16_t* pTypDep3, uint16_t* pTypDep4,
    uint16_t* pTypDep5, uint16_t* pTypDep6,
    uint16_t* pNumNVTs, uint16_t* pNumCPTs, uint16_t* pNumEnumSets);

/**
 * Sets the fourteen dependency values of a type file (stored unchecked); a new file needs this call before it
 * can be closed.
 *
 * @param[in] pInfo a modifiable type-file handle.
 * @param[in] resDep0 resource dependency of scope 0.
 * @param[in] resDep1 scope 1.
 * @param[in] resDep2 scope 2.
 * @param[in] resDep3 scope 3.
 * @param[in] resDep4 scope 4.
 * @param[in] resDep5 scope 5.
 * @param[in] resDep6 scope 6.
 * @param[in] typDep0 type dependency of scope 0.
 * @param[in] typDep1 scope 1.
 * @param[in] typDep2 scope 2.
 * @param[in] typDep3 scope 3.
 * @param[in] typDep4 scope 4.
 * @param[in] typDep5 scope 5.
 * @param[in] typDep6 scope 6.
 * @return VeskOk; VeskErrHandle; VeskErrNotTypeFile; VeskErrNotModifiable.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetTypeFileInfo(FileInfo* pInfo,
    uint16_t resDep0, uint16_t resDep1, uint16_t resDep2, uint16_t resDep3, uint16_t resDep4, uint16_t resDep5,
    uint16_t resDep6,
    uint16_t typDep0, uint16_t typDep1, uint16_t typDep2, uint16_t typDep3, uint16_t typDep4, uint16_t typDep5,
    uint16_t typDep6);

/* enumeration sets */
/**
 * Selects enumeration set `index` for the member functions. A changed earlier selection is written back
 * first. An empty slot selects a placeholder ("empty" N "~", no members) unless empty entries are enabled.
 *
 * @param[in] pInfo a type-file handle.
 * @param[in] index 1 to the set count.
 * @param[out] pTag the set's tag; null skips it.
 * @param[in,out] pTagLen buffer size in, tag length + 1 out.
 * @param[out] pFile the set's file name; null skips it.
 * @param[in,out] pFileLen buffer size in, length + 1 out.
 * @return VeskOk; VeskErrNotFound (above the set count: no set selected); VeskErrEmptyRecord;
 *     VeskErrParameter (index 0); VeskErrTruncated; the write-back's error; VeskErrHandle;
 *     VeskErrNotTypeFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskSelectEnumSet(FileInfo* pInfo, uint16_t index, char* pTag, uint16_t* pTagLen, char* pFile,
    uint16_t* pFileLen);

/**
 * Selects the set with this tag (case-sensitive).
 *
 * @param[in] pInfo a type-file handle.
 * @param[in] tag the tag.
 * @param[out] pIndex the set's index; may be null.
 * @return VeskOk; VeskErrNotFound (no set selected); VeskErrParameter (null tag); the write-back's error;
 *     VeskErrHandle; VeskErrNotTypeFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskSelectEnumSetByTag(FileInfo* pInfo, const char* tag, uint16_t* pIndex);

/**
 * Selects the set with this file name (letters compared without regard to case).
 *
 * @param[in] pInfo a type-file handle.
 * @param[in] file the file name.
 * @param[out] pIndex the set's index; may be null.
 * @return As VeskSelectEnumSetByTag.
 */
VESK_EXPORT ResultCode VESKAPI VeskSelectEnumSetByFile(FileInfo* pInfo, const char* file, uint16_t* pIndex);

/**
 * Creates a set in the first empty slot (or at set count + 1) and selects it; its record is written when the
 * selection is dropped (another selection, or VeskCloseFile).
 *
 * @param[in] pInfo a modifiable type-file handle.
 * @param[in] tag 1 to 255 characters, unique (case-sensitive).
 * @param[in] file 1 to 255 characters, unique (without regard to case).
 * @param[out] pIndex the new set's index; may be null.
 * @return VeskOk; VeskErrDuplicate (nothing changes); VeskErrParameter; VeskErrFileFull (65000 sets);
 *     VeskErrNotModifiable; VeskErrHandle; VeskErrNotTypeFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskSelectNewEnumSet(FileInfo* pInfo, const char* tag, const char* file, uint16_t* pIndex);

/**
 * Renames the selected set's tag.
 *
 * @param[in] pInfo a modifiable type-file handle with a selected set.
 * @param[in] tag 1 to 255 characters.
 * @return VeskOk; VeskErrDuplicate (the old tag stays); VeskErrSequence (nothing selected);
 *     VeskErrEmptyRecord (a placeholder is selected); VeskErrParameter; VeskErrNotModifiable; VeskErrHandle;
 *     VeskErrNotTypeFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskChangeSelectedEnumSetTag(FileInfo* pInfo, const char* tag);

/**
 * Renames the selected set's file name.
 *
 * @param[in] pInfo a modifiable type-file handle with a selected set.
 * @param[in] file 1 to 255 characters.
 * @return As VeskChangeSelectedEnumSetTag.
 */
VESK_EXPORT ResultCode VESKAPI VeskChangeSelectedEnumSetFile(FileInfo* pInfo, const char* file);

/**
 * Gives the number of members of the selected set.
 *
 * @param[in] pInfo a type-file handle with a selected set.
 * @param[out] pNumMembers may be null.
 * @return VeskOk; VeskErrSequence (nothing selected); VeskErrHandle; VeskErrNotTypeFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetEnumMemberCount(FileInfo* pInfo, uint16_t* pNumMembers);

/**
 * Reads the first member of the selected set with this value.
 *
 * @param[in] pInfo a type-file handle with a selected set.
 * @param[in] value 0 to 255.
 * @param[out] pString the member's text; null skips it.
 * @param[in,out] pStringLen buffer size in, text length + 1 out.
 * @param[out] pResScope scope of the translated text; may be null.
 * @param[out] pResIndex index of the translated text; may be null.
 * @return VeskOk; VeskErrNotFound; VeskErrTruncated; VeskErrSequence; VeskErrHandle; VeskErrNotTypeFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetEnumMember(FileInfo* pInfo, uint8_t value, char* pString, uint16_t* pStringLen,
    uint8_t* pResScope, uint32_t* pResIndex);

/**
 * Gives the value of the first member of the selected set whose text is exactly this one.
 *
 * @param[in] pInfo a type-file handle with a selected set.
 * @param[in] string the text (case-sensitive).
 * @param[out] pValue may be null.
 * @return VeskOk; VeskErrNotFound; VeskErrParameter (null string); VeskErrSequence; VeskErrHandle;
 *     VeskErrNotTypeFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetEnumValue(FileInfo* pInfo, const char* string, uint8_t* pValue);

/**
 * Reads member `index` of the selected set (members keep the order they were added in).
 *
 * @param[in] pInfo a type-file handle with a selected set.
 * @param[in] index 1 to the member count.
 * @param[out] pValue may be null.
 * @param[out] pString the text; null skips it.
 * @param[in,out] pStringLen buffer size in, text length + 1 out.
 * @param[out] pResScope may be null.
 * @param[out] pResIndex may be null.
 * @return VeskOk; VeskErrNotFound (above the member count); VeskErrParameter (0); VeskErrTruncated;
 *     VeskErrSequence; VeskErrHandle; VeskErrNotTypeFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetEnumMemberByIndex(FileInfo* pInfo, uint16_t index, uint8_t* pValue, char* pString,
    uint16_t* pStringLen, uint8_t* pResScope, uint32_t* pResIndex);

/**
 * Sets a member of the selected set: the member with this value gets the text; else the member with this text
 * gets the value; else a member is appended.
 *
 * @param[in] pInfo a modifiable type-file handle with a selected set.
 * @param[in] value 0 to 255.
 * @param[in] string the text, at most 255 characters.
 * @param[in] resScope scope of the translated text.
 * @param[in] resIndex index of the translated text.
 * @return VeskOk; VeskErrDuplicate (another member has the text: nothing changes); VeskErrFileFull (255
 *     members, or a record beyond 65535 bytes); VeskErrParameter; VeskErrSequence; VeskErrEmptyRecord
 *     (placeholder selected); VeskErrNotModifiable; VeskErrHandle; VeskErrNotTypeFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetEnumMember(FileInfo* pInfo, uint8_t value, const char* string, uint8_t resScope,
    uint32_t resIndex);

/**
 * Removes member `index` of the selected set; the following members move down by one.
 *
 * @param[in] pInfo a modifiable type-file handle with a selected set.
 * @param[in] index 1 to the member count.
 * @return VeskOk; VeskErrParameter; VeskErrSequence; VeskErrEmptyRecord (placeholder selected);
 *     VeskErrNotModifiable; VeskErrHandle; VeskErrNotTypeFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskDeleteEnumMemberByIndex(FileInfo* pInfo, uint16_t index);

/**
 * Empties set slot `index` (formats 4 and 5). Deleting the selected set drops the selection unwritten.
 *
 * @param[in] pInfo a modifiable type-file handle.
 * @param[in] index 1 to the set count.
 * @return VeskOk; VeskErrEmptyRecord (already empty); VeskErrFormatVersion; VeskErrParameter;
 *     VeskErrNotModifiable; VeskErrHandle; VeskErrNotTypeFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskDeleteEnumSet(FileInfo* pInfo, uint16_t index);

/**
 * Says whether set slot `index` holds a set.
 *
 * @param[in] pInfo a type-file handle.
 * @param[in] index the slot.
 * @return VeskOk; VeskErrEmptyRecord; VeskErrNotFound (above the count); VeskErrParameter (0); VeskErrHandle;
 *     VeskErrNotTypeFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskValidateEnumSet(FileInfo* pInfo, uint16_t index);

/* network-variable types */
/**
 * Reads network-variable type `index` as a type tree, which the caller frees with VeskFreeTypeTree. An empty
 * slot reads as a placeholder type ("UNVTempty" N "~") unless empty entries are enabled.
 *
 * @param[in] pInfo a type-file handle.
 * @param[in] index 1 to the NVT count.
 * @param[out] ppTypeTree receives the tree (required).
 * @return VeskOk; VeskErrEmptyRecord; VeskErrNotFound (above the count); VeskErrParameter (index 0, null
 *     ppTypeTree); VeskErrInternal (a damaged record: no tree); VeskErrHandle; VeskErrNotTypeFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetNVT(FileInfo* pInfo, uint16_t index, TypeTree** ppTypeTree);

/**
 * Reads the NVT with this name. The first letter must be "S" in a standard file and "U" in a user file; the
 * next three are not compared; the rest is the stored name (case-sensitive).
 *
 * @param[in] pInfo a type-file handle.
 * @param[in] name more than 4 characters, e.g. "UNVTflow".
 * @param[out] pIndex the NVT's index; may be null.
 * @param[out] ppTypeTree receives the tree, freed by the caller (required).
 * @return VeskOk; VeskErrNotFound; VeskErrParameter (name of 4 characters or fewer, null argument);
 *     VeskErrInternal; VeskErrHandle; VeskErrNotTypeFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetNVTByName(FileInfo* pInfo, const char* name, uint16_t* pIndex, TypeTree** ppTypeTree);

/**
 * Stores a complete type tree as NVT `index`, replacing the slot's type or appending at NVT count + 1. The
 * tree stays the caller's.
 *
 * @param[in] pInfo a modifiable type-file handle.
 * @param[in] index 1 to the NVT count + 1.
 * @param[in] pTypeTree a finished tree; its root name (with its 4-letter prefix) names the type.
 * @return VeskOk; VeskErrDuplicate (another NVT has the name: nothing changes); VeskErrFormatVersion
 *     (unsigned quad or double float below format 5); VeskErrParameter; VeskErrFileFull (65000 NVTs, 250 in a
 *     standard file); VeskErrTreeHandle; VeskErrSequence (unfinished tree); VeskErrNotModifiable;
 *     VeskErrHandle; VeskErrNotTypeFile; VeskErrWrite, VeskErrSystem.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetNVT(FileInfo* pInfo, uint16_t index, TypeTree* pTypeTree);

/**
 * Empties NVT slot `index` (formats 4 and 5); at NVT count + 1 it reserves an empty slot.
 *
 * @param[in] pInfo a modifiable type-file handle.
 * @param[in] index 1 to the NVT count + 1.
 * @return VeskOk; VeskErrEmptyRecord; VeskErrFormatVersion; VeskErrParameter; VeskErrFileFull;
 *     VeskErrNotModifiable; VeskErrHandle; VeskErrNotTypeFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskDeleteNVT(FileInfo* pInfo, uint16_t index);

/**
 * Says whether NVT slot `index` holds a type.
 *
 * @param[in] pInfo a type-file handle.
 * @param[in] index the slot.
 * @return VeskOk; VeskErrEmptyRecord; VeskErrNotFound (above the count); VeskErrParameter (0); VeskErrHandle;
 *     VeskErrNotTypeFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskValidateNVT(FileInfo* pInfo, uint16_t index);

/**
 * Gives the first empty NVT slot, else the NVT count + 1.
 *
 * @param[in] pInfo a type-file handle.
 * @param[out] pIndex the slot (0 on a handle failure); may be null.
 * @return VeskOk; VeskErrNotFound (65535 slots); VeskErrHandle; VeskErrNotTypeFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskFindEmptyNVT(FileInfo* pInfo, uint16_t* pIndex);

/**
 * Gives the obsolete flag of an NVT (always 0 below format 3; 1 for an empty slot unless empty entries are
 * enabled).
 *
 * @param[in] pInfo a type-file handle.
 * @param[in] index 1 to the NVT count.
 * @param[out] pObsolete 1 or 0 (required).
 * @return VeskOk; VeskErrEmptyRecord; VeskErrParameter; VeskErrHandle; VeskErrNotTypeFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetNVTObsolete(FileInfo* pInfo, uint16_t index, uint8_t* pObsolete);

/**
 * Marks an NVT obsolete (formats 3 to 5); storing the type again clears the mark.
 *
 * @param[in] pInfo a modifiable type-file handle.
 * @param[in] index 1 to the NVT count.
 * @return VeskOk; VeskErrEmptyRecord (empty slot, empty entries enabled); VeskErrFormatVersion;
 *     VeskErrParameter; VeskErrNotModifiable; VeskErrHandle; VeskErrNotTypeFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetNVTObsolete(FileInfo* pInfo, uint16_t index);

/* configuration-property types */
/**
 * Reads configuration-property type `index`: its tree and, when asked, its inheritable flag and value images.
 * Each image is a new array of the type's size, released by the caller with VeskFreeByteArray. An empty slot
 * reads as a placeholder ("UCPTempty" N "~", an initial value of one zero byte) unless empty entries are
 * enabled.
 *
 * @param[in] pInfo a type-file handle.
 * @param[in] index 1 to the CPT count.
 * @param[out] ppTypeTree receives the tree, freed by the caller (required).
 * @param[out] pInheritable 1 or 0; may be null.
 * @param[out] ppMin the minimum image, or null when the type has none; may be null.
 * @param[out] ppMax the maximum image, or null; may be null.
 * @param[out] ppInit the initial value image; may be null.
 * @param[out] pValLen the images' length; required when an image is asked for.
 * @return VeskOk; VeskErrEmptyRecord; VeskErrNotFound; VeskErrParameter; VeskErrInternal (damaged record:
 *     nothing is delivered); VeskErrHandle; VeskErrNotTypeFile; VeskErrSystem.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetCPT(FileInfo* pInfo, uint16_t index, TypeTree** ppTypeTree, uint32_t* pInheritable,
    uint8_t** ppMin, uint8_t** ppMax, uint8_t** ppInit, uint16_t* pValLen);

/**
 * Reads the CPT with this name (name rules as VeskGetNVTByName) with its values.
 *
 * @param[in] pInfo a type-file handle.
 * @param[in] name more than 4 characters, e.g. "UCPTlimit".
 * @param[out] pIndex the CPT's index; may be null.
 * @param[out] ppTypeTree receives the tree (required).
 * @param[out] pInheritable may be null.
 * @param[out] ppMin may be null.
 * @param[out] ppMax may be null.
 * @param[out] ppInit may be null.
 * @param[out] pValLen required when an image is asked for.
 * @return As VeskGetCPT; VeskErrNotFound when no CPT has the name.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetCPTByName(FileInfo* pInfo, const char* name, uint16_t* pIndex, TypeTree** ppTypeTree,
    uint32_t* pInheritable, uint8_t** ppMin, uint8_t** ppMax, uint8_t** ppInit, uint16_t* pValLen);

/**
 * Stores a tree and its values as CPT `index` (replacing, or appending at CPT count + 1). The tree and the
 * images stay the caller's.
 *
 * @param[in] pInfo a modifiable type-file handle.
 * @param[in] index 1 to the CPT count + 1.
 * @param[in] pTypeTree a finished tree.
 * @param[in] inheritable nonzero: the property is inheritable.
 * @param[in] pMin minimum image of valLen bytes, or null.
 * @param[in] pMax maximum image, or null.
 * @param[in] pInit initial value image (required).
 * @param[in] valLen the images' length: the type's size.
 * @return As VeskSetNVT; VeskErrParameter also for a null pInit or a valLen other than the type's size.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetCPT(FileInfo* pInfo, uint16_t index, TypeTree* pTypeTree, uint32_t inheritable,
    const uint8_t* pMin, const uint8_t* pMax, const uint8_t* pInit, uint16_t valLen);

/**
 * Empties CPT slot `index` (formats 4 and 5); at CPT count + 1 it reserves an empty slot.
 *
 * @param[in] pInfo a modifiable type-file handle.
 * @param[in] index 1 to the CPT count + 1.
 * @return As VeskDeleteNVT.
 */
VESK_EXPORT ResultCode VESKAPI VeskDeleteCPT(FileInfo* pInfo, uint16_t index);

/**
 * Says whether CPT slot `index` holds a type.
 *
 * @param[in] pInfo a type-file handle.
 * @param[in] index the slot.
 * @return As VeskValidateNVT.
 */
VESK_EXPORT ResultCode VESKAPI VeskValidateCPT(FileInfo* pInfo, uint16_t index);

/**
 * Gives the first empty CPT slot, else the CPT count + 1.
 *
 * @param[in] pInfo a type-file handle.
 * @param[out] pIndex the slot (0 on a handle failure); may be null.
 * @return As VeskFindEmptyNVT.
 */
VESK_EXPORT ResultCode VESKAPI VeskFindEmptyCPT(FileInfo* pInfo, uint16_t* pIndex);

/**
 * Gives the obsolete flag of a CPT.
 *
 * @param[in] pInfo a type-file handle.
 * @param[in] index 1 to the CPT count.
 * @param[out] pObsolete 1 or 0 (required).
 * @return As VeskGetNVTObsolete.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetCPTObsolete(FileInfo* pInfo, uint16_t index, uint8_t* pObsolete);

/**
 * Marks a CPT obsolete (formats 3 to 5).
 *
 * @param[in] pInfo a modifiable type-file handle.
 * @param[in] index 1 to the CPT count.
 * @return As VeskSetNVTObsolete.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetCPTObsolete(FileInfo* pInfo, uint16_t index);

/**
 * Releases a byte array the library handed out (program and reference IDs, value images).
 *
 * @param[in] pByteArray the array, or null.
 * @return VeskOk always.
 */
VESK_EXPORT ResultCode VESKAPI VeskFreeByteArray(uint8_t* pByteArray);

/* type tree construction */
/**
 * Adds the next node to a tree under construction, in pre-order: the root first, then for an array its
 * element, for a struct or union each field. Every node then needs its details call. Node kinds: 1 signed
 * char, 2 unsigned char, 3 signed short int, 4 unsigned short int (8 bits), 5 signed long int, 6 unsigned
 * long int (16 bits), 7 enum, 8 array, 9 struct, 10 union, 11 bitfield, 12 float, 13 signed quad int (32
 * bits), 14 reference, 15 unsigned quad int, 16 double float. Free the tree with VeskFreeTypeTree.
 *
 * @param[in] newNodeType 1 to 16.
 * @param[in] name the field name (null reads as empty; an array element is usually unnamed).
 * @param[in] resNmScope scope of the display-name string.
 * @param[in] resNmIndex its index (0: none).
 * @param[in] resCmtScope scope of the comment string.
 * @param[in] resCmtIndex its index.
 * @param[in] resUntScope scope of the units string.
 * @param[in] resUntIndex its index.
 * @param[in,out] ppTypeTree the caller's tree variable: null for the first node (a new tree is stored there),
 *     the tree afterwards.
 * @return VeskErrIncomplete (the normal answer: the node awaits its details); VeskErrSequence (the tree does
 *     not await a node: nothing changes); VeskErrParameter (null ppTypeTree, kind outside 1 to 16, an array
 *     as the root, a bitfield outside a struct; a new tree stays in the variable); VeskErrTreeHandle;
 *     VeskErrSystem.
 */
VESK_EXPORT ResultCode VESKAPI VeskNewTypeTreeNode(uint32_t newNodeType, const char* name, uint32_t resNmScope, uint32_t resNmIndex,
    uint32_t resCmtScope, uint32_t resCmtIndex, uint32_t resUntScope, uint32_t resUntIndex, TypeTree** ppTypeTree);

/**
 * Gives the details of the scalar node just made (kinds 1 to 6, 13, 15): limits and the scaling factors a, b,
 * c (value = a x 10^b x (raw + c)).
 *
 * @param[in] pTypeTree the tree.
 * @param[in] minValid lowest valid raw value.
 * @param[in] maxValid highest valid raw value.
 * @param[in] scaleA scaling factor a (16 bits are kept).
 * @param[in] scaleB scaling exponent b.
 * @param[in] scaleC scaling offset c.
 * @return VeskErrIncomplete (more nodes expected); VeskOk (the tree is complete); VeskErrSequence (no scalar
 *     node awaits details); VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetScalarDetails(TypeTree* pTypeTree, int32_t minValid, int32_t maxValid, int32_t scaleA,
    int32_t scaleB, int32_t scaleC);

/**
 * Gives the invalid value of the scalar node just made (kinds 1 to 6, 13, 15); optional, and only before its
 * VeskSetScalarDetails.
 *
 * @param[in] pTypeTree the tree.
 * @param[in] invalidValue the raw value that means "invalid".
 * @return VeskErrIncomplete; VeskErrSequence; VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetScalarInvalidValue(TypeTree* pTypeTree, int32_t invalidValue);

/**
 * Gives the limits of the float node just made (kind 12).
 *
 * @param[in] pTypeTree the tree.
 * @param[in] minValid lowest valid value.
 * @param[in] maxValid highest valid value.
 * @return VeskErrIncomplete; VeskOk (complete); VeskErrSequence; VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetFloatDetails(TypeTree* pTypeTree, float minValid, float maxValid);

/**
 * Gives the limits of the double float node just made (kind 16).
 *
 * @param[in] pTypeTree the tree.
 * @param[in] minValid lowest valid value.
 * @param[in] maxValid highest valid value.
 * @return VeskErrIncomplete; VeskOk (complete); VeskErrSequence; VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetDoubleFloatDetails(TypeTree* pTypeTree, double minValid, double maxValid);

/**
 * Gives the details of the bitfield node just made (kind 11, a field of a struct). Bit offsets count from the
 * most significant bit; consecutive bitfields share a byte while each starts at or after the end of the one
 * before.
 *
 * @param[in] pTypeTree the tree.
 * @param[in] bitfSize width in bits.
 * @param[in] bitfOffset first bit, 0 being the top bit; bitfSize + bitfOffset at most 8.
 * @param[in] bitfSigned nonzero for a signed field.
 * @param[in] minValid lowest valid value.
 * @param[in] maxValid highest valid value.
 * @param[in] scaleA scaling factor a.
 * @param[in] scaleB scaling exponent b.
 * @param[in] scaleC scaling offset c.
 * @return VeskErrIncomplete; VeskOk (complete); VeskErrParameter (size + offset above 8: nothing changes);
 *     VeskErrSequence; VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetBitfieldDetails(TypeTree* pTypeTree, uint32_t bitfSize, uint32_t bitfOffset, uint32_t bitfSigned,
    int32_t minValid, int32_t maxValid, int32_t scaleA, int32_t scaleB, int32_t scaleC);

/**
 * Gives the details of the enum node just made (kind 7): the enumeration set it takes its names from, and its
 * limits.
 *
 * @param[in] pTypeTree the tree.
 * @param[in] enumScope scope of the type file holding the set.
 * @param[in] enumIndex the set's index there.
 * @param[in] minValid lowest valid value.
 * @param[in] maxValid highest valid value.
 * @return VeskErrIncomplete; VeskOk (complete); VeskErrSequence; VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetEnumDetails(TypeTree* pTypeTree, uint32_t enumScope, uint32_t enumIndex, int32_t minValid,
    int32_t maxValid);

/**
 * Gives the element count of the array node just made (kind 8); its element node follows.
 *
 * @param[in] pTypeTree the tree.
 * @param[in] numElements the element count (16 bits).
 * @return VeskErrIncomplete; VeskErrSequence; VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetArrayDetails(TypeTree* pTypeTree, uint32_t numElements);

/**
 * Gives the field count of the struct or union node just made (kinds 9, 10); its fields follow.
 *
 * @param[in] pTypeTree the tree.
 * @param[in] numFields the field count.
 * @return VeskErrIncomplete; VeskErrSequence; VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetStructUnionDetails(TypeTree* pTypeTree, uint32_t numFields);

/**
 * Gives the details of the reference node just made (kind 14): the NVT it stands for and its size
 * (VeskResolveAllTypeTreeRefs replaces it by that type).
 *
 * @param[in] pTypeTree the tree.
 * @param[in] typeScope scope of the type file holding the NVT.
 * @param[in] typeIndex the NVT's index there.
 * @param[in] typeSize the referenced type's size in bytes, at most 255.
 * @return VeskErrIncomplete; VeskOk (complete); VeskErrParameter (size above 255); VeskErrSequence;
 *     VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetReferenceDetails(TypeTree* pTypeTree, uint32_t typeScope, uint32_t typeIndex, uint32_t typeSize);

/**
 * Frees a tree in any state, complete or not; the handle is invalid afterwards.
 *
 * @param[in] pTypeTree the tree.
 * @return VeskOk; VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskFreeTypeTree(TypeTree* pTypeTree);

/* type tree scanning */
/**
 * Starts (or restarts) a walk over a complete tree; read the nodes with VeskReadTypeTreeNode.
 *
 * @param[in] pTypeTree the tree.
 * @param[out] pTypeSize the type's size in bytes; may be null.
 * @param[out] pHasRefs 1 when the tree still holds reference nodes; may be null.
 * @return VeskOk; VeskErrSequence (tree under construction); VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskScanTypeTree(TypeTree* pTypeTree, uint16_t* pTypeSize, uint32_t* pHasRefs);

/**
 * Moves the walk to the next node in pre-order and reports it. After an array node, call VeskGetArrayDetails
 * to choose one visit per element or one visit in all; elements are shown as name[n] at their own offsets.
 *
 * @param[in] pTypeTree the tree, with a walk started.
 * @param[out] pNodeType the kind, 1 to 16; this and every other output may be null.
 * @param[out] pTypeOffset the node's byte offset within the whole value.
 * @param[out] pTypeSize the node's size in bytes.
 * @param[out] pName the displayed name; null skips it.
 * @param[in,out] pNameLen buffer size in, name length + 1 out.
 * @param[out] pResNmScope display-name string scope.
 * @param[out] pResNmIndex display-name string index.
 * @param[out] pResCmtScope comment string scope.
 * @param[out] pResCmtIndex comment string index.
 * @param[out] pResUntScope units string scope.
 * @param[out] pResUntIndex units string index.
 * @return VeskErrIncomplete (the normal answer: a node was read); VeskErrNoMoreNodes (the walk is over);
 *     VeskErrTruncated (the node was read, its name cut); VeskErrSequence (no walk under way);
 *     VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskReadTypeTreeNode(TypeTree* pTypeTree, uint32_t* pNodeType, uint16_t* pTypeOffset, uint16_t* pTypeSize,
    char* pName, uint16_t* pNameLen, uint8_t* pResNmScope, uint32_t* pResNmIndex, uint8_t* pResCmtScope,
    uint32_t* pResCmtIndex, uint8_t* pResUntScope, uint32_t* pResUntIndex);

/**
 * Positions the walk on a field given by a path such as "a.b[3].c"; the next VeskReadTypeTreeNode reads it,
 * and the walk continues from there.
 *
 * @param[in] pTypeTree the tree.
 * @param[in] relative 0: from the root; nonzero: below the struct or union just read.
 * @param[in] fieldName the path (names are case-sensitive; "[]" selects element 0); null or empty: the
 *     starting node.
 * @return VeskOk; VeskErrNotFound; VeskErrParameter (bad index or bracket); VeskErrSequence;
 *     VeskErrTreeHandle. After a failure the walk is ended.
 */
VESK_EXPORT ResultCode VESKAPI VeskFindTypeTreeNode(TypeTree* pTypeTree, uint32_t relative, const char* fieldName);

/**
 * Reports the limits and scaling factors of the scalar node just read (kinds 1 to 6, 13, 15).
 *
 * @param[in] pTypeTree the tree.
 * @param[out] pMinValid may be null.
 * @param[out] pMaxValid may be null.
 * @param[out] pScaleA may be null.
 * @param[out] pScaleB may be null.
 * @param[out] pScaleC may be null.
 * @return VeskErrIncomplete (the normal answer); VeskErrSequence (the node just read is of another kind);
 *     VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetScalarDetails(TypeTree* pTypeTree, int32_t* pMinValid, int32_t* pMaxValid, uint16_t* pScaleA,
    uint16_t* pScaleB, uint16_t* pScaleC);

/**
 * Reports whether the scalar node just read has an invalid value, and which.
 *
 * @param[in] pTypeTree the tree.
 * @param[out] pInvalidValuePresent 1 or 0; may be null.
 * @param[out] pInvalidValue written only when present and pInvalidValuePresent is given.
 * @return VeskErrIncomplete; VeskErrSequence; VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetScalarInvalidValue(TypeTree* pTypeTree, uint8_t* pInvalidValuePresent, int32_t* pInvalidValue);

/**
 * Reports the limits of the float node just read.
 *
 * @param[in] pTypeTree the tree.
 * @param[out] pMinValid may be null.
 * @param[out] pMaxValid may be null.
 * @return VeskErrIncomplete; VeskErrSequence; VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetFloatDetails(TypeTree* pTypeTree, float* pMinValid, float* pMaxValid);

/**
 * Reports the limits of the double float node just read.
 *
 * @param[in] pTypeTree the tree.
 * @param[out] pMinValid may be null.
 * @param[out] pMaxValid may be null.
 * @return VeskErrIncomplete; VeskErrSequence; VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetDoubleFloatDetails(TypeTree* pTypeTree, double* pMinValid, double* pMaxValid);

/**
 * Reports the details of the bitfield node just read.
 *
 * @param[in] pTypeTree the tree.
 * @param[out] pBitfSize width in bits; may be null.
 * @param[out] pBitfOffset first bit (0 is the top bit); may be null.
 * @param[out] pBitfSigned 1 or 0; may be null.
 * @param[out] pMinValid may be null.
 * @param[out] pMaxValid may be null.
 * @param[out] pScaleA may be null.
 * @param[out] pScaleB may be null.
 * @param[out] pScaleC may be null.
 * @return VeskErrIncomplete; VeskErrSequence; VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetBitfieldDetails(TypeTree* pTypeTree, uint8_t* pBitfSize, uint8_t* pBitfOffset, uint32_t* pBitfSigned,
    int32_t* pMinValid, int32_t* pMaxValid, uint16_t* pScaleA, uint16_t* pScaleB, uint16_t* pScaleC);

/**
 * Reports the enumeration set reference and limits of the enum node just read.
 *
 * @param[in] pTypeTree the tree.
 * @param[out] pEnumScope may be null.
 * @param[out] pEnumIndex may be null.
 * @param[out] pMinValid may be null.
 * @param[out] pMaxValid may be null.
 * @return VeskErrIncomplete; VeskErrSequence; VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetEnumDetails(TypeTree* pTypeTree, uint8_t* pEnumScope, uint16_t* pEnumIndex, int32_t* pMinValid,
    int32_t* pMaxValid);

/**
 * Reports the element count of the array node just read and chooses how the walk visits its element: once per
 * element, or once in all (as the last element).
 *
 * @param[in] pTypeTree the tree.
 * @param[in] multiple nonzero: visit every element; 0: one visit.
 * @param[out] pNumElements may be null.
 * @return VeskErrIncomplete; VeskErrSequence; VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetArrayDetails(TypeTree* pTypeTree, uint32_t multiple, uint16_t* pNumElements);

/**
 * Reports the field count of the struct or union node just read.
 *
 * @param[in] pTypeTree the tree.
 * @param[out] pNumFields may be null.
 * @return VeskErrIncomplete; VeskErrSequence; VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetStructUnionDetails(TypeTree* pTypeTree, uint16_t* pNumFields);

/**
 * Reports the NVT that the reference node just read stands for (its size is the node size
 * VeskReadTypeTreeNode reported).
 *
 * @param[in] pTypeTree the tree.
 * @param[out] pTypeScope may be null.
 * @param[out] pTypeIndex may be null.
 * @return VeskErrIncomplete; VeskErrSequence; VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetReferenceDetails(TypeTree* pTypeTree, uint8_t* pTypeScope, uint16_t* pTypeIndex);

/* references, grafting, overrides */
/**
 * Replaces the reference node just read by the root of another tree (the referent), shifting its offsets to
 * the reference's place; the referent keeps its size and takes the reference's field name and non-zero string
 * references. The referent handle is consumed: it is freed and invalid afterwards.
 *
 * @param[in] pTypeTree the tree, in a walk, on a reference node just read.
 * @param[in] pReferentTree a complete tree (not a part of pTypeTree) whose size is the reference's declared size.
 * @return VeskOk (the walk continues at the grafted root); VeskErrSequence (not on a reference, or referent
 *     unfinished or empty); VeskErrParameter (the referent is pTypeTree itself, or its size differs from the
 *     declared size); VeskErrInternal (inconsistent links); VeskErrTreeHandle. On failure both trees are
 *     unchanged and the referent stays valid.
 */
VESK_EXPORT ResultCode VESKAPI VeskGraftReference(TypeTree* pTypeTree, TypeTree* pReferentTree);

/**
 * Replaces every reference of a tree, also those inside grafted types, by the referenced NVT, found through a
 * catalog for the device's program ID. Each file found is opened once (read-only, CRCs checked) and closed
 * before the call returns. The tree is left Idle.
 *
 * @param[in] pCatalogInfo the catalog to search.
 * @param[in] progID the device's 8-byte program ID.
 * @param[in] pTypeTree the tree.
 * @param[out] pTypeSize the root's size after resolution; may be null.
 * @return VeskOk; VeskErrNotFound (no file or no type for a reference); VeskErrStaleCatalog;
 *     VeskErrDuplicate (a reference to a type already on the path from the root: a cycle);
 *     VeskErrSystem (more than 65,535 grafts or 262,144 grafted nodes in one call); VeskErrParameter
 *     (a referent of another size than declared, index 0); file and graft errors. References grafted before
 *     an error stay grafted; VeskErrHandle, VeskErrNotCatalog, VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskResolveAllTypeTreeRefs(CatalogInfo* pCatalogInfo, const uint8_t* progID, TypeTree* pTypeTree,
    uint16_t* pTypeSize);

/**
 * Narrows every field's limits from a minimum and a maximum value image (each field's bytes at its offset,
 * most significant byte first). Arrays take their values from the last element's bytes. Only bytes below the
 * type's size are read: a field that does not lie wholly below it, and the element of an array of 0 elements,
 * keep their limits. Signed bitfields are sign-extended from their top bit. The tree is left Idle.
 *
 * @param[in] pTypeTree a complete tree without references.
 * @param[in] valMin minimum image of at least the type's size (VeskScanTypeTree), or null.
 * @param[in] valMax maximum image, or null.
 * @return VeskOk; VeskErrSequence (the tree still holds references); VeskErrTreeHandle.
 */
VESK_EXPORT ResultCode VESKAPI VeskApplyValOverride(TypeTree* pTypeTree, const uint8_t* valMin, const uint8_t* valMax);

/**
 * Declares that the caller understands an extended data type, so that reads through this handle show it
 * unchanged instead of as its substitute shape.
 *
 * @param[in] pInfo a type-file handle.
 * @param[in] dataType 15 (unsigned quad int) or 16 (double float).
 * @return VeskOk; VeskErrParameter (other value); VeskErrHandle; VeskErrNotTypeFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskExtendedDataTypeAware(FileInfo* pInfo, uint32_t dataType);

/* profiles */
/**
 * Gives the fourteen dependency values and the number of profile slots (empty slots included) of an FPT file.
 *
 * @param[in] pInfo an FPT-file handle.
 * @param[out] pResDep0 resource dependency of scope 0; this and every other output may be null.
 * @param[out] pResDep1 scope 1.
 * @param[out] pResDep2 scope 2.
 * @param[out] pResDep3 scope 3.
 * @param[out] pResDep4 scope 4.
 * @param[out] pResDep5 scope 5.
 * @param[out] pResDep6 scope 6.
 * @param[out] pTypDep0 type dependency of scope 0.
 * @param[out] pTypDep1 scope 1.
 * @param[out] pTypDep2 scope 2.
 * @param[out] pTypDep3 scope 3.
 * @param[out] pTypDep4 scope 4.
 * @param[out] pTypDep5 scope 5.
 * @param[out] pTypDep6 scope 6.
 * @param[out] pNumFPTs profile slots.
 * @return VeskOk; VeskErrHandle; VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetFPTFileInfo(FileInfo* pInfo,
    uint16_t* pResDep0, uint16_t* pResDep1, uint16_t* pResDep2, uint16_t* pResDep3, uint16_t* pResDep4,
    uint16_t* pResDep5, uint16_t* pResDep6,
    uint16_t* pTypDep0, uint16_t* pTypDep1, uint16_t* pTypDep2, uint16_t* pTypDep3, uint16_t* pTypDep4,
    uint16_t* pTypDep5, uint16_t* pTypDep6,
    uint16_t* pNumFPTs);

/**
 * Sets the fourteen dependency values of an FPT file (stored unchecked); a new file needs this call before it
 * can be closed.
 *
 * @param[in] pInfo a modifiable FPT-file handle.
 * @param[in] resDep0 resource dependency of scope 0.
 * @param[in] resDep1 scope 1.
 * @param[in] resDep2 scope 2.
 * @param[in] resDep3 scope 3.
 * @param[in] resDep4 scope 4.
 * @param[in] resDep5 scope 5.
 * @param[in] resDep6 scope 6.
 * @param[in] typDep0 type dependency of scope 0.
 * @param[in] typDep1 scope 1.
 * @param[in] typDep2 scope 2.
 * @param[in] typDep3 scope 3.
 * @param[in] typDep4 scope 4.
 * @param[in] typDep5 scope 5.
 * @param[in] typDep6 scope 6.
 * @return VeskOk; VeskErrHandle; VeskErrNotFptFile; VeskErrNotModifiable.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetFPTFileInfo(FileInfo* pInfo,
    uint16_t resDep0, uint16_t resDep1, uint16_t resDep2, uint16_t resDep3, uint16_t resDep4, uint16_t resDep5,
    uint16_t resDep6,
    uint16_t typDep0, uint16_t typDep1, uint16_t typDep2, uint16_t typDep3, uint16_t typDep4, uint16_t typDep5,
    uint16_t typDep6);

/**
 * Reads profile `index`. An empty slot reads as a placeholder ("UFPTempty" N "~", key 0xFFFF, all counts 0)
 * unless empty entries are enabled. When the name does not fit, the outputs after it are not written.
 *
 * @param[in] pInfo an FPT-file handle.
 * @param[in] index 1 to the profile count.
 * @param[out] pKey the profile's key; this and every other output may be null.
 * @param[out] pName the name; null skips it.
 * @param[in,out] pNameLen buffer size in, name length + 1 out.
 * @param[out] pResNmScope display-name string scope.
 * @param[out] pResNmIndex display-name string index.
 * @param[out] pResCmtScope comment string scope.
 * @param[out] pResCmtIndex comment string index.
 * @param[out] pManNVs mandatory NV members.
 * @param[out] pOptNVs optional NV members.
 * @param[out] pManCPs mandatory CP members.
 * @param[out] pOptCPs optional CP members.
 * @param[out] pPrincipalNV the principal NV member.
 * @return VeskOk; VeskErrEmptyRecord; VeskErrNotFound (above the count); VeskErrParameter (0);
 *     VeskErrTruncated; VeskErrInternal (damaged record); VeskErrHandle; VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetFPT(FileInfo* pInfo, uint16_t index, uint16_t* pKey, char* pName, uint16_t* pNameLen,
    uint8_t* pResNmScope, uint32_t* pResNmIndex, uint8_t* pResCmtScope, uint32_t* pResCmtIndex,
    uint8_t* pManNVs, uint8_t* pOptNVs, uint8_t* pManCPs, uint8_t* pOptCPs, uint8_t* pPrincipalNV);

/**
 * Reads the profile with this name (case-sensitive).
 *
 * @param[in] pInfo an FPT-file handle.
 * @param[in] name the name.
 * @param[out] pIndex the profile's index; this and every other output may be null.
 * @param[out] pKey the key.
 * @param[out] pResNmScope display-name string scope.
 * @param[out] pResNmIndex display-name string index.
 * @param[out] pResCmtScope comment string scope.
 * @param[out] pResCmtIndex comment string index.
 * @param[out] pManNVs mandatory NV members.
 * @param[out] pOptNVs optional NV members.
 * @param[out] pManCPs mandatory CP members.
 * @param[out] pOptCPs optional CP members.
 * @param[out] pPrincipalNV the principal NV member.
 * @return VeskOk; VeskErrNotFound; VeskErrParameter (null name); VeskErrHandle; VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetFPTByName(FileInfo* pInfo, const char* name, uint16_t* pIndex, uint16_t* pKey,
    uint8_t* pResNmScope, uint32_t* pResNmIndex, uint8_t* pResCmtScope, uint32_t* pResCmtIndex,
    uint8_t* pManNVs, uint8_t* pOptNVs, uint8_t* pManCPs, uint8_t* pOptCPs, uint8_t* pPrincipalNV);

/**
 * Reads the profile with this key.
 *
 * @param[in] pInfo an FPT-file handle.
 * @param[in] key the key.
 * @param[out] pIndex the profile's index; this and every other output may be null.
 * @param[out] pName the name; null skips it.
 * @param[in,out] pNameLen buffer size in, name length + 1 out.
 * @param[out] pResNmScope display-name string scope.
 * @param[out] pResNmIndex display-name string index.
 * @param[out] pResCmtScope comment string scope.
 * @param[out] pResCmtIndex comment string index.
 * @param[out] pManNVs mandatory NV members.
 * @param[out] pOptNVs optional NV members.
 * @param[out] pManCPs mandatory CP members.
 * @param[out] pOptCPs optional CP members.
 * @param[out] pPrincipalNV the principal NV member.
 * @return VeskOk; VeskErrNotFound; VeskErrTruncated; VeskErrHandle; VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetFPTByKey(FileInfo* pInfo, uint16_t key, uint16_t* pIndex, char* pName, uint16_t* pNameLen,
    uint8_t* pResNmScope, uint32_t* pResNmIndex, uint8_t* pResCmtScope, uint32_t* pResCmtIndex,
    uint8_t* pManNVs, uint8_t* pOptNVs, uint8_t* pManCPs, uint8_t* pOptCPs, uint8_t* pPrincipalNV);

/**
 * Stores profile `index` (replacing it, or appending at profile count + 1) with all member slots unwritten,
 * and starts the member-writing sequence: then call VeskSetFPTNV for NV slots 1 to manNVs + optNVs in order,
 * then VeskSetFPTCP for the CP slots. Storing clears the obsolete and inherit flags.
 *
 * @param[in] pInfo a modifiable FPT-file handle.
 * @param[in] index 1 to the profile count + 1.
 * @param[in] key unique within the file.
 * @param[in] name unique within the file, at most 255 characters.
 * @param[in] resNmScope display-name string scope.
 * @param[in] resNmIndex display-name string index (24 bits are stored).
 * @param[in] resCmtScope comment string scope.
 * @param[in] resCmtIndex comment string index.
 * @param[in] manNVs mandatory NV members.
 * @param[in] optNVs optional NV members.
 * @param[in] manCPs mandatory CP members.
 * @param[in] optCPs optional CP members.
 * @param[in] principalNV the principal NV member.
 * @return VeskOk; VeskErrDuplicate (name or key taken: nothing changes); VeskErrParameter; VeskErrFileFull
 *     (65000 profiles, or a format 1 header beyond 64 KiB); VeskErrNotModifiable; VeskErrHandle;
 *     VeskErrNotFptFile; VeskErrWrite, VeskErrSystem.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetFPT(FileInfo* pInfo, uint16_t index, uint16_t key, const char* name, uint8_t resNmScope,
    uint32_t resNmIndex, uint8_t resCmtScope, uint32_t resCmtIndex, uint8_t manNVs, uint8_t optNVs, uint8_t manCPs,
    uint8_t optCPs, uint8_t principalNV);

/**
 * Empties profile slot `index` (format 4); at profile count + 1 it reserves an empty slot.
 *
 * @param[in] pInfo a modifiable FPT-file handle.
 * @param[in] index 1 to the profile count + 1.
 * @return VeskOk; VeskErrEmptyRecord; VeskErrFormatVersion; VeskErrParameter; VeskErrNotModifiable;
 *     VeskErrHandle; VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskDeleteFPT(FileInfo* pInfo, uint16_t index);

/**
 * Says whether profile slot `index` holds a profile.
 *
 * @param[in] pInfo an FPT-file handle.
 * @param[in] index the slot.
 * @return VeskOk; VeskErrEmptyRecord; VeskErrNotFound (above the count); VeskErrParameter (0); VeskErrHandle;
 *     VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskValidateFPT(FileInfo* pInfo, uint16_t index);

/**
 * Gives the first empty profile slot, else the profile count + 1.
 *
 * @param[in] pInfo an FPT-file handle.
 * @param[out] pIndex the slot (0 on a handle failure); may be null.
 * @return VeskOk; VeskErrNotFound (65535 slots); VeskErrHandle; VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskFindEmptyFPT(FileInfo* pInfo, uint16_t* pIndex);

/**
 * Gives the obsolete flag of a profile (0 in format 1; 1 for an empty slot unless empty entries are enabled).
 *
 * @param[in] pInfo an FPT-file handle.
 * @param[in] index 1 to the profile count.
 * @param[out] pObsolete 1 or 0 (required).
 * @return VeskOk; VeskErrEmptyRecord; VeskErrParameter; VeskErrHandle; VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetFPTObsolete(FileInfo* pInfo, uint16_t index, uint8_t* pObsolete);

/**
 * Marks a profile obsolete (formats 2 to 4).
 *
 * @param[in] pInfo a modifiable FPT-file handle.
 * @param[in] index 1 to the profile count.
 * @return VeskOk; VeskErrEmptyRecord; VeskErrFormatVersion; VeskErrParameter; VeskErrNotModifiable;
 *     VeskErrHandle; VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetFPTObsolete(FileInfo* pInfo, uint16_t index);

/**
 * Gives the inherit flag of a profile (0 below format 3; 1 for an empty slot unless empty entries are
 * enabled).
 *
 * @param[in] pInfo an FPT-file handle.
 * @param[in] index 1 to the profile count.
 * @param[out] pInherit 1 or 0 (required).
 * @return VeskOk; VeskErrEmptyRecord; VeskErrParameter; VeskErrHandle; VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetFPTInherit(FileInfo* pInfo, uint16_t index, uint8_t* pInherit);

/**
 * Sets the inherit flag of a profile (formats 3 and 4, user files only).
 *
 * @param[in] pInfo a modifiable FPT-file handle.
 * @param[in] index 1 to the profile count.
 * @return VeskOk; VeskErrEmptyRecord; VeskErrFormatVersion; VeskErrParameter (also for a standard file);
 *     VeskErrNotModifiable; VeskErrHandle; VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetFPTInherit(FileInfo* pInfo, uint16_t index);

/**
 * Clears the inherit flag of a profile (formats 3 and 4, user files only).
 *
 * @param[in] pInfo a modifiable FPT-file handle.
 * @param[in] index 1 to the profile count.
 * @return As VeskSetFPTInherit.
 */
VESK_EXPORT ResultCode VESKAPI VeskClearFPTInherit(FileInfo* pInfo, uint16_t index);

/* profile network-variable members */
/**
 * Reads the NV member in slot `NVIndex` of a profile. The value images are new arrays of *pValLen bytes,
 * released by the caller with VeskFreeByteArray. When the name does not fit, the outputs after it are not
 * written.
 *
 * @param[in] pInfo an FPT-file handle.
 * @param[in] FPTIndex 1 to the profile count.
 * @param[in] NVIndex 1 to manNVs + optNVs.
 * @param[out] pNVName the member's name; null skips it.
 * @param[in,out] pNVNameLen buffer size in, name length + 1 out.
 * @param[out] pMandatory 1 or 0; this and every other output may be null.
 * @param[out] pResNmScope display-name string scope.
 * @param[out] pResNmIndex display-name string index.
 * @param[out] pResCmtScope comment string scope.
 * @param[out] pResCmtIndex comment string index.
 * @param[out] pNVTScope scope of the member's network-variable type.
 * @param[out] pNVTIndex its index.
 * @param[out] pDirPollServ attribute bits 7 to 2 (bits 1 and 0 read as 0).
 * @param[out] pValLen length of the value images.
 * @param[out] pValMin the minimum image, or null when absent.
 * @param[out] pValMax the maximum image, or null when absent.
 * @return VeskOk; VeskErrEmptyRecord (slot not written); VeskErrParameter (slot or profile index);
 *     VeskErrTruncated; VeskErrInternal (empty or damaged profile); VeskErrHandle; VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetFPTNV(FileInfo* pInfo, uint16_t FPTIndex, uint16_t NVIndex, char* pNVName, uint16_t* pNVNameLen,
    uint32_t* pMandatory, uint8_t* pResNmScope, uint32_t* pResNmIndex, uint8_t* pResCmtScope, uint32_t* pResCmtIndex,
    uint8_t* pNVTScope, uint16_t* pNVTIndex, uint8_t* pDirPollServ, uint16_t* pValLen, uint8_t** pValMin,
    uint8_t** pValMax);

/**
 * Writes the next NV member of the profile just stored with VeskSetFPT (slots in order 1, 2, ...). In formats
 * 1 and 2 NVMemberNumber must be that slot; from format 3 on it is the member's own number, unique within the
 * profile.
 *
 * @param[in] pInfo a modifiable FPT-file handle.
 * @param[in] FPTIndex the profile being written.
 * @param[in] NVMemberNumber see above.
 * @param[in] NVName the member's name (required).
 * @param[in] mandatory nonzero: mandatory.
 * @param[in] resNmScope display-name string scope.
 * @param[in] resNmIndex display-name string index.
 * @param[in] resCmtScope comment string scope.
 * @param[in] resCmtIndex comment string index.
 * @param[in] NVTScope scope of the member's network-variable type.
 * @param[in] NVTIndex its index.
 * @param[in] dirPollServ attribute bits: bits 1 and 0 clear, at most one of bits 5 to 2 set.
 * @param[in] valLen length of each value image (at most 255).
 * @param[in] valMin minimum image of valLen bytes, or null.
 * @param[in] valMax maximum image, or null.
 * @return VeskOk; VeskErrSequence (no profile written, slots out of order, or the profile's record no longer
 *     ends the data block); VeskErrParameter; VeskErrDuplicate (member number taken); VeskErrInternal (record
 *     beyond 65535 bytes: nothing changes); VeskErrNotModifiable; VeskErrHandle; VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetFPTNV(FileInfo* pInfo, uint16_t FPTIndex, uint16_t NVMemberNumber, const char* NVName,
    uint32_t mandatory, uint8_t resNmScope, uint32_t resNmIndex, uint8_t resCmtScope, uint32_t resCmtIndex,
    uint8_t NVTScope, uint16_t NVTIndex, uint8_t dirPollServ, uint16_t valLen, const uint8_t* valMin,
    const uint8_t* valMax);

/**
 * Gives the member number of the NV member in slot `NVIndex` (the slot itself in formats 1 and 2).
 *
 * @param[in] pInfo an FPT-file handle.
 * @param[in] FPTIndex 1 to the profile count.
 * @param[in] NVIndex the slot.
 * @param[out] pNVMemberNumber may be null.
 * @return VeskOk; VeskErrEmptyRecord (slot not written); VeskErrParameter; VeskErrInternal; VeskErrHandle;
 *     VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetFPTNVMemberNumber(FileInfo* pInfo, uint16_t FPTIndex, uint16_t NVIndex, uint16_t* pNVMemberNumber);

/**
 * Gives the slot of the NV member with this member number.
 *
 * @param[in] pInfo an FPT-file handle.
 * @param[in] FPTIndex 1 to the profile count.
 * @param[in] NVMemberNumber the number.
 * @param[out] pNVIndex may be null.
 * @return VeskOk; VeskErrNotFound; VeskErrParameter; VeskErrInternal; VeskErrHandle; VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetFPTNVIndex(FileInfo* pInfo, uint16_t FPTIndex, uint16_t NVMemberNumber, uint16_t* pNVIndex);

/**
 * Renumbers an NV member in place (formats 3 and 4), on any profile of an edited file.
 *
 * @param[in] pInfo a modifiable FPT-file handle.
 * @param[in] FPTIndex 1 to the profile count.
 * @param[in] oldMemberNumber the member's number.
 * @param[in] newMemberNumber its new number.
 * @return VeskOk; VeskErrNotFound; VeskErrDuplicate; VeskErrFormatVersion; VeskErrNotModifiable;
 *     VeskErrParameter; VeskErrInternal; VeskErrHandle; VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskChangeFPTNVMemberNumber(FileInfo* pInfo, uint16_t FPTIndex, uint16_t oldMemberNumber,
    uint16_t newMemberNumber);

/* profile configuration-property members */
/**
 * Reads the CP member in slot `CPIndex` of a profile. Value images are new arrays of *pValLen bytes, released
 * by the caller with VeskFreeByteArray.
 *
 * @param[in] pInfo an FPT-file handle.
 * @param[in] FPTIndex 1 to the profile count.
 * @param[in] CPIndex 1 to manCPs + optCPs.
 * @param[out] pAppliesTo member number of the NV member it applies to, 0 for the whole profile; this and
 *     every other output may be null.
 * @param[out] pCPName the member's name; null skips it.
 * @param[in,out] pCPNameLen buffer size in, name length + 1 out.
 * @param[out] pMandatory 1 or 0.
 * @param[out] pResNmScope display-name string scope.
 * @param[out] pResNmIndex display-name string index.
 * @param[out] pResCmtScope comment string scope.
 * @param[out] pResCmtIndex comment string index.
 * @param[out] pCPTScope scope of the member's configuration-property type.
 * @param[out] pCPTIndex its index.
 * @param[out] pModifyArray the array-modification attribute.
 * @param[out] pValLen length of the value images.
 * @param[out] pDflt the default image, or null when absent.
 * @param[out] pValMin the minimum image, or null.
 * @param[out] pValMax the maximum image, or null.
 * @return VeskOk; VeskErrEmptyRecord (slot not written); VeskErrParameter; VeskErrTruncated; VeskErrInternal;
 *     VeskErrHandle; VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetFPTCP(FileInfo* pInfo, uint16_t FPTIndex, uint16_t CPIndex, uint16_t* pAppliesTo, char* pCPName,
    uint16_t* pCPNameLen, uint32_t* pMandatory, uint8_t* pResNmScope, uint32_t* pResNmIndex, uint8_t* pResCmtScope,
    uint32_t* pResCmtIndex, uint8_t* pCPTScope, uint16_t* pCPTIndex, uint8_t* pModifyArray, uint16_t* pValLen,
    uint8_t** pDflt, uint8_t** pValMin, uint8_t** pValMax);

/**
 * Finds the first CP member of a profile that applies to `appliesTo` (exactly) and uses the type (CPTScope,
 * CPTIndex), and reads it.
 *
 * @param[in] pInfo an FPT-file handle.
 * @param[in] FPTIndex 1 to the profile count.
 * @param[in] appliesTo the NV member number, or 0.
 * @param[in] CPTScope the type's scope.
 * @param[in] CPTIndex the type's index.
 * @param[out] pCPIndex the slot found; this and every other output may be null.
 * @param[out] pCPName the name; null skips it.
 * @param[in,out] pCPNameLen buffer size in, name length + 1 out.
 * @param[out] pMandatory 1 or 0.
 * @param[out] pResNmScope display-name string scope.
 * @param[out] pResNmIndex display-name string index.
 * @param[out] pResCmtScope comment string scope.
 * @param[out] pResCmtIndex comment string index.
 * @param[out] pModifyArray the array-modification attribute.
 * @param[out] pValLen length of the value images.
 * @param[out] pDflt the default image, or null.
 * @param[out] pValMin the minimum image, or null.
 * @param[out] pValMax the maximum image, or null.
 * @return VeskOk; VeskErrNotFound; VeskErrParameter; VeskErrTruncated; VeskErrInternal; VeskErrHandle;
 *     VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetFPTCPByAttributes(FileInfo* pInfo, uint16_t FPTIndex, uint16_t appliesTo, uint8_t CPTScope,
    uint16_t CPTIndex, uint16_t* pCPIndex, char* pCPName, uint16_t* pCPNameLen, uint32_t* pMandatory,
    uint8_t* pResNmScope, uint32_t* pResNmIndex, uint8_t* pResCmtScope, uint32_t* pResCmtIndex,
    uint8_t* pModifyArray, uint16_t* pValLen, uint8_t** pDflt, uint8_t** pValMin, uint8_t** pValMax);

/**
 * Writes the next CP member of the profile being written, after all its NV members (slots in order). A
 * nonzero appliesTo without bit 15 must name an NV member of the profile, a mandatory one for a mandatory CP.
 *
 * @param[in] pInfo a modifiable FPT-file handle.
 * @param[in] FPTIndex the profile being written.
 * @param[in] CPMemberNumber the slot in formats 1 and 2; from format 3 on the member's own number.
 * @param[in] appliesTo NV member number, 0 for the whole profile.
 * @param[in] CPName the member's name (required).
 * @param[in] mandatory nonzero: mandatory.
 * @param[in] resNmScope display-name string scope.
 * @param[in] resNmIndex display-name string index.
 * @param[in] resCmtScope comment string scope.
 * @param[in] resCmtIndex comment string index.
 * @param[in] CPTScope scope of the configuration-property type.
 * @param[in] CPTIndex its index.
 * @param[in] modifyArray the array-modification attribute (bit 6 clear).
 * @param[in] valLen length of each value image.
 * @param[in] dflt default image of valLen bytes, or null.
 * @param[in] valMin minimum image, or null.
 * @param[in] valMax maximum image, or null.
 * @return VeskOk; VeskErrSequence; VeskErrParameter; VeskErrDuplicate; VeskErrInternal (record beyond 65535
 *     bytes: nothing changes); VeskErrNotModifiable; VeskErrHandle; VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetFPTCP(FileInfo* pInfo, uint16_t FPTIndex, uint16_t CPMemberNumber, uint16_t appliesTo,
    const char* CPName, uint32_t mandatory, uint8_t resNmScope, uint32_t resNmIndex, uint8_t resCmtScope,
    uint32_t resCmtIndex, uint8_t CPTScope, uint16_t CPTIndex, uint8_t modifyArray, uint16_t valLen,
    const uint8_t* dflt, const uint8_t* valMin, const uint8_t* valMax);

/**
 * Gives the member number of the CP member in slot `CPIndex` (the slot itself in formats 1 and 2).
 *
 * @param[in] pInfo an FPT-file handle.
 * @param[in] FPTIndex 1 to the profile count.
 * @param[in] CPIndex the slot.
 * @param[out] pCPMemberNumber may be null.
 * @return VeskOk; VeskErrEmptyRecord; VeskErrParameter; VeskErrInternal; VeskErrHandle; VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetFPTCPMemberNumber(FileInfo* pInfo, uint16_t FPTIndex, uint16_t CPIndex, uint16_t* pCPMemberNumber);

/**
 * Gives the slot of the CP member with this member number.
 *
 * @param[in] pInfo an FPT-file handle.
 * @param[in] FPTIndex 1 to the profile count.
 * @param[in] CPMemberNumber the number.
 * @param[out] pCPIndex may be null.
 * @return VeskOk; VeskErrNotFound; VeskErrParameter; VeskErrInternal; VeskErrHandle; VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetFPTCPIndex(FileInfo* pInfo, uint16_t FPTIndex, uint16_t CPMemberNumber, uint16_t* pCPIndex);

/**
 * Renumbers a CP member in place (formats 3 and 4).
 *
 * @param[in] pInfo a modifiable FPT-file handle.
 * @param[in] FPTIndex 1 to the profile count.
 * @param[in] oldMemberNumber the member's number.
 * @param[in] newMemberNumber its new number.
 * @return As VeskChangeFPTNVMemberNumber.
 */
VESK_EXPORT ResultCode VESKAPI VeskChangeFPTCPMemberNumber(FileInfo* pInfo, uint16_t FPTIndex, uint16_t oldMemberNumber,
    uint16_t newMemberNumber);

/**
 * Gives the array size range of a CP member (format 4). The three outputs are written whatever happens: 0, 0,
 * 1 when no stored details were read.
 *
 * @param[in] pInfo an FPT-file handle.
 * @param[in] FPTIndex 1 to the profile count.
 * @param[in] CPIndex the slot.
 * @param[out] pMinArraySize may be null.
 * @param[out] pMaxArraySize may be null.
 * @param[out] pDetailsAreDefaults 1 when no stored details were read; may be null.
 * @return VeskOk; VeskErrEmptyRecord; VeskErrParameter; VeskErrInternal; VeskErrHandle; VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskGetFPTCPArrayDetails(FileInfo* pInfo, uint16_t FPTIndex, uint16_t CPIndex, uint16_t* pMinArraySize,
    uint16_t* pMaxArraySize, uint32_t* pDetailsAreDefaults);

/**
 * Sets the array size range of a written CP member in place (format 4).
 *
 * @param[in] pInfo a modifiable FPT-file handle.
 * @param[in] FPTIndex 1 to the profile count.
 * @param[in] CPIndex the slot.
 * @param[in] minArraySize not 1, at most maxArraySize.
 * @param[in] maxArraySize not 1.
 * @return VeskOk; VeskErrParameter; VeskErrFormatVersion; VeskErrSequence (an earlier slot unwritten);
 *     VeskErrEmptyRecord (this slot unwritten); VeskErrNotModifiable; VeskErrInternal; VeskErrHandle;
 *     VeskErrNotFptFile.
 */
VESK_EXPORT ResultCode VESKAPI VeskSetFPTCPArrayDetails(FileInfo* pInfo, uint16_t FPTIndex, uint16_t CPIndex, uint16_t minArraySize,
    uint16_t maxArraySize);

#ifdef __cplusplus
}
#endif

#endif /* VESKAP32_H */
