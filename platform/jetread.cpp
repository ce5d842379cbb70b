#include "platform/jetread.h"

#include "platform/codepage.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef TESSORA_HAVE_LIBMDB
#include <mdbtools.h>
#endif

namespace plat {

bool IsJetFile(const std::string& path)
{
    char head[19] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return got == sizeof head && head[0] == 0 && head[1] == 1 && head[2] == 0 && head[3] == 0 &&
           (std::memcmp(head + 4, "Standard Jet DB", 15) == 0 || std::memcmp(head + 4, "Standard ACE DB", 15) == 0);
}

int JetTable::Field(const std::string& name) const
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (strcasecmp(fields[i].c_str(), name.c_str()) == 0)
            return int(i);
    return -1;
}

#ifdef TESSORA_HAVE_LIBMDB
namespace {

// libmdb trusts the pages it reads: a damaged file can make it read out of
// bounds and crash. So each reading runs in a child process, which hands its
// answer back through a pipe; a child that dies is a damaged file, not the
// end of the program.

void PutU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

void PutText(std::string& out, const std::string& s)
{
    PutU32(out, std::uint32_t(s.size()));
    out += s;
}

struct Reader {
    const std::string& in;
    size_t at = 0;
    bool ok = true;
    std::uint32_t U32()
    {
        if (in.size() - at < 4) {
            ok = false;
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(static_cast<unsigned char>(in[at + size_t(i)])) << (8 * i);
        at += 4;
        return v;
    }
    std::string Text()
    {
        const std::uint32_t n = U32();
        if (!ok || in.size() - at < n) {
            ok = false;
            return {};
        }
        std::string s = in.substr(at, n);
        at += n;
        return s;
    }
};

MdbHandle* OpenMdb(const std::string& path, std::string& error)
{
    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!mdb) {
        error = "the database cannot be read: " + path;
        return nullptr;
    }
    mdb_set_date_fmt(mdb, "%Y-%m-%d %H:%M:%S");
    if (!mdb_read_catalog(mdb, MDB_TABLE)) {
        mdb_close(mdb);
        error = "the table list cannot be read: " + path;
        return nullptr;
    }
    return mdb;
}

bool ReadTable(MdbHandle* mdb, const std::string& path, const std::string& table, JetTable& out, std::string& error)
{
    MdbTableDef* t = mdb_read_table_by_name(mdb, const_cast<char*>(table.c_str()), MDB_TABLE);
    if (!t) {
        error = "no table " + table + " in " + path;
        return false;
    }
    if (!mdb_read_columns(t)) {
        mdb_free_tabledef(t);
        error = "the table " + table + " cannot be read";
        return false;
    }
    const unsigned n = t->num_cols;
    std::vector<std::vector<char>> buffers(n, std::vector<char>(MDB_BIND_SIZE + 1));
    std::vector<int> lengths(n, 0);
    out.numeric.assign(n, false);
    for (unsigned i = 0; i < n; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
        out.fields.push_back(Utf8ToCp1252(col->name));
        switch (col->col_type) {
        case MDB_BYTE:
        case MDB_INT:
        case MDB_LONGINT:
        case MDB_FLOAT:
        case MDB_DOUBLE:
        case MDB_MONEY:
        case MDB_NUMERIC:
        case MDB_BOOL:
            out.numeric[i] = true;
            break;
        default:
            break;
        }
        mdb_bind_column(t, int(i + 1), buffers[i].data(), &lengths[i]);
    }
    mdb_rewind_table(t);
    while (mdb_fetch_row(t)) {
        std::vector<std::optional<std::string>> row(n);
        for (unsigned i = 0; i < n; ++i) {
            if (lengths[i] <= 0)
                continue;
            std::string text(buffers[i].data(), size_t(std::min(lengths[i], int(MDB_BIND_SIZE))));
            if (out.numeric[i]) {
                // Written by the library in the process's number form.
                for (char& c : text)
                    if (c == ',')
                        c = '.';
                row[i] = text;
            } else
                row[i] = Utf8ToCp1252(text);
        }
        out.rows.push_back(std::move(row));
    }
    mdb_free_tabledef(t);
    return true;
}

// The child's answer: a byte for success, then the error or the table.
std::string Encode(bool ok, const std::string& error, const JetTable& t)
{
    std::string out(1, ok ? '\1' : '\0');
    if (!ok) {
        PutText(out, error);
        return out;
    }
    PutU32(out, std::uint32_t(t.fields.size()));
    for (size_t i = 0; i < t.fields.size(); ++i) {
        PutText(out, t.fields[i]);
        out += t.numeric[i] ? '\1' : '\0';
    }
    PutU32(out, std::uint32_t(t.rows.size()));
    for (const auto& row : t.rows)
        for (const auto& v : row) {
            out += v ? '\1' : '\0';
            if (v)
                PutText(out, *v);
        }
    return out;
}

bool Decode(const std::string& in, JetTable& t, std::string& error)
{
    Reader r{in};
    if (in.empty()) {
        r.ok = false;
    } else if (in[0] == '\0') {
        r.at = 1;
        error = r.Text();
        return false;
    } else {
        r.at = 1;
        const std::uint32_t fields = r.U32();
        for (std::uint32_t i = 0; r.ok && i < fields; ++i) {
            t.fields.push_back(r.Text());
            r.ok = r.ok && r.at < in.size();
            t.numeric.push_back(r.ok && in[r.at++] == '\1');
        }
        const std::uint32_t rows = r.U32();
        for (std::uint32_t k = 0; r.ok && k < rows; ++k) {
            std::vector<std::optional<std::string>> row(fields);
            for (std::uint32_t i = 0; r.ok && i < fields; ++i) {
                r.ok = r.at < in.size();
                if (r.ok && in[r.at++] == '\1')
                    row[i] = r.Text();
            }
            t.rows.push_back(std::move(row));
        }
        r.ok = r.ok && r.at == in.size();
    }
    if (!r.ok) {
        t = {};
        error = "the reading of the database was cut short";
    }
    return r.ok;
}

// Runs `work` (which fills a table or an error) in a child process.
template <class Work>
bool InChild(const std::string& path, JetTable& out, std::string& error, Work work)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("the database cannot be read: ") + std::strerror(errno);
        return false;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        error = std::string("the database cannot be read: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // A crash here is the answer "damaged", not an error of the program:
        // no crash handler inherited from the parent reports it.
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
            ::signal(sig, SIG_DFL);
        JetTable t;
        std::string why;
        const bool ok = work(t, why);
        const std::string answer = Encode(ok, why, t);
        for (size_t at = 0; at < answer.size();) {
            const ssize_t n = ::write(fds[1], answer.data() + at, answer.size() - at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                _exit(2);
            at += size_t(n);
        }
        _exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(buf, size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "the database is damaged and cannot be read: " + path;
        return false;
    }
    return Decode(answer, out, error);
}

} // namespace
#endif

JetDatabase::~JetDatabase() = default;

bool JetDatabase::Open(const std::string& path, std::string& error)
{
    if (!IsJetFile(path)) {
        error = "not a Jet database: " + path;
        return false;
    }
#ifdef TESSORA_HAVE_LIBMDB
    JetTable none;
    if (!InChild(path, none, error, [&](JetTable&, std::string& why) {
            MdbHandle* mdb = OpenMdb(path, why);
            if (mdb)
                mdb_close(mdb);
            return mdb != nullptr;
        }))
        return false;
    path_ = path;
    return true;
#else
    error = "Jet databases cannot be read in this build: " + path;
    return false;
#endif
}

bool JetDatabase::Read(const std::string& table, JetTable& out, std::string& error)
{
    out = {};
#ifdef TESSORA_HAVE_LIBMDB
    if (path_.empty()) {
        error = "no database is open";
        return false;
    }
    const std::string path = path_;
    return InChild(path, out, error, [&](JetTable& t, std::string& why) {
        MdbHandle* mdb = OpenMdb(path, why);
        if (!mdb)
            return false;
        const bool ok = ReadTable(mdb, path, table, t, why);
        mdb_close(mdb);
        return ok;
    });
#else
    (void)table;
    error = "Jet databases cannot be read in this build";
    return false;
#endif
}

bool ReadJetTable(const std::string& path, const std::string& table, JetTable& out, std::string& error)
{
    out = {};
    if (!IsJetFile(path)) {
        error = "not a Jet database: " + path;
        return false;
    }
    // Opened and read in one child.
    JetDatabase db;
    db.path_ = path;
    return db.Read(table, out, error);
}

} // namespace plat
