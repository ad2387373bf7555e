/*
 * Gathers one category's warnings in a list shared by the process; the mutex guards it because any
 * thread may log.
 */
#include "tests/platform/avifile/said_lines.h"

#include <QString>

#include <cstring>
#include <mutex>

namespace {

std::mutex g_mutex;
std::vector<std::string> g_lines;

void Collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtWarningMsg || !context.category || std::strcmp(context.category, "orvika.avifile") != 0)
        return;
    std::lock_guard lock(g_mutex);
    g_lines.push_back(text.toStdString());
}

} // namespace

SaidLines::SaidLines()
    : previous_(qInstallMessageHandler(Collect))
{
    // Drops lines left over from an earlier collector, so a test sees its own.
    take();
}

SaidLines::~SaidLines() { qInstallMessageHandler(previous_); }

std::vector<std::string> SaidLines::take()
{
    std::lock_guard lock(g_mutex);
    return std::exchange(g_lines, {});
}
