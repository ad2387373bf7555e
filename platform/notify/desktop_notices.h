// The program's news on the desktop: each line the program says of itself to
// its user on stderr (a camera gone, back or refused, the recording refused
// or failing) is also told here, and goes on as a notification to the
// desktop's notification service (org.freedesktop.Notifications on the
// session bus), which shows it even when nobody reads stderr (a program
// started from the menu writes into the journal).
//
// The notices have a thread of their own, which connects to the bus when
// there is first something to tell and sends asynchronously: no thread that
// tells (the UI thread, a camera's worker, the recording's writer) ever waits
// for the bus or the service. Without a session bus or a notification
// service, nothing more happens than the line on stderr.
#pragma once

#include "platform/notify/news.h"

#include <chrono>
#include <string>

namespace notify {

// Starts the notices' thread, on the UI thread once Qt's application is
// up. The notifications carry `appName` ("Orvika") and the icon and the
// desktop entry `desktopEntry` ("orvika"), by which the desktop groups them
// and lets the user turn them off. Before it, and after Stop, news is
// dropped.
void Start(const std::string& appName, const std::string& desktopEntry);
// Ends the thread, on the UI thread, waiting at most `bound` for it (it
// waits only while it connects to a bus that does not answer); a thread
// still connecting then is left to end with the process.
void Stop(std::chrono::milliseconds bound);
// From any thread: the news, as of now, goes to the desktop when it can.
void Tell(News news);

} // namespace notify
