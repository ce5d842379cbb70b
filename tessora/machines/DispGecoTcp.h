// GECOTCP: a GeCo tinting machine through the maker's dosing server
// GeCoDosaTcp over two TCP connections: frames go to the server's command
// port; the server connects back to a port we listen on and sends its
// acknowledgements and answers there. A receive thread only cuts what
// arrives into messages and queues them; the user-interface side sends a
// command and waits in the queue (under the cancellable wait dialog) for
// the acknowledgement with its sequence number and for the answer.
#pragma once

#include "tessora/machines/Machine.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plat {
class Process;
}

class CDispGecoTcp : public CMachine {
public:
    CDispGecoTcp();
    ~CDispGecoTcp() override;

    int Open() override;
    int Purge(int count, const int* numbers, const int* quantities, MachineOwner owner) override;
    int Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner) override;
    BOOL IsDispenser() override { return TRUE; }
    BOOL HasTimerSettings() override { return TRUE; }
    BOOL HasServiceWindow() override { return TRUE; }
    int Reset(MachineOwner owner) override;
    int Initialise() override;
    int ShowServiceWindow() override;
    BOOL WantsResultMessage() override;
    void Close(CWnd* mainWnd) override;
    int ReadMachineInfo() override;

    // A frame on the command socket; FALSE when it is closed or the send
    // failed.
    BOOL SendFrame(int code, int seq, const std::string& data);
    // TRUE when the command was acknowledged with ACK (NACK and BUSY are
    // refusals).
    BOOL SendCommand(int code, const std::string& data);
    // TRUE when an answer message with that code arrived within waitMs.
    BOOL ReceiveMessage(int code, int waitMs, std::string& data);
    void Disconnect();
    static std::string Checksum(const std::string& text);
    static std::string LastSocketError(int err);
    // GECOTCP.LOG (with [GECOTCP] Log), and an error box when `box`.
    void GecoLog(const std::string& text, bool box);

    // The port we listen on (after an open; Port_R 0 takes any free one).
    int ListenPort() const { return m_listenPort; }
    bool Connected() const { return m_accepted.load(); }

private:
    struct Settings;
    Settings ReadOpenSettings() const;
    // The receive thread; only a connection from `allowedPeer` is taken,
    // and over this machine's own addresses only one of our own user.
    void ClientThread(const std::string& allowedPeer);
    // Runs a series of commands under the cancellable wait dialog; message
    // boxes wait until it has ended.
    int Exchange(const std::function<int()>& work);
    // Looks at the queue until `look` finds something, the time is up or
    // the operator cancels.
    bool WaitQueue(int ms, const std::function<bool()>& look);
    bool Cancelled() const;
    void ShowPending();
    void CloseSockets();
    void StopListening();
    bool ReadCanisters(std::vector<int>& answered, std::vector<std::string>& data);
    // The canister keys from the server; false when the operator cancelled.
    bool RefreshCanisters();

    int m_sockWrite = -1;
    // Open only while the server's connection is awaited: the receive
    // thread closes it once that connection is taken.
    std::atomic<int> m_sockListen{-1};
    bool m_readSide = false; // the connection back was set up by an open
    std::atomic<int> m_sockServer{-1};
    int m_listenPort = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_accepted{false};
    std::atomic<bool> m_serverGone{false}; // the server closed its connection
    std::mutex m_queueMutex;
    std::condition_variable m_queueCv;
    std::deque<std::string> m_queue;
    std::mutex m_sendMutex;
    const std::function<bool()>* m_active = nullptr;
    std::atomic<bool> m_cancelled{false};
    bool m_lastCancelled = false; // the last exchange was cancelled
    std::atomic<bool> m_inExchange{false};
    std::vector<std::string> m_pendingBoxes;
    std::unique_ptr<plat::Process> m_server; // the server we started
};
