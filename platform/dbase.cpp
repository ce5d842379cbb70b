/*
 * Reads, creates and edits dBASE files through one shapelib handle, which each object owns until
 * Close or the next open or create. An existing file has its header compared with its size before
 * shapelib gets it. Text, Integer and Number all go through IsNull, which doubles as their range
 * check, while the write methods pass the row and column to shapelib and return its result. A
 * table made by Create may sit under a .dbf name until Close renames it, so close it before using
 * the file by its requested name.
 */
#include "platform/dbase.h"

#include "platform/nocase.h"

#include <shapefil.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>

namespace plat {

struct DbaseTable::Impl {
    DBFHandle h = nullptr;
    // shapelib names a new table with ".dbf"; the file gets the name asked for.
    std::string created, wanted;
};

DbaseTable::DbaseTable() : d_(std::make_unique<Impl>()) {}

DbaseTable::~DbaseTable()
{
    Close();
}

void DbaseTable::Close()
{
    // DBFClose writes out the pending record and header, so it has to come before the rename.
    if (d_->h)
        DBFClose(d_->h);
    d_->h = nullptr;
    if (!d_->created.empty() && d_->created != d_->wanted)
        std::rename(d_->created.c_str(), d_->wanted.c_str());
    // With this name empty, a second Close, such as the one in the destructor, does not rename
    // again.
    d_->created.clear();
}

namespace {
unsigned U16(const unsigned char* p)
{
    // Low byte first, whatever the byte order of the machine: bytes 0x41 0x01 give 65 + 256 = 321.
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}
unsigned long U32(const unsigned char* p)
{
    return (unsigned long)(p[0]) | (unsigned long)(p[1]) << 8 | (unsigned long)(p[2]) << 16 |
           (unsigned long)(p[3]) << 24;
}
} // namespace

bool DbaseTable::Open(const std::string& path)
{
    return OpenMode(path, false);
}

bool DbaseTable::OpenForUpdate(const std::string& path)
{
    return OpenMode(path, true);
}

bool DbaseTable::OpenMode(const std::string& path, bool update)
{
    // Finishes the previous table first, including its rename, so a table just created by this
    // object can be reopened by the name asked for.
    Close();
    error_.clear();
    // The header is checked against the file before the library sees it: a
    // cut or foreign file must give a clear refusal.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error_ = "Cannot open " + path;
        return false;
    }
    unsigned char head[32];
    size_t got = std::fread(head, 1, sizeof head, f);
    struct stat st {};
    fstat(fileno(f), &st);
    std::fclose(f);
    if (got != sizeof head) {
        error_ = "Not a dBASE table (short header): " + path;
        return false;
    }
    unsigned long records = U32(head + 4);
    unsigned headerLen = U16(head + 8), recordLen = U16(head + 10);
    bool versionOk = (head[0] & 0x07) == 0x03;
    // A header is 32 bytes, 32 more per column and one end byte, so one column gives 65 and three
    // give 129. A record needs its deletion flag and at least one byte of data. The sum is done in
    // 64 bits so that a huge record count cannot wrap and pass. With a header of 129 and 10
    // records of 20 bytes the file must hold at least 329 bytes; extra bytes, such as an
    // end-of-file mark, are accepted.
    if (!versionOk || headerLen < 65 || (headerLen - 1) % 32 != 0 || recordLen < 2 ||
        (unsigned long long)headerLen + (unsigned long long)records * recordLen > (unsigned long long)st.st_size) {
        error_ = "Not a dBASE table (bad header): " + path;
        return false;
    }
    d_->h = DBFOpen(path.c_str(), update ? "rb+" : "rb");
    if (!d_->h) {
        error_ = "Not a dBASE table: " + path;
        return false;
    }
    return true;
}

bool DbaseTable::Create(const std::string& path, const std::vector<Field>& fields)
{
    Close();
    error_.clear();
    std::remove(path.c_str());
    d_->h = DBFCreate(path.c_str());
    if (!d_->h) {
        error_ = "Cannot create " + path;
        return false;
    }
    size_t dot = path.find_last_of("./");
    // Works out the name shapelib used: the last dot counts as an extension only if no slash
    // follows it. Thus out/a.tmp becomes out/a.dbf, and dir.x/a becomes dir.x/a.dbf.
    d_->created = (dot != std::string::npos && path[dot] == '.' ? path.substr(0, dot) : path) + ".dbf";
    d_->wanted = path;
    for (const auto& fl : fields) {
        DBFFieldType t = fl.kind == FieldKind::Integer  ? FTInteger
                         : fl.kind == FieldKind::Double ? FTDouble
                         : fl.kind == FieldKind::Logical ? FTLogical
                         : fl.kind == FieldKind::Date    ? FTDate
                                                         : FTString;
        if (DBFAddField(d_->h, fl.name.c_str(), t, fl.width, fl.decimals) < 0) {
            error_ = "Cannot add field " + fl.name;
            Close();
            return false;
        }
    }
    return true;
}

int DbaseTable::FieldCount() const
{
    return d_->h ? DBFGetFieldCount(d_->h) : 0;
}

int DbaseTable::RecordCount() const
{
    return d_->h ? DBFGetRecordCount(d_->h) : 0;
}

DbaseTable::Field DbaseTable::GetField(int i) const
{
    Field f;
    // A bad index or a closed table yields a default field with an empty name and zero width.
    if (!d_->h || i < 0 || i >= FieldCount())
        return f;
    char name[XBASE_FLDNAME_LEN_READ + 1] = {};
    int w = 0, dec = 0;
    DBFFieldType t = DBFGetFieldInfo(d_->h, i, name, &w, &dec);
    f.name = name;
    f.width = w;
    f.decimals = dec;
    f.kind = t == FTString    ? FieldKind::Text
             : t == FTInteger ? FieldKind::Integer
             : t == FTDouble  ? FieldKind::Double
             : t == FTLogical ? FieldKind::Logical
             : t == FTDate    ? FieldKind::Date
                              : FieldKind::Other;
    return f;
}

bool DbaseTable::IsDeleted(int row) const
{
    return d_->h && row >= 0 && row < RecordCount() && DBFIsRecordDeleted(d_->h, row);
}

bool DbaseTable::IsNull(int row, int col) const
{
    // Out of range counts as null, so a column of -1 from FindField reads as empty text, 0 or no
    // number.
    if (!d_->h || row < 0 || row >= RecordCount() || col < 0 || col >= FieldCount())
        return true;
    return DBFIsAttributeNULL(d_->h, row, col) != 0;
}

std::string DbaseTable::Text(int row, int col) const
{
    if (IsNull(row, col))
        return {};
    const char* s = DBFReadStringAttribute(d_->h, row, col);
    // Copied at once because shapelib returns a pointer into a buffer that its next read reuses.
    std::string t = s ? s : "";
    size_t b = t.find_first_not_of(' ');
    size_t e = t.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
}

long DbaseTable::Integer(int row, int col) const
{
    std::string t = Text(row, col);
    // Parsing stops at the first character that is no digit, so "12.7" gives 12 and plain words
    // give 0.
    return t.empty() ? 0 : std::strtol(t.c_str(), nullptr, 10);
}

bool DbaseTable::WriteText(int row, int col, const std::string& value)
{
    // A row equal to RecordCount appends a record; shapelib refuses one beyond that.
    return d_->h && DBFWriteStringAttribute(d_->h, row, col, value.c_str());
}

bool DbaseTable::WriteInteger(int row, int col, long value)
{
    return d_->h && DBFWriteIntegerAttribute(d_->h, row, col, int(value));
}

bool DbaseTable::Number(int row, int col, double& value) const
{
    std::string t = Text(row, col);
    if (t.empty())
        return false;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // The whole text must be a finite number: "12.5" passes, "12.5 kg" and "1e999" fail, and a
    // failure leaves value as it was.
    if (end == t.c_str() || *end != '\0' || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool DbaseTable::WriteDouble(int row, int col, double value)
{
    return d_->h && DBFWriteDoubleAttribute(d_->h, row, col, value);
}

int DbaseTable::FindField(const std::string& name) const
{
    // The lowest column wins when names repeat.
    for (int i = 0; i < FieldCount(); ++i)
        if (EqualsNoCase(GetField(i).name, name))
            return i;
    return -1;
}

bool DbaseTable::WriteNull(int row, int col)
{
    return d_->h && DBFWriteNULLAttribute(d_->h, row, col);
}

bool DbaseTable::MarkDeleted(int row, bool deleted)
{
    return d_->h && DBFMarkRecordDeleted(d_->h, row, deleted ? 1 : 0);
}

} // namespace plat
