// Colour archives: a .BIN file of an 80-byte header and 384-byte colour
// records, each optionally followed by extra data (as a rule a reflectance
// spectre), with an .idx index of the record offsets sorted by code beside it.
// Every operation reports failure by its result only.
#pragma once

#include "tessora/core/ColorRec.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr DWORD ARCHIVE_HEADER_SIZE = 80;
constexpr DWORD ARCHIVE_INDEX_HEADER_SIZE = 20;
constexpr DWORD ARCHIVE_INDEX_KEY = 32;

// A file time: 100-ns units since 1601-01-01.
using FILETIME64 = std::uint64_t;
// Last-write time of a file as a file time; 0 when it does not exist.
FILETIME64 GetFileWriteTime(const std::string& path);

struct ARCHIVEINDEXENTRY {
    DWORD offset = 0;
    std::string key; // the code as stored, at most the key length
};

// The open-archive handle, from ArchiveOpen to ArchiveClose. The file is held
// with an exclusive lock for that whole time.
struct ARCHIVE {
    std::FILE* file = nullptr;
    BYTE header[ARCHIVE_HEADER_SIZE] = {};
    DWORD headerSize = 0;   // as the file gives it, 4 to 80
    DWORD count = 0;        // record count of the header
    FILETIME64 stamp = 0;   // 0 when the header has none
    std::string name;       // archive name of the header
    std::uint64_t fileSize = 0;
    DWORD pending = 0;            // extra data after the current record not yet read
    std::uint64_t current = 0;    // offset of the current record
    // Index header and entries; hasIndex false when none could be loaded.
    bool hasIndex = false;
    DWORD indexHeaderSize = 0, indexCount = 0, indexKeyLength = 0;
    FILETIME64 indexStamp = 0;
    std::vector<ARCHIVEINDEXENTRY> index;
};

// Opens an archive (name found without regard to case) and loads its index
// (unless withIndex is false: a caller that reads every record needs none).
// Null when the file cannot be opened (or is open elsewhere) or its header is
// unreadable. `count` gets the header's record count, never more than the
// file can hold.
ARCHIVE* ArchiveOpen(const std::string& path, DWORD* count = nullptr, bool withIndex = true);
// The next record: skips the unread extra data of the previous one. False at
// the end, on a short read or on a record whose size field is not 384.
BOOL ArchiveReadNext(ARCHIVE* ar, COLORREC* rec);
// Reads `bytes` of the extra data that follows the current record. False on
// a short read or when more is asked than the record carries.
BOOL ArchiveReadExtra(ARCHIVE* ar, void* buffer, DWORD bytes);
void ArchiveRewind(ARCHIVE* ar);
void ArchiveClose(ARCHIVE* ar);
// Finds a record by code without regard to case, through the index when one
// is loaded (a stale entry falls back to reading every record). With `extra`
// and Flags bit 0 set, the extra data is read into it; it is left empty when
// the record has none or the read fails.
BOOL ArchiveFind(ARCHIVE* ar, const char* code, COLORREC* rec = nullptr, std::vector<BYTE>* extra = nullptr);
// Tries every archive that matches the wildcard (e.g. "folder/*.BIN"), as the
// file of that base name with extension ".BIN", in name order.
BOOL ArchiveFindInFiles(const std::string& wildcard, const char* code, COLORREC* rec = nullptr,
                        std::vector<BYTE>* extra = nullptr);
// Replaces the record with the same code in place, or appends it, and keeps
// header and index up to date. Writes only the 384 bytes of the record.
BOOL ArchiveWriteRecord(const std::string& path, const COLORREC& rec, const FILETIME64* stamp = nullptr);
// With a record: adds its code and offset to the index (created when
// missing). Without: stamps the index with the archive's last-write time.
// False when the index cannot be opened or is damaged.
BOOL ArchiveIndexUpdate(const std::string& path, DWORD offset, const COLORREC* rec);
// Writes a new index from every record of the archive (the first record of
// each code), stamped with the archive's last-write time.
BOOL ArchiveRebuildIndex(const std::string& path);
// Writes a new index from the offsets and codes of an archive's records as
// they stand in it (the first record of each code kept), stamped with the
// archive's last-write time: for a writer that knows them without reading.
BOOL ArchiveWriteIndex(const std::string& path, std::vector<ARCHIVEINDEXENTRY> entries);
// The index file beside an archive.
std::string ArchiveIndexPath(const std::string& path);
// < 0 when the archive is older than the source, 0 equal, > 0 newer; -1 when
// it cannot be opened.
int CompareArchiveStamp(const std::string& path, FILETIME64 archiveTime, FILETIME64 sourceTime);

// True when the record's L*, C* and h each lie within the tolerance of the
// target (hue difference taken the short way round). The cell of the
// columns x rows grid (column from C*, row 0 the lightest) is always inside
// the grid.
BOOL LabInTolerance(const COLORREC& rec, const double target[3], const double tolerance[3], int columns, int rows,
                    int* column = nullptr, int* row = nullptr);

// Sorts colour records in one of the orders of [Options] CmpColors: 0 name
// byte-wise, 1 name with its number, 2 natural order of codes, 3 name tokens.
void SortColorList(COLORREC** list, int count, int order);
// The same with the order of the application profile.
void SortColorList(COLORREC** list, int count);
// The comparison of one order (< 0, 0, > 0).
int CompareColors(const COLORREC& a, const COLORREC& b, int order);

// An entry of a ranked colour list: the record, then its spectral distance
// and colour difference from the measured sample.
struct COLORLISTENTRY {
    COLORREC rec;
    double dSpectralDistance = 0;
    double dColorDifference = 0;
};
// qsort comparisons; a and b point to COLORLISTENTRY pointers.
int CompareBySpectralDistance(const void* a, const void* b);
int CompareByColorDifference(const void* a, const void* b);

// The reflectance of a SPECTRE block held as extra data: first, last and step
// in nm and the values in percent. False when the block is too short for
// what its header claims.
bool ParseSpectreBlock(const std::vector<BYTE>& block, int& first, int& last, int& step, std::vector<double>& values);
std::vector<BYTE> MakeSpectreBlock(int first, int step, const std::vector<double>& values);
