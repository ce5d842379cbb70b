// Mailslots: a Windows mailslot name ("\\.\mailslot\NAME") becomes a Unix
// datagram socket in the runtime folder ($XDG_RUNTIME_DIR, else a folder of
// the user's own under /tmp). One write is one message. The reading side
// (the outside program, here our stand-ins) creates the slot; a writer can
// only open a slot that exists.
#pragma once

#include <string>

namespace plat {

// The socket path of a mailslot name (folder made when missing).
std::string MailslotPath(const std::string& name);

// True when a reader holds the slot now.
bool MailslotExists(const std::string& name);

class MailslotWriter {
public:
    MailslotWriter() = default;
    ~MailslotWriter();
    MailslotWriter(const MailslotWriter&) = delete;
    MailslotWriter& operator=(const MailslotWriter&) = delete;
    // Opens an existing slot; false when nobody reads it.
    bool Open(const std::string& name);
    // One message; false when it did not go whole.
    bool Write(const std::string& bytes);
    void Close();

private:
    int fd_ = -1;
};

class MailslotReader {
public:
    MailslotReader() = default;
    ~MailslotReader();
    MailslotReader(const MailslotReader&) = delete;
    MailslotReader& operator=(const MailslotReader&) = delete;
    // Creates the slot (a stale socket of an ended reader is replaced; a
    // slot that another reader holds is refused).
    bool Create(const std::string& name);
    // Waits up to `ms` (negative: forever) for one message; false on time-out.
    bool Read(std::string& message, int ms);
    void Close();

private:
    int fd_ = -1;
    std::string path_;
};

} // namespace plat
