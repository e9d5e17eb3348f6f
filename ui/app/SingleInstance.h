#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

// Makes sure one player runs per user: a lock file says that one runs, and a
// local socket of the running one hears a later start, which then ends.
// A lock left by a player that crashed is taken over; a lock file that
// cannot be made at all does not count as another player.
class CSingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        First,          // this is the one player; it listens for later starts
        AnotherRuns,    // another player holds the lock; it was told to come forward
        LockUnavailable // no lock could be made: this one runs on all the same
    };

    // Both live in folder (created when missing, as 0700); name names the
    // socket, and the lock is "<name>.lock".
    CSingleInstance(const QString& folder, const QString& name, QObject* parent = nullptr);
    ~CSingleInstance() override;

    Outcome Acquire();

    // The folder of the user's run-time files: $XDG_RUNTIME_DIR, else a
    // private folder that Qt makes in the temporary folder.
    static QString DefaultFolder();

signals:
    // A later start asked this player to come forward.
    void activationRequested();

private:
    void Listen();
    bool NotifyRunningInstance();

    QString m_folder;
    QString m_socketPath;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
};
