/*
 * Builds the desktop notices about a recording. Each builder sets the caller's phrases into a
 * fixed sentence and hands it to About, which adds what they all share. The phrases land in
 * mid-sentence and the full stop is added here, so a caller passes them without one. Building and
 * showing are separate steps: the finished news reaches the desktop through Notice.
 */
#include "platform/avifile/recording_notices.h"

#include "platform/notify/desktop_notices.h"
#include "platform/win/one_line.h"

namespace {

// The matter comes from the path alone, so notices about one file share it whatever their
// headline; the same file under two spellings of its path would have two matters. Only the body
// goes through win::OneLine, since it carries the caller's texts, while the summaries are fixed.
notify::News About(const std::string& fullPath, std::string summary, std::string body, notify::Urgency urgency)
{
    notify::News news;
    news.matter = "recording " + fullPath;
    news.subject = "The recording";
    news.summary = std::move(summary);
    news.body = win::OneLine(body);
    news.urgency = urgency;
    return news;
}

} // namespace

notify::News avi::RefusedNews(const std::string& fullPath, const std::string& why)
{
    return About(fullPath, "The recording cannot start",
        fullPath + " cannot be recorded into: " + why + ". This window records nothing.", notify::Urgency::Critical);
}

notify::News avi::WriteFailedNews(const std::string& fullPath, const std::string& why, const std::string& kept)
{
    return About(fullPath, "The recording stopped",
        fullPath + " could not be written: " + why + ". The recording stops; " + kept + ".",
        notify::Urgency::Critical);
}

notify::News avi::ReserveReachedNews(const std::string& fullPath, const std::string& kept, const std::string& frames)
{
    return About(fullPath, "The recording stopped",
        "The disk of " + fullPath + " is down to the " + kept + ", so the recording stops; " + frames + ".",
        notify::Urgency::Critical);
}

notify::News avi::TimeLeftNews(const std::string& fullPath, const std::string& kept, const std::string& when)
{
    // Normal, because the stop is still to come; the texts that say a recording cannot start,
    // stopped or was ended are Critical.
    return About(fullPath, "The disk is filling up",
        "At this rate the disk of " + fullPath + " is down to the " + kept + " in " + when
            + "; the recording stops then.",
        notify::Urgency::Normal);
}

notify::News avi::FallingBehindNews(const std::string& fullPath)
{
    return About(fullPath, "The disk is falling behind",
        "Frames are left out of " + fullPath + " until the disk catches up.", notify::Urgency::Normal);
}

notify::News avi::CaughtUpNews(const std::string& fullPath, const std::string& notWritten)
{
    return About(fullPath, "The disk has caught up",
        "The recording into " + fullPath + " goes on; " + notWritten + ".", notify::Urgency::Normal);
}

notify::News avi::DidNotAnswerNews(const std::string& fullPath, long long seconds, const std::string& notWritten)
{
    return About(fullPath, "The disk did not answer",
        "The disk gave no answer for " + std::to_string(seconds) + " s, so " + fullPath + " ends as far as it got; "
            + notWritten + ".",
        notify::Urgency::Critical);
}

void avi::Notice(notify::News news) { notify::Tell(std::move(news)); }
