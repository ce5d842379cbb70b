/*
 * Serves text commands over a local socket from the program's own Qt event loop. Listen checks the
 * folder, binds the socket and sets a notifier on it; the notifier calls Accept, which admits
 * peers of the same user and gives each to Serve. Serve cuts the incoming bytes into lines and
 * sends back what Answer returns. Commands run inside the read handler, so one that runs a nested
 * event loop can see its connection vanish before it returns.
 */
#include "e2e/TestControl.h"

#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariant>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

QString Errno()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The socket's folder: created 0700 when missing; otherwise it must be ours
// and closed to everyone else, or others could reach (or swap) the socket.
bool CheckFolder(const QByteArray& dir, QString* why)
{
    // lstat does not follow links, so a link to a folder fails the folder test below instead of
    // being judged by its target.
    struct stat st {};
    if (::lstat(dir.constData(), &st) != 0) {
        // mkdir makes the last component only; its parent must exist. The second lstat fills `st`
        // for the checks that follow, which a new folder has to pass as well.
        if (errno != ENOENT || ::mkdir(dir.constData(), 0700) != 0 || ::lstat(dir.constData(), &st) != 0) {
            *why = "cannot create the folder " + QFile::decodeName(dir) + ": " + Errno();
            return false;
        }
    }
    // The mode test looks at the group and other bits: 0750 & 077 is 050, so that folder is
    // refused, while 0700 gives 0.
    if (!S_ISDIR(st.st_mode))
        *why = QFile::decodeName(dir) + " is not a folder";
    else if (st.st_uid != ::geteuid())
        *why = "the folder " + QFile::decodeName(dir) + " belongs to another user";
    else if (st.st_mode & 077)
        *why = "others can enter the folder " + QFile::decodeName(dir) + " (it must be 0700)";
    else
        return true;
    return false;
}

} // namespace

CTestControl::CTestControl(QObject* parent) : QObject(parent) {}

CTestControl::~CTestControl()
{
    // Without a successful Listen there is no socket of this object's to remove.
    if (m_listenFd < 0)
        return;
    // The notifier goes first, because it must not watch a descriptor that is closed or already
    // reused.
    delete m_notifier;
    ::close(m_listenFd);
    QByteArray p = QFile::encodeName(m_path);
    struct stat st {};
    // The path is removed only if it still names a socket; another kind of file put there
    // meanwhile stays.
    if (::lstat(p.constData(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(p.constData());
}

void CTestControl::Register(const QString& name, Command command)
{
    m_commands[name] = std::move(command);
}

bool CTestControl::Listen(const QString& given, QString* why)
{
    auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (m_listenFd >= 0)
        return fail("already listening on " + m_path);
    QString path = given;
    if (!path.startsWith('/')) {
        QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return fail("no runtime folder (XDG_RUNTIME_DIR) for the socket " + given);
        path = runtime + "/" + given;
    }
    QByteArray p = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must leave room for the final zero byte, which the zeroed `addr` supplies, hence >=
    // and not >.
    if (p.isEmpty() || size_t(p.size()) >= sizeof addr.sun_path)
        return fail("the socket path is empty or too long: " + path);
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));

    // "/run/x/test.sock" gives "/run/x"; a slash at position 0 means the socket would lie in the
    // root folder itself.
    int slash = p.lastIndexOf('/');
    QString reason;
    if (!CheckFolder(slash > 0 ? p.left(slash) : QByteArray("/"), &reason))
        return fail(reason);
    struct stat st {};
    if (::lstat(p.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return fail(path + " exists and is not a socket");
        ::unlink(p.constData()); // left by an earlier run
    }

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail("socket: " + Errno());
    // Nobody can connect before listen(), so the socket is 0600 before
    // anyone could try.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(p.constData(), 0600) != 0 ||
        ::listen(fd, 8) != 0) {
        // The text is built before close and unlink, either of which could change errno.
        reason = path + ": " + Errno();
        ::close(fd);
        ::unlink(p.constData());
        return fail(reason);
    }
    // Members are set only once everything has succeeded, so a failed Listen can be tried again.
    m_listenFd = fd;
    m_path = path;
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { Accept(); });
    return true;
}

void CTestControl::Accept()
{
    // One notification may stand for several waiting connections. The listening socket does not
    // block, so accept4 fails once the queue is empty and that ends the loop.
    for (;;) {
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
            ++m_refused;
            std::fprintf(stderr, "test control: refused a connection from uid %ld\n", long(cred.uid));
            ::close(fd);
            continue;
        }
        auto* s = new QLocalSocket(this);
        // After success the QLocalSocket owns the descriptor; until then it has to be closed here.
        if (!s->setSocketDescriptor(qintptr(fd))) {
            ::close(fd);
            delete s;
            continue;
        }
        Serve(s);
    }
}

void CTestControl::Serve(QLocalSocket* s)
{
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    connect(s, &QLocalSocket::readyRead, s, [this, s] {
        // Turns null if the socket is deleted while a command runs, so it is tested before `s` is
        // touched again.
        QPointer<QLocalSocket> alive(s);
        auto drop = [s] {
            // The mark makes later readyRead calls discard their input, since the socket may live
            // on until the error line has been sent.
            s->setProperty("dropped", true);
            s->write("ERR line too long\n");
            s->disconnectFromServer();
        };
        if (s->property("dropped").toBool()) {
            s->readAll();
            return;
        }
        while (alive && s->canReadLine()) {
            // The read is capped, so an overlong line comes back without its newline and the
            // connection is dropped.
            QByteArray raw = s->readLine(kMaxLine + 2);
            if (!raw.endsWith('\n'))
                return drop();
            QString answer = Answer(QString::fromUtf8(raw));
            // A command may run a nested event loop, in which the peer can go.
            if (!alive || s->state() != QLocalSocket::ConnectedState)
                return;
            s->write(answer.toUtf8() + '\n');
            s->flush();
        }
        // Catches a line that has no end yet: without this, a peer that sends no newline could
        // make the buffer grow without limit.
        if (alive && s->bytesAvailable() > kMaxLine)
            drop();
    });
}

QString CTestControl::Answer(const QString& line) const
{
    QString text = line.trimmed();
    QString name = text.section(' ', 0, 0);
    // Everything after the first space, inner spaces included: "click a b" gives the name "click"
    // and the arguments "a b".
    QString args = text.section(' ', 1);
    QString answer;
    if (name == "ping") {
        answer = "OK";
    } else if (name == "commands") {
        // The built-in names are tested before the map, so a registered "ping" is not reached;
        // removeDuplicates keeps it from being listed twice.
        QStringList names{"commands", "ping"};
        for (const auto& [n, command] : m_commands)
            names << n;
        names.sort();
        names.removeDuplicates();
        answer = names.join(' ');
    } else if (auto it = m_commands.find(name); it != m_commands.end()) {
        // An exception must not travel up through Qt's event loop, so it becomes an answer here.
        try {
            answer = it->second(args);
        } catch (const std::exception& e) {
            answer = "ERR " + QString::fromLocal8Bit(e.what());
        } catch (...) {
            answer = "ERR the command failed";
        }
    } else {
        answer = "ERR unknown command";
    }
    // A line end inside an answer would read as the start of a second answer and put the peer out
    // of step.
    return answer.replace('\r', ' ').replace('\n', ' ');
}

QString CTestControl::SocketFromEnvironment()
{
    return qEnvironmentVariable("TESSORA_TEST_SOCKET");
}

QString CTestControl::PicturesFromEnvironment()
{
    return qEnvironmentVariable("TESSORA_TEST_PICTURES");
}
