#include "platform/notify/desktop_notices.h"

#include "platform/notify/bubbles.h"
#include "platform/notify/notify_log.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <mutex>
#include <optional>
#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// A service that has not answered a notification by then is taken not to:
// the matter's next news then makes a bubble of its own.
constexpr int kAnswerMilliseconds = 10000;

QString Text(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The body in the markup the service may read: a camera's name or a path
// with "&" or "<" in it is shown as it is.
QString Escaped(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (QChar c : text) {
        if (c == u'&')
            escaped += QStringLiteral("&amp;");
        else if (c == u'<')
            escaped += QStringLiteral("&lt;");
        else if (c == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

// Lives on the notices' thread, with the bookkeeping of the bubbles, and
// makes every call of the bus there: the connection when there is first
// something to tell (which waits for the bus's answer), then each
// notification without waiting for the service's.
class Messenger : public QObject {
public:
    Messenger(QString appName, QString desktopEntry)
        : appName_(std::move(appName))
        , desktopEntry_(std::move(desktopEntry))
    {
    }

    void take(const notify::News& news)
    {
        if (!connected())
            return;
        if (std::optional<notify::Bubble> bubble = bubbles_.Add(news))
            send(*bubble);
    }

private:
    bool connected()
    {
        if (bus_ == Bus::Unknown) {
            bus_ = Bus::None;
            QDBusConnection bus = QDBusConnection::sessionBus();
            if (!bus.isConnected()) {
                qCInfo(lcNotify).noquote() << "no session bus, no notifications:" << bus.lastError().message();
                return false;
            }
            bus_ = Bus::Up;
            connection_.emplace(bus);
            askCapabilities();
        }
        return bus_ == Bus::Up;
    }

    // Whether the service reads markup in a body; until it says, it is taken
    // to, as the usual desktops' services do.
    void askCapabilities()
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
        auto* watcher = new QDBusPendingCallWatcher(connection_->asyncCall(ask, kAnswerMilliseconds), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answer) {
            QDBusPendingReply<QStringList> reply = *answer;
            answer->deleteLater();
            if (reply.isError()) {
                qCInfo(lcNotify).noquote() << "no notification service:" << reply.error().message();
                return;
            }
            markup_ = reply.value().contains(QStringLiteral("body-markup"));
            qCInfo(lcNotify).noquote() << "the notification service can" << reply.value().join(QStringLiteral(", "));
        });
    }

    void send(const notify::Bubble& bubble)
    {
        QVariantMap hints;
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(bubble.urgency)));
        hints.insert(QStringLiteral("desktop-entry"), desktopEntry_);
        if (bubble.quiet)
            hints.insert(QStringLiteral("suppress-sound"), true);
        if (!bubble.category.empty())
            hints.insert(QStringLiteral("category"), Text(bubble.category));
        const QString body = markup_ ? Escaped(Text(bubble.body)) : Text(bubble.body);
        QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
        notify << appName_ << uint(bubble.replaces) << desktopEntry_ << Text(bubble.summary) << body << QStringList()
               << hints << int(-1);
        auto* watcher = new QDBusPendingCallWatcher(connection_->asyncCall(notify, kAnswerMilliseconds), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, matter = bubble.matter](QDBusPendingCallWatcher* answer) {
                QDBusPendingReply<uint> reply = *answer;
                answer->deleteLater();
                uint id = 0;
                if (reply.isError())
                    qCInfo(lcNotify).noquote() << "a notification was not shown:" << reply.error().message();
                else
                    id = reply.value();
                if (std::optional<notify::Bubble> next = bubbles_.Answered(matter, id))
                    send(*next);
            });
    }

    enum class Bus { Unknown, Up, None };
    const QString appName_;
    const QString desktopEntry_;
    Bus bus_ = Bus::Unknown;
    // (none until the first news: Qt's bus is not touched before)
    std::optional<QDBusConnection> connection_;
    bool markup_ = true;
    notify::Bubbles bubbles_;
};

// The thread and its messenger, which Tell reaches from any thread: Stop
// takes them away under the lock, so that nothing is posted to a messenger
// on its way out.
std::mutex running;
QThread* thread = nullptr;
Messenger* messenger = nullptr;

} // namespace

void notify::Start(const std::string& appName, const std::string& desktopEntry)
{
    std::lock_guard lock(running);
    if (thread)
        return;
    thread = new QThread;
    thread->setObjectName(QStringLiteral("orvika notices"));
    messenger = new Messenger(Text(appName), Text(desktopEntry));
    messenger->moveToThread(thread);
    // (the messenger and its calls still waiting go on the thread, as it ends)
    QObject::connect(thread, &QThread::finished, messenger, &QObject::deleteLater);
    thread->start();
}

void notify::Stop(std::chrono::milliseconds bound)
{
    QThread* ending = nullptr;
    Messenger* last = nullptr;
    {
        std::lock_guard lock(running);
        std::swap(ending, thread);
        std::swap(last, messenger);
    }
    if (!ending)
        return;
    // After the news told before (the disk that did not answer at the end):
    // each is sent, its answer not waited for.
    QMetaObject::invokeMethod(last, [ending] { ending->quit(); }, Qt::QueuedConnection);
    if (ending->wait(QDeadlineTimer(bound.count())))
        delete ending;
    else
        qCInfo(lcNotify) << "the notices' thread is still connecting to the session bus; left to end with the program";
}

void notify::Tell(News news)
{
    news.when = std::chrono::system_clock::now();
    std::lock_guard lock(running);
    if (!messenger)
        return;
    Messenger* to = messenger;
    QMetaObject::invokeMethod(to, [to, news = std::move(news)] { to->take(news); }, Qt::QueuedConnection);
}
