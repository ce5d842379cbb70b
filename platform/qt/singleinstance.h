// One running Tessora at a time: a lock file plus a local socket, both named
// after "Olvaro Tessora Semaphore" in the user's runtime folder. A second
// start asks the first, through the socket, to bring its window to the front.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace plat {

class SingleInstance : public QObject {
public:
    explicit SingleInstance(const QString& name = "Olvaro Tessora Semaphore");
    ~SingleInstance() override;

    // True when this is the only instance (the lock is then held and the
    // socket listens).
    bool Acquire();
    // Second instance: asks the first to show its window; true when it answered.
    bool SignalFirst();
    // What the first instance does when asked.
    void SetRaiseHandler(std::function<void()> handler) { m_raise = std::move(handler); }

    static QString RuntimeFolder();
    QString LockPath() const;
    QString SocketPath() const;

private:
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    std::function<void()> m_raise;
};

} // namespace plat
