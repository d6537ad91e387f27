#pragma once

// Tells the desktop about a long job: a notice through the freedesktop notification service when
// it ends, and the progress of a download on the launcher entry (com.canonical.Unity.LauncherEntry,
// which docks and task bars read). Both go over the session's D-Bus; a desktop without a bus or
// without the service simply shows nothing. Nothing here waits for an answer.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

namespace vantrel::app {

// The call of org.freedesktop.Notifications.Notify for a notice with `title` and `body`, with the
// program's icon and desktop entry (`appId`), that a click activates.
QDBusMessage NoticeMessage(const QString& title, const QString& body, const QString& appId);
// The signal com.canonical.Unity.LauncherEntry.Update with the progress (0 to 1) of the entry
// `appId`; none (nothing) hides the progress.
QDBusMessage LauncherProgressMessage(const QString& appId, std::optional<double> fraction);

class DesktopNotice : public QObject {
    Q_OBJECT

  public:
    // `busAddress` empty: the session bus, when the session has one.
    explicit DesktopNotice(const QString& busAddress = {}, QObject* parent = nullptr);
    ~DesktopNotice() override;

    void Notify(const QString& title, const QString& body);
    void SetLauncherProgress(std::optional<double> fraction);
    bool HasBus() const { return bus_.has_value() && bus_->isConnected(); }

  signals:
    // A notice of ours was clicked.
    void Clicked();

  private slots:
    void OnActionInvoked(uint id, const QString& action);

  private:
    std::optional<QDBusConnection> bus_;
    QString connectionName_;
    QString appId_;
    QSet<uint> sent_;
};

}  // namespace vantrel::app
