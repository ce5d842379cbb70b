// The control server of a program's end-to-end variant (Tessora-e2e and the
// like): the tests click, read and grab through it. Only the variants link
// this library, so no shipped program carries it.
//
// The socket is a Unix socket in a folder only its user may enter (created
// 0700 when missing, refused when others can enter it or another user owns
// it); the socket itself is 0600, and a connection from another user is
// closed unanswered (SO_PEERCRED).
//
// Protocol: one command per line, UTF-8, "name arguments"; one answer line
// per command (line ends in an answer become spaces). Answers that begin
// "ERR " are refusals. A line longer than kMaxLine is refused with
// "ERR line too long" and the connection dropped.
//
// Commands every server takes:
//   ping        OK
//   commands    the names of all commands, space-separated, sorted
// The rest are registered by the program's variant; Tessora's are listed in
// tessora/e2e/TessoraCommands.h.
#pragma once

#include "e2e/PictureFolder.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QLocalSocket;
class QSocketNotifier;

class CTestControl : public QObject {
public:
    using Command = std::function<QString(const QString& args)>;
    static constexpr qint64 kMaxLine = 64 * 1024;

    explicit CTestControl(QObject* parent = nullptr);
    ~CTestControl() override;

    // Adds (or replaces) the command `name` (one word).
    void Register(const QString& name, Command command);

    // Opens the socket at `path`: absolute, or a name inside
    // $XDG_RUNTIME_DIR. A socket left by an earlier run is replaced; any
    // other file there is left alone and refused. False with the reason.
    bool Listen(const QString& path, QString* why = nullptr);
    QString SocketPath() const { return m_path; }

    // Where "grab"-like commands may write pictures.
    void SetPictureFolder(const QString& folder) { m_pictures = CPictureFolder(folder); }
    const CPictureFolder& Pictures() const { return m_pictures; }

    // The answer to one command line, as the socket gives it.
    QString Answer(const QString& line) const;

    // Connections closed because another user made them.
    int RefusedPeers() const { return m_refused; }

    // The socket path the environment asks for, in TESSORA_TEST_SOCKET
    // (empty: no control), and the picture folder, in TESSORA_TEST_PICTURES.
    static QString SocketFromEnvironment();
    static QString PicturesFromEnvironment();

private:
    void Accept();
    void Serve(QLocalSocket* s);

    std::map<QString, Command> m_commands;
    CPictureFolder m_pictures;
    QString m_path;
    int m_listenFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    int m_refused = 0;
};
