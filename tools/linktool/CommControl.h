// The terminal's communications control: one serial port with the
// properties and events a forms program expects of it (CommPort, Settings,
// Handshaking, PortOpen, Input, Output, CommEvent and the rest), over
// plat::serial::Port. A receive thread waits for input and hands each event
// to the thread that owns the control (its Qt thread), through OnComm.
#pragma once

#include "platform/serial.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CommControl : public QObject {
public:
    // Event codes (CommEvent).
    enum {
        comEvSend = 1,
        comEvReceive = 2,
        comEvCTS = 3,
        comEvDSR = 4,
        comEvCD = 5,
        comEvRing = 6,
        comEvEOF = 7,
        comEventBreak = 1001,
        comEventCTSTO = 1002,
        comEventDSRTO = 1003,
        comEventFrame = 1004,
        comEventOverrun = 1006,
        comEventCDTO = 1007,
        comEventRxOver = 1008,
        comEventRxParity = 1009,
        comEventTxFull = 1010,
        comEventDCB = 1011,
    };
    // A device that went away while open: an error event of ours.
    static constexpr int kPortLost = 1012;

    explicit CommControl(QObject* parent = nullptr);
    ~CommControl() override;

    // Setters answer false with ErrorDescription() when the control refuses.
    bool SetCommPort(int port);
    int CommPort() const { return m_port; }
    bool SetSettings(const std::string& settings);
    std::string Settings() const { return m_settings; }
    bool SetHandshaking(int handshaking);
    int Handshaking() const { return m_handshaking; }
    bool SetPortOpen(bool open);
    bool PortOpen() const;

    bool DTREnable = false;
    bool RTSEnable = false;
    int InBufferSize = 1024;
    int OutBufferSize = 512;
    int InputLen = 0;
    int InputMode = 0;
    bool NullDiscard = false;
    int RThreshold = 0;
    int SThreshold = 0;

    // Takes what is buffered (up to InputLen bytes; 0: everything).
    std::string Input();
    // Sends bytes; false when the port is closed or the line refuses.
    bool Output(const std::string& bytes);

    int CommEvent() const { return m_event; }
    std::string ErrorDescription() const { return m_error; }

    // Called on the control's thread for every event, CommEvent set.
    std::function<void()> OnComm;

    // The settings text as the line takes it: baud, parity letter (N, E, O,
    // M, S), data bits (5 to 8) and stop bits (1 or 2). False for anything
    // else, 4 data bits and 1.5 stop bits included.
    static bool ParseSettings(const std::string& text, plat::serial::Dcb& dcb);

private:
    void Fire(int code, const std::string& description = {});
    void ReceiveLoop();
    bool Refuse(const std::string& description);
    plat::serial::Dcb LineSettings() const;

    int m_port = 1;
    std::string m_settings = "9600,N,8,1";
    int m_handshaking = 0;
    int m_event = 0;
    std::string m_error;

    plat::serial::Port m_line;
    std::thread m_receiver;
    std::atomic<bool> m_stop{false};
    std::mutex m_inMutex;
    std::string m_in;
};
