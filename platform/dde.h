// Dynamic data exchange: a conversation with a server's service and topic
// becomes a connection to a local stream socket in the runtime folder
// ($XDG_RUNTIME_DIR/dde/, else a folder of the user's own under /tmp) named
// after the service and topic, without regard to case ("SPEEDY3.CMD"). One
// execute transaction is the command text followed by its zero byte; texts
// are bytes (the Windows code page), never converted. The server holds the
// socket; a client can only connect while a server holds it, so "the topic
// accepts" also tells that the server is up.
#pragma once

#include <string>
#include <vector>

namespace plat {

// The socket path of a service and topic (folder made when missing); empty
// when the name is too long for a socket.
std::string DdeSocketPath(const std::string& service, const std::string& topic);

// True when a server holds the topic and takes a conversation now.
bool DdeTopicAccepts(const std::string& service, const std::string& topic);

class DdeClient {
public:
    DdeClient() = default;
    ~DdeClient();
    DdeClient(const DdeClient&) = delete;
    DdeClient& operator=(const DdeClient&) = delete;
    // Starts a conversation; false when no server holds the topic.
    bool Connect(const std::string& service, const std::string& topic);
    bool Connected() const { return fd_ >= 0; }
    // One execute, started and not waited for. False without a
    // conversation, for a text holding a zero byte, or when the server has
    // gone (the conversation is then ended).
    bool Execute(const std::string& command);
    // True when the server has ended the conversation (or none exists).
    // Safe to ask from another thread while the conversation stays.
    bool ServerGone() const;
    void Disconnect();

private:
    int fd_ = -1;
};

class DdeServer {
public:
    // Longest execute taken; a longer one ends its conversation.
    static constexpr size_t kMaxExecute = 64 * 1024;

    DdeServer() = default;
    ~DdeServer();
    DdeServer(const DdeServer&) = delete;
    DdeServer& operator=(const DdeServer&) = delete;
    // Holds the topic. A socket left by a server that has ended is replaced;
    // a topic another server holds is refused.
    bool Create(const std::string& service, const std::string& topic);
    // Waits up to `ms` (negative: forever) for the next execute of any
    // conversation, in the order each conversation sent them; false on
    // time-out.
    bool NextExecute(std::string& command, int ms);
    int Conversations() const { return int(clients_.size()); }
    void Close();

private:
    struct Client {
        int fd = -1;
        std::string buffer;
    };
    bool TakeBuffered(std::string& command);
    void Drop(size_t i);
    int fd_ = -1;
    std::string path_;
    std::vector<Client> clients_;
};

} // namespace plat
