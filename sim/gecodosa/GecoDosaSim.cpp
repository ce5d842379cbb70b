/*
 * Serves one driver at a time over two TCP connections, on a thread of its own. Start opens the
 * command port and takes the name; Serve then reads that port, has FrameCutter cut the bytes into
 * frames and gives them to Handle one by one. Acknowledgements and answers leave through m_back,
 * the connection that command 01 opens, and are dropped while there is none. SIM.INI steers the
 * replies, and a dispense writes the lowered levels back to it. Sockets and sequence number belong
 * to the serving thread while it runs; m_received is shared under m_mutex.
 */
#include "sim/gecodosa/GecoDosaSim.h"

#include "platform/atomicfile.h"
#include "platform/profile.h"
#include "platform/systemname.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// Defined here so that the header needs only the declaration. Start creates it and Stop deletes
// it.
struct GecoDosa::NameHold {
    plat::SystemNameHold hold;
};

namespace {

// The link as the dosing program speaks it, from the format alone: a frame
// is "<sender><seq><code>" (two decimal digits each), the data, "@" and two
// upper-case hexadecimal digits of the byte sum of all before them.
std::string SumOf(const std::string& text)
{
    unsigned sum = 0;
    // Read as unsigned char, so that bytes above 127 add their full value where char is signed.
    // For "010500@" the sum is 358, modulo 256 that is 102, and the digits are "66".
    for (unsigned char c : text)
        sum += c;
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", sum % 256);
    return hex;
}

// The remainders keep both numbers at two digits, since ReadCommand's layout counts on fixed
// places. ServerFrame(0, 5, "") gives "010500@66".
std::string ServerFrame(int code, int seq, const std::string& data)
{
    char head[16];
    std::snprintf(head, sizeof head, "01%02d%02d", seq % 100, code % 100);
    const std::string body = head + data + "@";
    return body + SumOf(body);
}

struct Command {
    int sender = 0, seq = 0, code = 0;
    std::string data; // from the seventh character up to "@", trimmed
    bool sumOk = false;
};

// Fails only on a head that is too short or not six digits. A wrong sum still returns true with
// sumOk false, so that Handle can refuse the frame with 99 under its own sequence number.
bool ReadCommand(const std::string& frame, Command& c)
{
    if (frame.size() <= 6)
        return false;
    for (size_t i = 0; i < 6; ++i)
        if (frame[i] < '0' || frame[i] > '9')
            return false;
    auto two = [&](size_t at) { return (frame[at] - '0') * 10 + (frame[at + 1] - '0'); };
    c.sender = two(0);
    c.seq = two(2);
    c.code = two(4);
    const size_t at = frame.find('@', 6);
    std::string data = frame.substr(6, at == std::string::npos ? std::string::npos : at - 6);
    const size_t first = data.find_first_not_of(' ');
    // Data of blanks alone becomes empty; otherwise the blanks at both ends go and those inside
    // stay.
    data = first == std::string::npos ? std::string() : data.substr(first, data.find_last_not_of(' ') + 1 - first);
    c.data = data;
    // The sum covers the "@" itself. The comparison is by text, so lower-case digits or anything
    // after the two digits make it fail.
    c.sumOk = at != std::string::npos && frame.substr(at + 1) == SumOf(frame.substr(0, at + 1));
    return true;
}

// Frames end two characters after their "@"; pieces are joined, a runaway
// without an end is dropped.
class FrameCutter {
public:
    std::vector<std::string> Feed(const std::string& bytes)
    {
        buf_ += bytes;
        std::vector<std::string> out;
        // An "@" whose two digits have not both arrived stays in the buffer for the next call: in
        // "020500@6" it stands at 6, and 6 + 3 is more than the 8 bytes present.
        for (size_t at; (at = buf_.find('@')) != std::string::npos && at + 3 <= buf_.size();) {
            out.push_back(buf_.substr(0, at + 3));
            buf_.erase(0, at + 3);
        }
        // Whole frames are already out at this point, so only an unfinished tail can be this long.
        if (buf_.size() > 4096)
            buf_.clear();
        return out;
    }
    void Clear() { buf_.clear(); }

private:
    std::string buf_;
};

// "%g" with a point, as the server writes numbers.
std::string Number(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%g", v);
    std::string s = b;
    // The number goes into a comma-separated answer, where a locale's decimal comma would read as
    // one more field.
    for (char& c : s)
        if (c == ',')
            c = '.';
    return s;
}

// The formula file as the dosing program reads it, from the format alone:
// "key=value" lines each ended by a line feed, the keys in their order.
struct FileComponent {
    std::string code;
    // The number in brackets from ComponentUnit; Dispense divides by it.
    double fraction = 1;
    long quantity = 0;
};
struct FileFormula {
    std::string code;
    int cans = 1;
    std::vector<FileComponent> components;
};

// Walks the lines once with i, which moves on only when a line matches, so a missing, extra or
// misplaced line fails the whole file. On failure f may be partly filled and must not be used.
bool ReadFormulaFile(const std::string& text, FileFormula& f)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos)
            return false; // every line ends with a line feed
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    size_t i = 0;
    // The value of the next line, which must carry `key`; "\x01" when not.
    auto value = [&](const std::string& key) {
        // The marker tells a missing line from a key with an empty value, which some keys may
        // have. A mismatch leaves i where it is.
        if (i >= lines.size() || lines[i].compare(0, key.size() + 1, key + "=") != 0)
            return std::string("\x01");
        return lines[i++].substr(key.size() + 1);
    };
    auto exactly = [&](const std::string& line) { return i < lines.size() && lines[i] == line ? (++i, true) : false; };
    auto whole = [](const std::string& v) {
        return !v.empty() && v.find_first_not_of("0123456789") == std::string::npos;
    };
    auto hex = [](const std::string& v) {
        return !v.empty() && v.find_first_not_of("0123456789ABCDEF") == std::string::npos;
    };
    auto given = [](const std::string& v) { return !v.empty() && v != "\x01"; };
    if (!exactly("[FORMULA]"))
        return false;
    const std::string count = value("NumComponents");
    if (!whole(count) || !exactly("NumBases=1"))
        return false;
    // Each call of value() takes a line, so the order of these declarations is the order of the
    // keys in the file.
    const std::string system = value("System"), brand = value("Brand");
    f.code = value("Code");
    if (!given(system) || !given(brand) || !given(f.code) || !exactly("Version=0"))
        return false;
    const std::string base = value("Description"), rgb = value("RGBCode"), size = value("CanSize"),
                      max = value("CanSizeMax"), unit = value("CanSizeUnit"), cans = value("CanNumber");
    // The unit line must be there but may be empty; the other texts need a value.
    if (!given(base) || !hex(rgb) || !given(size) || !given(max) || unit == "\x01" || !whole(cans))
        return false;
    f.cans = std::atoi(cans.c_str());
    // The chain runs left to right and takes one line per test, so its order matters as well.
    if (!exactly("[BASE]") || !exactly("BaseCode=BASE") || !exactly("Description=Base") || !exactly("RGBCode=00") ||
        !exactly("BaseEnabled=false") || value("BaseUnit") == "\x01" || !given(value("BaseQuantity")))
        return false;
    while (exactly("[COMPONENT]")) {
        FileComponent c;
        c.code = value("ComponentCode");
        const std::string descr = value("Description"), color = value("RGBCode");
        if (!given(c.code) || descr == "\x01" || !hex(color) || !exactly("ComponentEnabled=true"))
            return false;
        const std::string fraction = value("ComponentUnit"), quantity = value("ComponentQuantity");
        // At least three characters, so "[]" is refused.
        if (fraction.size() < 3 || fraction.front() != '[' || fraction.back() != ']' || !whole(quantity))
            return false;
        // "[48]" gives 48. Text that is no number gives 0, which Dispense treats as 1.
        c.fraction = std::atof(fraction.substr(1, fraction.size() - 2).c_str());
        c.quantity = std::atol(quantity.c_str());
        f.components.push_back(c);
    }
    // The loop stops at the first line that opens no component, so lines left over fail here, as
    // does a NumComponents that differs from the blocks read.
    return i == lines.size() && f.components.size() == size_t(std::atoi(count.c_str()));
}

void SendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (fd >= 0 && sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed peer
        // an error return instead of a SIGPIPE that would end the process.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}

void Pause(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

GecoDosa::GecoDosa(std::string folder) : m_folder(std::move(folder))
{
    // File names are appended directly to the folder. An empty folder stays empty and means the
    // current directory.
    if (!m_folder.empty() && m_folder.back() != '/')
        m_folder += '/';
}

GecoDosa::~GecoDosa()
{
    Stop();
}

std::string GecoDosa::Ini(const char* key, const std::string& def) const
{
    return plat::ProfileGet("Sim", key, def, m_folder + "SIM.INI");
}

bool GecoDosa::Listed(const char* key, int code) const
{
    std::string list = Ini(key);
    std::istringstream in(list);
    std::string item;
    // Compared as numbers, so "06" and "6" both match code 6. Empty items are skipped because atoi
    // would read them as 0.
    while (std::getline(in, item, ','))
        if (!item.empty() && std::atoi(item.c_str()) == code)
            return true;
    return false;
}

bool GecoDosa::Start(std::string* error)
{
    plat::ProfileFlushCache();
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Loopback only, so other machines cannot connect.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(std::atoi(Ini("Port", "5001").c_str())));
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 2) != 0) {
        if (error)
            *error = std::string("cannot listen: ") + std::strerror(errno);
        return false;
    }
    // With port 0 the system picks a free one; asking the socket gives Port() the real number.
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    // The name says "running": taken only once the port listens.
    const std::string caption = Ini("Caption", "GeCoDosaTCP");
    m_name = new NameHold;
    if (!m_name->hold.Acquire(caption)) {
        if (error)
            *error = "another server holds the name " + caption;
        return false;
    }
    // Started last, when the socket and the name it relies on are in place. After an earlier
    // failure, Stop or the destructor releases what was opened.
    m_thread = std::thread([this] { Serve(); });
    return true;
}

// May be called more than once; the destructor calls it again. The thread is joined before the
// sockets are closed because Serve and Handle use them without a lock.
void GecoDosa::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (int* fd : {&m_listen, &m_conn, &m_back})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    delete m_name;
    m_name = nullptr;
}

std::vector<std::string> GecoDosa::Received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

void GecoDosa::Serve()
{
    FrameCutter framer;
    while (!m_stop) {
        pollfd p[2] = {{m_listen, POLLIN, 0}, {m_conn, POLLIN, 0}};
        // The second entry counts only while a driver is connected. The 100 ms limit lets an idle
        // loop notice m_stop.
        int r = ::poll(p, m_conn >= 0 ? 2 : 1, 100);
        if (r <= 0)
            continue;
        if (p[0].revents & POLLIN) {
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            int c = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
            if (c >= 0) {
                // One driver at a time: a new one takes over.
                if (m_conn >= 0)
                    ::close(m_conn);
                if (m_back >= 0)
                    ::close(m_back);
                m_back = -1;
                m_conn = c;
                char b[INET_ADDRSTRLEN] = {};
                ::inet_ntop(AF_INET, &peer.sin_addr, b, sizeof b);
                // Kept for command 01, which connects back to the address the driver came from.
                m_peer = b;
                // Half a frame from the previous driver must not join the first bytes of the new
                // one.
                framer.Clear();
            }
            continue;
        }
        // Hang-up and error are taken too, so that recv reports them and the socket is closed
        // instead of waking poll again and again.
        if (m_conn >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[4096];
            ssize_t n = ::recv(m_conn, buf, sizeof buf, 0);
            if (n <= 0) {
                ::close(m_conn);
                m_conn = -1;
                continue;
            }
            for (const std::string& f : framer.Feed(std::string(buf, size_t(n))))
                Handle(f);
        }
    }
}

void GecoDosa::SendBack(const std::string& bytes)
{
    if (bytes.empty())
        return;
    // The pause makes it likely that the driver gets the halves in separate reads. A single byte
    // cannot be split.
    if (Ini("Split", "0") != "0" && bytes.size() > 1) {
        SendAll(m_back, bytes.substr(0, bytes.size() / 2));
        Pause(30);
        SendAll(m_back, bytes.substr(bytes.size() / 2));
    } else {
        SendAll(m_back, bytes);
    }
}

void GecoDosa::Reply(const std::string& ack, const std::string& answer)
{
    // The delay before answers, for every code or those of DelayCodes.
    int delay = std::atoi(Ini("Delay", "0").c_str());
    // The code of an answer stands at characters 4 and 5, so "010319..." is matched as 19. When
    // DelayCodes is set, a reply without an answer is not delayed.
    if (!Ini("DelayCodes").empty() &&
        (answer.size() < 6 || !Listed("DelayCodes", std::atoi(answer.substr(4, 2).c_str()))))
        delay = 0;
    // In one piece the acknowledgement has to wait out the delay together with the answer, and the
    // junk comes before both.
    if (Ini("Join", "0") != "0" && !answer.empty()) {
        Pause(delay);
        SendBack(Ini("Junk") + ack + answer);
        return;
    }
    SendBack(ack);
    if (answer.empty())
        return;
    Pause(delay);
    SendBack(Ini("Junk") + answer);
}

void GecoDosa::Handle(const std::string& frame)
{
    plat::ProfileFlushCache();
    {
        // Recorded before any check, so that damaged frames and those left unanswered show up as
        // well.
        std::lock_guard lock(m_mutex);
        m_received.push_back(frame);
    }
    {
        std::ofstream log(m_folder + "RECEIVED.LOG", std::ios::app | std::ios::binary);
        log << frame << "\n";
    }
    Command m;
    // An unreadable head or a sender other than 02 gets no reply at all.
    if (!ReadCommand(frame, m) || m.sender != 2)
        return;
    if (m.code == 0)
        return; // the driver's acknowledgement of one of our answers
    const bool checksumOk = m.sumOk;

    // Done before the checksum and the lists below are looked at, since even a 99 or 98 needs this
    // connection to travel on.
    if (m.code == 1) {
        // "(,port)": connect back to the driver.
        int port = std::atoi(m.data.c_str() + (m.data.find(',') == std::string::npos ? 0 : m.data.find(',') + 1));
        if (m_back >= 0)
            ::close(m_back);
        m_back = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Held back until the test says so (at most a minute).
        const std::string when = Ini("ConnectWhen");
        for (int i = 0; !when.empty() && i < 6000 && ::access(when.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string from = Ini("ConnectFrom");
        if (!from.empty()) {
            sockaddr_in src{};
            src.sin_family = AF_INET;
            ::inet_pton(AF_INET, from.c_str(), &src.sin_addr);
            ::bind(m_back, reinterpret_cast<sockaddr*>(&src), sizeof src);
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        ::inet_pton(AF_INET, m_peer.c_str(), &to.sin_addr);
        if (::connect(m_back, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(m_back);
            // A failed connect leaves no way back, so this command's own acknowledgement is
            // dropped too.
            m_back = -1;
        }
    }
    // An acknowledgement repeats the driver's sequence number, while answers count with m_seq.
    auto ack = [&](int code) { return ServerFrame(code, m.seq, ""); };
    // A code in several lists follows this order: Silent, then Nack, then Busy. Commands stopped
    // here have no further effect, so a refused dispense lowers no level.
    if (Listed("Silent", m.code))
        return;
    if (!checksumOk || Listed("Nack", m.code)) {
        Reply(ack(99), "");
        return;
    }
    if (Listed("Busy", m.code)) {
        Reply(ack(98), "");
        return;
    }
    std::string data;
    bool answers = true;
    switch (m.code) {
    case 1:
    case 18:
        answers = false;
        break;
    case 2:
        data = Ini("InitError");
        break;
    case 3:
        // Acknowledged first, because the close takes away the connection the reply uses.
        Reply(ack(0), "");
        if (m_back >= 0)
            ::close(m_back);
        m_back = -1;
        return;
    case 6: {
        int n = std::atoi(m.data.c_str());
        std::string e = plat::ProfileGet("Canisters", std::to_string(n), "", m_folder + "SIM.INI");
        // An unknown canister gets an answer without data. The entry "1=RED;1.5;2;0.2" gives
        // "(01,RED,0,0,0,1.5,2,0.2)".
        if (!e.empty()) {
            std::istringstream in(e);
            std::string f[4];
            for (auto& x : f)
                std::getline(in, x, ';');
            // "(nn,code,,,,level,capacity,reserve)" in litres.
            char head[16];
            std::snprintf(head, sizeof head, "%02d", n % 100);
            data = std::string("(") + head + "," + f[0] + ",0,0,0," + Number(std::atof(f[1].c_str())) + "," +
                   Number(std::atof(f[2].c_str())) + "," + Number(std::atof(f[3].c_str())) + ")";
        }
        break;
    }
    case 14:
    case 15:
    case 16:
    case 17:
        break;
    case 19:
        // Runs before the acknowledgement goes out, and also for a code in NoAnswer or CutAnswer:
        // the levels are lowered although the driver never gets a whole answer.
        data = Dispense();
        break;
    default:
        Reply(ack(99), "");
        return;
    }
    if (!answers || Listed("NoAnswer", m.code)) {
        Reply(ack(0), "");
        return;
    }
    // Runs from 1 to 99 and back to 1, so 0 is never sent. Only commands that get an answer move
    // it.
    m_seq = m_seq >= 99 ? 1 : m_seq + 1;
    const std::string answer = ServerFrame(m.code, m_seq, data);
    if (Listed("CutAnswer", m.code)) {
        // Half the answer, then the server goes away.
        Reply(ack(0), "");
        // Sent directly, so Split, Junk and Delay do not touch the cut piece.
        SendAll(m_back, answer.substr(0, answer.size() / 2));
        for (int* fd : {&m_back, &m_conn})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        return;
    }
    Reply(ack(0), answer);
}

// Returns the data of the answer: "(9)" for a formula that cannot be read, the set Result if it is
// not 0, otherwise "(0)" followed by a group for each component with an amount left over. The
// early returns come before the log and the canisters are touched.
std::string GecoDosa::Dispense()
{
    std::string text; // empty, and so refused, when there is none
    plat::ReadWholeFile(Ini("FileFormula"), text);
    FileFormula formula;
    if (!ReadFormulaFile(text, formula))
        return "(9)";
    const std::string result = Ini("Result", "0");
    if (result != "0")
        return "(" + result + ")";
    if (Ini("EmptyAnswer", "0") != "0")
        return "";
    // "CODE:amount,CODE:amount" left in the canisters.
    std::string left = Ini("Undispensed");
    std::string answer = "(0)";
    const double unit = std::atof(Ini("Unit", "1").c_str());
    std::ofstream log(Ini("FileLog", m_folder + "LogGeco.gec"), std::ios::app | std::ios::binary);
    log << "Formula " << formula.code << " x" << formula.cans << "\n";
    for (const FileComponent& c : formula.components) {
        long notDone = 0;
        std::istringstream in(left);
        std::string item;
        while (std::getline(in, item, ','))
            if (item.rfind(c.code + ":", 0) == 0)
                notDone = std::atol(item.c_str() + c.code.size() + 1);
        if (notDone)
            answer += "(" + c.code + "," + std::to_string(notDone) + ",0)";
        // With quantity 115, 15 left over, unit 1, fraction 2 and 3 cans: 100 / 2 / 1000 * 3 =
        // 0.15 litres. A fraction of 0 or less and a can count of 0 both count as 1.
        const double litres = double(c.quantity - notDone) * unit / (c.fraction > 0 ? c.fraction : 1) / 1000.0 *
                              std::max(formula.cans, 1);
        log << "  " << c.code << " " << c.quantity - notDone << "\n";
        // Lower the level of the first canister of the colorant.
        for (int n = 1; n <= 99; ++n) {
            std::string e = plat::ProfileGet("Canisters", std::to_string(n), "", m_folder + "SIM.INI");
            if (e.rfind(c.code + ";", 0) != 0)
                continue;
            std::istringstream fields(e);
            std::string x[4];
            for (auto& v : x)
                std::getline(fields, v, ';');
            // Stops at 0 when the dose is larger than the content. The 0.15 litres above turn
            // "RED;1.5;2;0.2" into "RED;1.35;2;0.2".
            double level = std::max(0.0, std::atof(x[1].c_str()) - litres);
            std::string value = x[0] + ";" + Number(level) + ";" + x[2] + ";" + x[3];
            ::WritePrivateProfileString("Canisters", std::to_string(n).c_str(), value.c_str(),
                                        (m_folder + "SIM.INI").c_str());
            // One canister bears the whole amount, even if another holds the same colorant.
            break;
        }
    }
    return answer;
}

} // namespace sim
