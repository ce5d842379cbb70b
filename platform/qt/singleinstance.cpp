/*
 * Lets the first process hold a lock file and listen on a local socket, while later ones fail
 * Acquire and can use SignalFirst to send "RAISE" and wait for "OK".
 */
#include "platform/qt/singleinstance.h"

#include "platform/localsocket.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <unistd.h>

namespace plat {

SingleInstance::SingleInstance(const QString& name) : m_name(name) {}

SingleInstance::~SingleInstance()
{
    // The server goes first; the lock is released afterwards, when the members are destroyed.
    if (m_server) {
        m_server->close();
        delete m_server;
    }
}

QString SingleInstance::RuntimeFolder()
{
    return QString::fromLocal8Bit(plat::RuntimeFolder().c_str());
}

QString SingleInstance::LockPath() const
{
    return RuntimeFolder() + "/" + m_name + ".lock";
}

QString SingleInstance::SocketPath() const
{
    return RuntimeFolder() + "/" + m_name + ".sock";
}

bool SingleInstance::Acquire()
{
    m_lock = std::make_unique<QLockFile>(LockPath());
    m_lock->setStaleLockTime(0); // a lock whose process is gone is taken over
    // Zero means no waiting: a lock held elsewhere fails at once.
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    // Only the lock holder may do this, or it would remove a running instance's socket. A crashed
    // instance can leave a socket file that would block listening.
    QLocalServer::removeServer(SocketPath());
    m_server = new QLocalServer;
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(m_server, &QLocalServer::newConnection, m_server, [this] {
        while (QLocalSocket* s = m_server->nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::readyRead, s, [this, s] {
                if (s->readAll().contains("RAISE")) {
                    // Looked up at each request, so the handler may be set after Acquire.
                    if (m_raise)
                        m_raise();
                    s->write("OK\n");
                    s->flush();
                }
            });
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    m_server->listen(SocketPath());
    return true;
}

bool SingleInstance::SignalFirst()
{
    QLocalSocket s;
    s.connectToServer(SocketPath());
    // With the wait for the reply below, the caller may block for about 5 seconds.
    if (!s.waitForConnected(2000))
        return false;
    s.write("RAISE\n");
    s.flush();
    bool ok = s.waitForReadyRead(3000) && s.readAll().contains("OK");
    s.disconnectFromServer();
    return ok;
}

} // namespace plat
