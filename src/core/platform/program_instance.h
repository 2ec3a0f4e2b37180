#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace platform {

// One running copy of the program per data folder. The copy that starts first holds a lock file in the
// folder for its whole run and listens on a local socket named after the folder; a later start finds the
// lock held, asks that copy to show its window and opens nothing in the folder. A lock whose holder is
// gone (the process was killed, the machine went down) is taken over: the lock file names the holder's
// process and host, and a process no longer running on this host holds nothing.
class ProgramInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        taken,          // this copy holds the folder
        heldByAnother,  // another running copy holds it
        unavailable,    // no lock could be made there (see problem())
    };

    explicit ProgramInstance(const QString &folder, QObject *parent = nullptr);
    ~ProgramInstance() override;

    // Takes the folder's lock at once, without waiting; once taken, listens for later starts.
    Claim claim();
    // Asks the copy holding the folder to show its window; false when none answered in time.
    bool askHolderToShow(int timeoutMs = 2000) const;
    // Why the lock could not be made, in Turkish; empty unless claim() gave unavailable.
    QString problem() const { return problem_; }

    QString folder() const { return folder_; }
    QString lockFilePath() const;
    // The local socket's name: the same for every start over this folder.
    QString serverName() const;

Q_SIGNALS:
    // A later start over the same folder asked for this copy's window.
    void showRequested();

private:
    void listen();

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer *server_ = nullptr;
    QString problem_;
};

}  // namespace platform
