/*
 * Drives CTestControl over a real local socket: its commands and answers, the permissions of
 * socket and folder, the refusal of other users and the limit on line length. The server lives in
 * the test process, and Ask talks to it from there through a QLocalSocket. AskAsNobody forks a
 * client under another user id and brings its result back as an exit status. Server and clients
 * share the fixture's path, so Listen has to come before either of them.
 */
#include "e2e/TestControl.h"
#include "platform/testing/WaitFor.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// Creates the application object that Qt's sockets need for their events, before the first test
// runs.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // QCoreApplication keeps references to argc and argv, so they must live as long as it
        // does; locals would dangle once SetUp returned.
        static int argc = 1;
        static char name[] = "e2e_tests";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
};

// Registered during static initialization, so it is in place before the tests are run. The
// framework takes ownership of the environment.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

using plat::test::WaitFor;

// Uses lstat so that a symbolic link is reported as itself. A missing path gives 0, which no
// existing file has because the type bits are part of the mode.
mode_t Mode(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// How a client run as another user fared.
// The child's other exits say which step failed.
enum Outcome {
    // These values travel as the child's exit status, which holds 0 to 255.
    Answered = 10,
    ClosedUnanswered,
    ConnectRefused,
    ChildFailed,
    NoUser,
    ConnectFailed,
    NoAnswerInTime,
    ChildHung,
    ChildKilled
};

class TestControl : public ::testing::Test {
protected:
    // Sets only the names: the run folder is not made here, so Listen has to create it unless a
    // test does so first.
    void SetUp() override
    {
        run = tmp.path() + "/run";
        path = run + "/control.sock";
    }
    // Sends `line` from a client of this process; the answer, or "(closed)".
    QString Ask(QLocalSocket& s, const QByteArray& line)
    {
        // An open connection is used again, so several questions on one socket also test that the
        // server keeps serving it.
        if (s.state() != QLocalSocket::ConnectedState) {
            s.connectToServer(path);
            if (!WaitFor([&s] { return s.state() == QLocalSocket::ConnectedState; }))
                return "(no connection)";
        }
        s.write(line);
        // Either a full line or a disconnect ends the wait. The buffer is looked at again
        // afterwards because a server that answers and then closes can leave its last line there.
        WaitFor([&s] { return s.canReadLine() || s.state() != QLocalSocket::ConnectedState; });
        return s.canReadLine() ? QString::fromUtf8(s.readLine()).trimmed() : QString("(closed)");
    }
    // Connects as the user "nobody" from a child process, while this process
    // serves, and asks "ping".
    Outcome AskAsNobody()
    {
        // The user is looked up and the path encoded before the fork, as these calls may allocate
        // or take locks and so do not belong in the child.
        const passwd* pw = ::getpwnam("nobody");
        if (!pw)
            return ChildFailed;
        uid_t uid = pw->pw_uid;
        gid_t gid = pw->pw_gid;
        QByteArray p = QFile::encodeName(path);
        // Generous: the serving parent may be slow under a loaded
        // sanitizer run.
        const int answerMs = plat::test::Scaled(30000);
        pid_t pid = ::fork();
        // Groups go first and the user id last: once the process has stopped being root it may no
        // longer change the others.
        if (pid == 0) {
            // Only async-signal-safe calls in the child.
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(NoUser);
            int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // Zeroed first, so the path copied in below is followed by a terminating NUL.
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
            // EACCES means the file permissions stopped the client before the server saw it; other
            // errors are kept apart, so a missing socket does not pass for a refusal.
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
                ::_exit(errno == EACCES ? ConnectRefused : ConnectFailed);
            // The server may close before the line is written: a plain
            // write would die of SIGPIPE instead of saying so.
            if (::send(fd, "ping\n", 5, MSG_NOSIGNAL) != 5)
                ::_exit(ClosedUnanswered); // already closed on us
            pollfd pf{fd, POLLIN, 0};
            if (::poll(&pf, 1, answerMs) != 1)
                ::_exit(NoAnswerInTime);
            char buf[16];
            ::_exit(::read(fd, buf, sizeof buf) > 0 ? Answered : ClosedUnanswered);
        }
        int status = 0;
        // Polls with WNOHANG because the child waits for an answer from this very process: a
        // blocking wait would stop the server and leave both stuck.
        if (!WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 60000)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return ChildHung;
        }
        // An exit status of 10 becomes Answered, for example; a child ended by a signal has no
        // exit status to read.
        return WIFEXITED(status) ? Outcome(WEXITSTATUS(status)) : ChildKilled;
    }

    QTemporaryDir tmp;
    QString run, path;
};

} // namespace

TEST_F(TestControl, AnswersItsOwnAndRegisteredCommands)
{
    CTestControl control;
    control.Register("echo", [](const QString& args) { return "<" + args + ">"; });
    // An exception from a handler must become an ERR answer and leave the connection usable, as
    // the next question shows.
    control.Register("boom", [](const QString&) -> QString { throw std::runtime_error("broken"); });
    // An answer is one line on the wire, so line breaks inside it become spaces; a raw one would
    // be read as the answer to the next question.
    control.Register("lines", [](const QString&) { return QString("one\ntwo\r\n"); });
    QString why;
    ASSERT_TRUE(control.Listen(path, &why)) << why.toStdString();
    EXPECT_EQ(control.SocketPath(), path);

    QLocalSocket s;
    EXPECT_EQ(Ask(s, "ping\n"), "OK");
    // The list is sorted and mixes the built-in commands with those registered above.
    EXPECT_EQ(Ask(s, "commands\n"), "boom commands echo lines ping");
    EXPECT_EQ(Ask(s, "echo a b\n"), "<a b>");
    EXPECT_EQ(Ask(s, "echo\n"), "<>");
    EXPECT_EQ(Ask(s, "lines\n"), "one two");
    EXPECT_EQ(Ask(s, "boom\n"), "ERR broken");
    EXPECT_EQ(Ask(s, "nosuch x\n"), "ERR unknown command");
    // The same dispatch can be called directly, without a socket.
    EXPECT_EQ(control.Answer("echo x"), "<x>");
}

TEST_F(TestControl, SocketIsOpenToItsUserOnly)
{
    {
        CTestControl control;
        ASSERT_TRUE(control.Listen(path));
        EXPECT_EQ(Mode(run), mode_t(S_IFDIR | 0700));
        EXPECT_EQ(Mode(path), mode_t(S_IFSOCK | 0600));
        // The socket goes with its server.
    }
    // Mode 0 says that nothing is left at the path.
    EXPECT_EQ(Mode(path), mode_t(0));

    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    // Each case spoils a fresh folder in one way. The lambdas read run and path when called, so
    // they act on the values the loop below has set by then.
    std::vector<Case> refused = {
        {"a folder others can enter", [&] { ::chmod(QFile::encodeName(run).constData(), 0755); }},
        {"a file that is no socket",
         [&] {
             QFile f(path);
             f.open(QIODevice::WriteOnly);
             f.write("data");
         }},
    };
    // Giving a folder to another user takes root, so this case joins the list only then.
    if (::geteuid() == 0)
        refused.push_back(
            {"a folder of another user", [&] { ::chown(QFile::encodeName(run).constData(), 65534, 65534); }});
    for (const Case& c : refused) {
        QTemporaryDir fresh;
        run = fresh.path() + "/run";
        path = run + "/control.sock";
        ::mkdir(QFile::encodeName(run).constData(), 0700);
        c.prepare();
        CTestControl control;
        QString why;
        EXPECT_FALSE(control.Listen(path, &why)) << c.what;
        EXPECT_FALSE(why.isEmpty()) << c.what;
        EXPECT_FALSE(S_ISSOCK(Mode(path))) << c.what;
        // Reached by the case that put a file at the path: its 4 bytes "data" must survive the
        // refused Listen.
        if (S_ISREG(Mode(path))) {
            EXPECT_EQ(QFile(path).size(), 4) << "a file in the way is left as it was";
        }
    }

    // A bare name lands in the runtime folder, and needs one.
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tmp.path() + "/xdg"));
    ::mkdir(QFile::encodeName(tmp.path() + "/xdg").constData(), 0700);
    {
        CTestControl control;
        ASSERT_TRUE(control.Listen("tessora-e2e/control.sock"));
        EXPECT_EQ(control.SocketPath(), tmp.path() + "/xdg/tessora-e2e/control.sock");
        EXPECT_EQ(Mode(tmp.path() + "/xdg/tessora-e2e"), mode_t(S_IFDIR | 0700));
    }
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(CTestControl().Listen("control.sock"));
    // Put back only if it was set before, so that unset does not turn into empty.
    if (!runtime.isNull())
        qputenv("XDG_RUNTIME_DIR", runtime);
}

TEST_F(TestControl, RefusesAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    CTestControl control;
    ASSERT_TRUE(control.Listen(path));
    // As created, another user cannot even reach the socket.
    EXPECT_EQ(AskAsNobody(), ConnectRefused);

    // Opened up by mistake, the connection is still closed unanswered.
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);
    ::chmod(QFile::encodeName(run).constData(), 0777);
    ::chmod(QFile::encodeName(path).constData(), 0777);
    // The temporary folder, the run folder and the socket all had to be opened, since any one of
    // them could stop the client earlier. The result is the same whether the close came before or
    // after the line was sent.
    EXPECT_EQ(AskAsNobody(), ClosedUnanswered);
    // The first attempt failed in connect and never reached the server, so it does not count.
    EXPECT_EQ(control.RefusedPeers(), 1);

    QLocalSocket s;
    EXPECT_EQ(Ask(s, "ping\n"), "OK") << "its own user is still served";
}

TEST_F(TestControl, DropsAnOverlongLine)
{
    CTestControl control;
    ASSERT_TRUE(control.Listen(path));
    QLocalSocket s;
    // Exactly kMaxLine bytes without the line end: 4 for the command and the rest spaces, which do
    // not spoil it. One more space below goes over the limit.
    QByteArray longest = "ping" + QByteArray(int(CTestControl::kMaxLine) - 4, ' ');
    EXPECT_EQ(Ask(s, longest + "\n"), "OK");
    EXPECT_EQ(Ask(s, longest + " \n"), "ERR line too long");
    EXPECT_TRUE(WaitFor([&s] { return s.state() == QLocalSocket::UnconnectedState; }));

    // Without a line end at all.
    QLocalSocket t;
    // The server must answer without waiting for a line end, or a client could make it buffer
    // without bound.
    EXPECT_EQ(Ask(t, QByteArray(int(CTestControl::kMaxLine) + 100, 'x')), "ERR line too long");
    EXPECT_TRUE(WaitFor([&t] { return t.state() == QLocalSocket::UnconnectedState; }));
}
