// Everything the platform says on stderr goes through here, so that each
// message is one readable line whatever outside text it carries: a camera's
// name, a device path, a folder name, an environment variable, GStreamer's
// error texts (which span several lines). Newlines fold into spaces, other
// control characters show as \x1b-style escapes (an escape sequence in a
// camera's name must not reach the terminal and take effect), and a very
// long line keeps its start and its end around an ellipsis.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace win {

// The longest line said, in bytes, escapes included.
inline constexpr std::size_t kLongestLine = 600;

std::string OneLine(std::string_view text, std::size_t longest = kLongestLine);

// Writes OneLine(text) and a newline to stderr in one write. A stderr that
// is closed, full or gone loses the line; the program goes on.
void SayLine(std::string_view text);

// Makes Qt's messages (the services' log categories, Qt's own warnings) go
// through SayLine. The warnings of the program's own categories ("orvika.*")
// are its lines to the user and are said as they are; everything else keeps
// Qt's message pattern (by default "category: message").
void SayQtMessagesAsLines();

} // namespace win
