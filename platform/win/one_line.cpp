/*
 * Turns arbitrary bytes into one bounded, printable line and writes it to stderr. Pieces first
 * cuts the text into units that must not be split, then OneLine joins them all or keeps as many as
 * fit at both ends. SayLine adds the newline and writes the bytes. Once SayQtMessagesAsLines has
 * installed Print, Qt's messages take the same path.
 */
#include "platform/win/one_line.h"

#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

bool IsNewline(unsigned char c) { return c == '\n' || c == '\r'; }

// Each byte becomes four characters: 0x1b has high half 1 and low half 11, giving \x1b.
std::string Escaped(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += "\\x";
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The length of the well-formed UTF-8 sequence at the start of `rest`, or 0.
std::size_t Utf8Length(std::string_view rest)
{
    const auto c = static_cast<unsigned char>(rest[0]);
    // Stray continuation bytes and 0xc0 or 0xc1 give 0. Bytes from 0xf5 up land in the three-byte
    // case, which is why the next test names them.
    std::size_t n = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
    if (c >= 0xf5 || n == 0 || rest.size() < n)
        return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(rest[i]) & 0xc0) != 0x80)
            return 0;
    const auto c1 = static_cast<unsigned char>(rest[1]);
    if ((c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 >= 0xa0) || (c == 0xf0 && c1 < 0x90) || (c == 0xf4 && c1 >= 0x90))
        return 0; // overlong forms, surrogates, past U+10FFFF
    return n;
}

// The text cut into the pieces it is shown as: each character as it is or
// escaped, each run of line breaks (with the blanks around it) one space.
std::vector<std::string> Pieces(std::string_view text)
{
    std::vector<std::string> pieces;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (IsNewline(c)) {
            // Blanks already emitted before the break are taken back: "a \n b" drops the first
            // blank, skips the break and the second, then adds one space, giving "a b".
            while (!pieces.empty() && pieces.back() == " ")
                pieces.pop_back();
            while (i < text.size() && (IsNewline(text[i]) || text[i] == ' '))
                ++i;
            // No space is added at the start or end, so outer line breaks vanish.
            if (!pieces.empty() && i < text.size())
                pieces.emplace_back(" ");
            continue;
        }
        if (c < 0x20 || c == 0x7f) {
            pieces.push_back(Escaped(text.substr(i, 1)));
            ++i;
            continue;
        }
        if (c < 0x80) {
            pieces.emplace_back(1, char(c));
            ++i;
            continue;
        }
        std::size_t n = Utf8Length(text.substr(i));
        // U+0080 to U+009F are the C1 controls (CSI among them): escaped too.
        if (n == 0 || (n == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0)) {
            // A malformed byte is consumed alone, so decoding resumes at the very next byte; a C1
            // control is escaped whole, as \xc2\x9b.
            n = n == 0 ? 1 : n;
            pieces.push_back(Escaped(text.substr(i, n)));
        } else {
            pieces.emplace_back(text.substr(i, n));
        }
        i += n;
    }
    return pieces;
}

void Print(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // A missing category must be ruled out before strncmp reads it.
    const bool ours = (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) && context.category
        && std::strncmp(context.category, "orvika.", 7) == 0;
    const QString line = ours ? text : qFormatLogMessage(type, context, text);
    if (!line.isEmpty())
        win::SayLine(line.toStdString());
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

std::string win::OneLine(std::string_view text, std::size_t longest)
{
    const std::vector<std::string> pieces = Pieces(text);
    std::size_t total = 0;
    for (const std::string& p : pieces)
        total += p.size();
    std::string line;
    if (total <= longest) {
        for (const std::string& p : pieces)
            line += p;
        return line;
    }
    // Whole pieces only, so that a character or an escape is never cut.
    static constexpr std::string_view gap = " … ";
    // With 600 bytes allowed and a 5-byte gap, room is 595: the head gets at most 297 and the tail
    // whatever the head left. At 5 or fewer, room is 0 and the gap stands alone.
    const std::size_t room = longest > gap.size() ? longest - gap.size() : 0;
    std::size_t head = 0, headBytes = 0;
    while (head < pieces.size() && headBytes + pieces[head].size() <= room / 2)
        headBytes += pieces[head++].size();
    std::size_t tail = pieces.size(), tailBytes = 0;
    // Stopping at head keeps a piece from being shown twice.
    while (tail > head && tailBytes + pieces[tail - 1].size() <= room - headBytes)
        tailBytes += pieces[--tail].size();
    for (std::size_t i = 0; i < head; ++i)
        line += pieces[i];
    line += gap;
    for (std::size_t i = tail; i < pieces.size(); ++i)
        line += pieces[i];
    return line;
}

void win::SayLine(std::string_view text)
{
    const std::string line = OneLine(text) + '\n';
    // Logging may happen between a failed call and its caller's look at errno, so the write must
    // not disturb it.
    const int saved = errno;
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // A partial write continues from here; an interrupted one is retried above.
        done += std::size_t(n);
    }
    errno = saved;
}

void win::SayQtMessagesAsLines() { qInstallMessageHandler(Print); }
