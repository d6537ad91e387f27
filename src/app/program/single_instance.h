#pragma once

// One program per user. Every start shares the browser profile, img.ini, the cookies, the history
// and the pending list, and each process writes them whole: two programs at once would lose each
// other's changes. So a start first asks a program already running (over a local socket in the
// user's runtime folder) to open its addresses; only when none answers does it become the program
// itself, under a lock file that settles two starts at the same moment and that a killed program
// leaves free. The socket a killed program leaves behind is then replaced.
//
// The exchange: the starting program sends "open", one address a line, and an empty line; the
// running one answers "ok" and opens them.

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace vantrel::app {

// $XDG_RUNTIME_DIR/vantrel; without a runtime folder, a folder of the user's own under the
// temporary folder.
QString InstanceFolder();

class SingleInstance : public QObject {
    Q_OBJECT

  public:
    enum class Role {
        Primary,     // this is the program; AddressesReceived brings what later starts hand over
        HandedOver,  // a running program took the addresses; this start ends
        Unanswered,  // a living program holds the lock but does not answer: ErrorText() says so
        Unshared,    // no socket could be set up (ErrorText()); this program runs on its own
    };

    explicit SingleInstance(QString folder = InstanceFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `addresses` to the running program or becomes it. Gives up after `timeoutMs` when a
    // living program holds the lock and does not listen.
    Role Claim(const QStringList& addresses, int timeoutMs = 15000);
    QString ErrorText() const { return error_; }
    QString SocketPath() const;

  signals:
    // A later start's addresses, possibly none (then it only asks to be shown).
    void AddressesReceived(const QStringList& addresses);

  private:
    enum class Handing { Done, NoProgram, NoAnswer };
    Handing HandOver(const QStringList& addresses);
    void Serve(QLocalSocket* socket);

    QString folder_;
    QString error_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

}  // namespace vantrel::app
