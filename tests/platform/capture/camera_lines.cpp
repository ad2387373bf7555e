/*
 * Sorts one category's messages into two lists shared by the process, under one mutex. The
 * constructor empties the lists before it installs the collector, and the destructor puts the
 * previous handler back.
 */
#include "tests/platform/capture/camera_lines.h"

#include <QLoggingCategory>
#include <QString>

#include <mutex>

namespace {

struct Said {
    std::mutex mutex;
    QStringList warnings;
    QStringList infos;
};

Said& TheSaid()
{
    static Said said;
    return said;
}

void Collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (!context.category || QString(context.category) != "orvika.capture")
        return;
    // Whatever is not a warning goes to infos, whichever level it has.
    std::lock_guard lock(TheSaid().mutex);
    (type == QtWarningMsg ? TheSaid().warnings : TheSaid().infos) << text;
}

} // namespace

CameraLines::CameraLines()
{
    {
        std::lock_guard lock(TheSaid().mutex);
        TheSaid().warnings.clear();
        TheSaid().infos.clear();
    }
    QLoggingCategory::setFilterRules("orvika.capture.info=true");
    previous_ = qInstallMessageHandler(Collect);
}

CameraLines::~CameraLines()
{
    qInstallMessageHandler(previous_);
    QLoggingCategory::setFilterRules("");
}

QStringList CameraLines::Warnings() const
{
    // The copy is made under the lock, so lines logged later do not change what the caller holds.
    std::lock_guard lock(TheSaid().mutex);
    return TheSaid().warnings;
}

QStringList CameraLines::Infos() const
{
    std::lock_guard lock(TheSaid().mutex);
    return TheSaid().infos;
}
