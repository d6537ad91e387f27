#include "app/program/single_instance.h"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <memory>

#include "text/config_folder.h"

namespace vantrel::app {
namespace {

// A start hands over a few addresses; anything longer is no start of ours.
constexpr qsizetype kMaxMessageBytes = 1 << 20;

// Waits for a program that has the lock but is still making its window before it answers.
constexpr int kAnswerTimeoutMs = 10000;

}  // namespace

QString InstanceFolder() {
    const QString runtime = QString::fromStdString(text::EnvironmentVariable("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime + QStringLiteral("/vantrel");
    return QDir::tempPath() + QStringLiteral("/vantrel-") + QString::number(getuid());
}

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {}

// The server goes first: closing it removes the socket while the lock still holds.
SingleInstance::~SingleInstance() {
    delete server_;
    server_ = nullptr;
}

QString SingleInstance::SocketPath() const {
    return folder_ + QStringLiteral("/instance");
}

SingleInstance::Handing SingleInstance::HandOver(const QStringList& addresses) {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    // A socket without a program behind it refuses at once.
    if (!socket.waitForConnected(1000)) return Handing::NoProgram;
    QByteArray message("open\n");
    for (const QString& address : addresses) {
        QByteArray line = address.toUtf8();
        line.replace('\n', "").replace('\r', "");
        if (!line.isEmpty()) message += line + '\n';
    }
    message += '\n';
    socket.write(message);
    QDeadlineTimer deadline(kAnswerTimeoutMs);
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (socket.bytesToWrite() > 0) socket.waitForBytesWritten(50);
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) break;
        answer += socket.readAll();
    }
    return answer.startsWith("ok\n") ? Handing::Done : Handing::NoAnswer;
}

SingleInstance::Role SingleInstance::Claim(const QStringList& addresses, int timeoutMs) {
    QDir().mkpath(folder_);
    // Only this user may reach the socket, wherever the folder lies.
    QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        switch (HandOver(addresses)) {
            case Handing::Done:
                return Role::HandedOver;
            case Handing::NoAnswer:
                error_ =
                    QStringLiteral("a running Vantrel does not answer on %1").arg(SocketPath());
                return Role::Unanswered;
            case Handing::NoProgram:
                break;
        }
        auto lock = std::make_unique<QLockFile>(folder_ + QStringLiteral("/instance.lock"));
        // Held for the program's whole life: only a holder that is gone frees it.
        lock->setStaleLockTime(0);
        if (lock->tryLock(100)) {
            lock_ = std::move(lock);
            // Left by a program that was killed.
            QLocalServer::removeServer(SocketPath());
            server_ = new QLocalServer();
            server_->setSocketOptions(QLocalServer::UserAccessOption);
            if (!server_->listen(SocketPath())) {
                error_ = server_->errorString();
                return Role::Unshared;
            }
            connect(server_, &QLocalServer::newConnection, this, [this] {
                while (QLocalSocket* socket = server_->nextPendingConnection()) Serve(socket);
            });
            return Role::Primary;
        }
        if (lock->error() != QLockFile::LockFailedError) {
            error_ = QStringLiteral("cannot lock %1").arg(folder_);
            return Role::Unshared;
        }
        // Another start holds the lock and is about to listen.
        if (deadline.hasExpired()) {
            error_ = QStringLiteral("a running Vantrel holds %1 but does not listen").arg(folder_);
            return Role::Unanswered;
        }
        QThread::msleep(50);
    }
}

void SingleInstance::Serve(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto received = std::make_shared<QByteArray>();
    const auto read = [this, socket, received] {
        *received += socket->readAll();
        if (received->size() > kMaxMessageBytes) {
            socket->abort();
            return;
        }
        const qsizetype end = received->indexOf("\n\n");
        if (end < 0) return;
        QList<QByteArray> lines = received->left(end).split('\n');
        if (lines.isEmpty() || lines.front() != "open") {
            socket->abort();
            return;
        }
        received->clear();
        QStringList addresses;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (!lines[i].isEmpty()) addresses << QString::fromUtf8(lines[i]);
        }
        socket->write("ok\n");
        socket->flush();
        socket->disconnectFromServer();
        emit AddressesReceived(addresses);
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    // What came before the connection was made.
    if (socket->bytesAvailable() > 0) read();
}

}  // namespace vantrel::app
