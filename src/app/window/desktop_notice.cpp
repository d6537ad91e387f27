/*
 * Builds D-Bus messages for a desktop notification and for a launcher-entry progress update, and
 * sends them over either a private connection to a given bus address or the session bus. Notify
 * sends asynchronously and records the id each valid reply returns. The ActionInvoked signal
 * raises Clicked only for ids in that set, so other programs' notices are ignored. With no
 * connected bus, every call returns without sending.
 */
#include "app/window/desktop_notice.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QVariantMap>

#include "text/config_folder.h"

namespace vantrel::app {
namespace {

constexpr const char* kNoticeService = "org.freedesktop.Notifications";
constexpr const char* kNoticePath = "/org/freedesktop/Notifications";
constexpr const char* kNoticeInterface = "org.freedesktop.Notifications";

// Without an address and without the usual socket, asking for the session bus would start a bus
// of its own through the X server; a desktop without one has no notices anyway.
bool SessionBusLikely() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = QString::fromStdString(text::EnvironmentVariable("XDG_RUNTIME_DIR"));
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

}  // namespace

QDBusMessage NoticeMessage(const QString& title, const QString& body, const QString& appId) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kNoticeService), QLatin1String(kNoticePath),
                                       QLatin1String(kNoticeInterface), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), appId);
    // "default" is what a click on the notice itself invokes.
    const QStringList actions{QStringLiteral("default"), QStringLiteral("Vantrel")};
    // The arguments follow Notify's order: application name, replaces-id 0 for a new notice, icon
    // (appId), summary, body, actions, hints, and expire timeout -1 for the server's default.
    call << QStringLiteral("Vantrel") << 0u << appId << title << body << actions << hints << -1;
    return call;
}

QDBusMessage LauncherProgressMessage(const QString& appId, std::optional<double> fraction) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/com/canonical/unity/launcherentry/vantrel"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    // Without a fraction the progress is 0 and marked not visible, which hides it.
    properties.insert(QStringLiteral("progress"), fraction.value_or(0.0));
    properties.insert(QStringLiteral("progress-visible"), fraction.has_value());
    signal << QStringLiteral("application://%1.desktop").arg(appId) << properties;
    return signal;
}

DesktopNotice::DesktopNotice(const QString& busAddress, QObject* parent)
    : QObject(parent), appId_(QGuiApplication::desktopFileName()) {
    if (appId_.isEmpty()) appId_ = QStringLiteral("vantrel");
    if (!busAddress.isEmpty()) {
        // The object's address makes the connection name unique per instance, so the destructor
        // closes exactly this connection by name.
        connectionName_ = QStringLiteral("vantrel-notice-%1").arg(quintptr(this));
        bus_ = QDBusConnection::connectToBus(busAddress, connectionName_);
    } else if (SessionBusLikely()) {
        bus_ = QDBusConnection::sessionBus();
    }
    if (!HasBus()) return;
    // An empty service name accepts the signal from any sender.
    bus_->connect(QString(), QLatin1String(kNoticePath), QLatin1String(kNoticeInterface),
                  QStringLiteral("ActionInvoked"), this, SLOT(OnActionInvoked(uint, QString)));
}

DesktopNotice::~DesktopNotice() {
    if (!connectionName_.isEmpty()) QDBusConnection::disconnectFromBus(connectionName_);
}

void DesktopNotice::Notify(const QString& title, const QString& body) {
    if (!HasBus()) return;
    auto* watcher =
        new QDBusPendingCallWatcher(bus_->asyncCall(NoticeMessage(title, body, appId_)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* done) {
                // No service answers with an error: nothing to tell anyone.
                const QDBusPendingReply<uint> reply = *done;
                // An invalid reply, from an error or no service, leaves the set unchanged, so no
                // click can be matched to that notice.
                if (reply.isValid()) sent_.insert(reply.value());
                done->deleteLater();
            });
}

void DesktopNotice::SetLauncherProgress(std::optional<double> fraction) {
    if (HasBus()) bus_->send(LauncherProgressMessage(appId_, fraction));
}

void DesktopNotice::OnActionInvoked(uint id, const QString& /*action*/) {
    if (sent_.contains(id)) emit Clicked();
}

}  // namespace vantrel::app
