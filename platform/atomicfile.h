// Whole-file replacement that survives a crash or a kill at any moment: the
// file holds either its old content or the new one, never a part of it.
//
// The content goes to a temporary ".NAME.XXXXXX" beside the file, is flushed
// to the disk, renamed over the file, and the folder is flushed so that the
// rename itself is kept. While it is written, the temporary is locked
// (flock); a temporary of ours that is no longer locked was left by a writer
// that died, and the next write of that file removes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Replaces the file at `path` (an exact path; a symbolic link is followed
// and its target replaced) by `data`. An existing file keeps its permissions
// (and owner, for root); a new one gets 0666 less the umask. Fails, leaving
// the file as it was, when the folder is missing or not writable, or when the
// file is read-only (no write permission bit at all, as the Windows attribute
// is) or not a regular file. `written` receives the path actually replaced.
bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* written = nullptr);

// The whole content of the file at `path`, bytes as they stand. False, with
// `out` untouched, when the file cannot be opened or read (a folder, say).
bool ReadWholeFile(const std::string& path, std::string& out);

// Copies the file at `source` over `target` as WriteFileAtomic writes: the
// copy is made whole in a locked temporary beside the target, takes
// `mode` (permission bits) and, when `keepTime`, the source's time of
// change, and only then the target's name. A failed copy (a full disk, a
// read error) leaves the target byte for byte and no temporary; `error`
// then says why. A symbolic link at the target is followed.
bool CopyFileAtomic(const std::string& source, const std::string& target, unsigned mode, bool keepTime,
                    std::string* error = nullptr);

// Many files replaced whole together (a package's folder): each copy is
// made in a locked temporary beside its target, as CopyFileAtomic makes
// it; Commit then flushes them with one sync of their file system, renames
// each over its target and flushes their folders (or leaves that to a
// FolderFlushBatch). A copy not committed (an abort, an exception) is
// dropped and its target stays as it was. Each pending copy holds a
// descriptor: commit every few hundred.
class AtomicCopies {
public:
    AtomicCopies() = default;
    ~AtomicCopies();
    AtomicCopies(const AtomicCopies&) = delete;
    AtomicCopies& operator=(const AtomicCopies&) = delete;
    // The copy made, or false (with why) and nothing left behind.
    bool Add(const std::string& source, const std::string& target, unsigned mode, bool keepTime,
             std::string* error = nullptr);
    // The targets that could not be replaced; each stays as it was.
    std::vector<std::string> Commit();
    size_t Pending() const { return pending_.size(); }

private:
    struct Copy {
        std::string target, temporary;
        int fd = -1;
    };
    std::vector<Copy> pending_;
};

// A new empty temporary ".NAME.XXXXXX" beside `path`, locked as
// WriteFileAtomic's are while the returned descriptor stays open, for a
// file another writer (a library) fills and ReplaceWithFile then puts in
// place. A writer killed meanwhile leaves it unlocked, and the next write
// or sweep of `path` removes it. -1 when it cannot be made.
int CreateTemporaryBeside(const std::string& path, std::string& temporary);

// Puts a finished file written by someone else (a library, a compaction)
// in place of `target`: the file is flushed to the disk, renamed over the
// target and the folder flushed, so a crash leaves the old file or the new
// one. Both must lie on one file system. False leaves both as they were.
bool ReplaceWithFile(const std::string& finished, const std::string& target);

// Flushing a folder keeps the renames done in it so far through a crash. A
// caller that puts many finished files in place in a few folders, with no
// step between that needs an earlier rename kept, holds a batch: while it
// lives (on its thread), ReplaceWithFile leaves the flush of the folder to
// it, and it flushes each of those folders once as it ends. A crash before
// that may find any of the files old, each one whole. A batch within a
// batch leaves the flushes to the outer one.
class FolderFlushBatch {
public:
    FolderFlushBatch();
    ~FolderFlushBatch();
    FolderFlushBatch(const FolderFlushBatch&) = delete;
    FolderFlushBatch& operator=(const FolderFlushBatch&) = delete;
    // True when a batch of this thread takes the flush of `dir` on.
    static bool Defer(const std::string& dir);

private:
    bool outermost_;
    std::vector<std::string> folders_;
};

// Removes the temporaries ".NAME.XXXXXX" of `path` left by writers that
// died (unlocked, ours). WriteFileAtomic calls it; exposed for tests and for
// callers that want a tidy folder before listing it.
void SweepStaleTemporaries(const std::string& path);
// The same for every file of the folder, with one listing of it.
void SweepStaleTemporariesIn(const std::string& folder);

} // namespace plat
