#include "ui/app/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/stat.h>

CSingleInstance::CSingleInstance(const QString& folder, const QString& name, QObject* parent)
    : QObject(parent),
      m_folder(folder),
      m_socketPath(QDir(folder).filePath(name)),
      m_lock(QDir(folder).filePath(name + QStringLiteral(".lock")))
{
    // Only a player that is gone leaves a stale lock: however old, the lock
    // of a running player holds.
    m_lock.setStaleLockTime(0);
}

CSingleInstance::~CSingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lock.isLocked())
        m_lock.unlock();
}

QString CSingleInstance::DefaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

CSingleInstance::Outcome CSingleInstance::Acquire()
{
    QDir().mkpath(m_folder);
    ::chmod(QFile::encodeName(m_folder).constData(), 0700);
    if (m_lock.tryLock(0)) {
        // A socket file left by a player that crashed would block the name.
        QLocalServer::removeServer(m_socketPath);
        Listen();
        return Outcome::First;
    }
    if (m_lock.error() == QLockFile::LockFailedError) {
        // Told or not (a player still starting up has no socket yet), this
        // start ends.
        NotifyRunningInstance();
        return Outcome::AnotherRuns;
    }
    Listen();
    return Outcome::LockUnavailable;
}

void CSingleInstance::Listen()
{
    // Without the lock the name may be another player's: it is never taken
    // from it.
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath))
        return;
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromServer();
            emit activationRequested();
        }
    });
}

bool CSingleInstance::NotifyRunningInstance()
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(1000))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
    return true;
}
