// What the platform says is one readable line whatever text it carries.
#include "platform/win/one_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(OneLine, FoldsLineBreaksAndEscapesControlCharacters)
{
    struct Case {
        const char* what;
        std::string text;
        std::string line;
    };
    // The NUL case passes a length of 3, since a plain C string would end after the "a". The CSI
    // case splits its literal because a hex escape swallows every hex digit that follows, and "31"
    // would join \x9b. In the no UTF-8 case \xc3 opens a two-byte character, but "(" cannot
    // continue it, so only \xc3 is escaped.
    const Case cases[] = {
        {"plain text stays", "orvika: camera \"Test\" ended its stream", "orvika: camera \"Test\" ended its stream"},
        {"GStreamer's debug text on three lines", "Cannot identify device. (v4l2_calls.c(608): open ():\nsystem error: x)\r\n",
            "Cannot identify device. (v4l2_calls.c(608): open (): system error: x)"},
        {"a run of breaks and blanks is one space", "a  \r\n\n  b", "a b"},
        {"breaks at the start go", "\n\nfirst", "first"},
        {"an escape sequence is shown, not done", "cam\x1b[31mred\x1b[0m", "cam\\x1b[31mred\\x1b[0m"},
        {"tab, bell, backspace and delete", "a\tb\ac\bd\x7f", "a\\x09b\\x07c\\x08d\\x7f"},
        {"a NUL inside the text", std::string("a\0b", 3), "a\\x00b"},
        {"UTF-8 text stays", "視訊來源 é", "視訊來源 é"},
        {"a C1 control (CSI) in UTF-8", "a\xc2\x9b" "31mb", "a\\xc2\\x9b31mb"},
        {"bytes that are no UTF-8", "a\xff\xc3(b", "a\\xff\\xc3(b"},
        {"a surrogate encoded in UTF-8", "a\xed\xa0\x80", "a\\xed\\xa0\\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(win::OneLine(c.text), c.line);
    }
}

TEST(OneLine, ALongTextKeepsItsStartAndEnd)
{
    std::string text = "orvika: ORVIKA_CAMERA=\"";
    // Each round adds 9 bytes: two characters of three bytes, "x", a line break and a digit. That
    // makes 9000 bytes in all, with each break due to become a space.
    for (int i = 0; i < 1000; ++i)
        text += "視訊x\n" + std::to_string(i % 10);
    text += "\" is no source; no camera";
    const std::string line = win::OneLine(text);
    EXPECT_LE(line.size(), win::kLongestLine);
    EXPECT_GE(line.size(), win::kLongestLine - 8) << "no more is cut than a character needs";
    EXPECT_EQ(line.rfind("orvika: ORVIKA_CAMERA=\"視訊x 0視訊x 1", 0), 0u) << line;
    // The tail is 25 bytes long, counting its opening quote.
    EXPECT_EQ(line.substr(line.size() - 25), "\" is no source; no camera") << line;
    EXPECT_NE(line.find(" … "), std::string::npos);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // Every CJK character is whole: cutting one would leave a stray byte.
    EXPECT_EQ(win::OneLine(line, 100000), line) << "the cut line is clean UTF-8 with nothing to escape";
}

TEST(OneLine, AnEscapeIsNeverCut)
{
    // Each ESC byte becomes the four characters \x1b, so 300 of them need 1200 bytes where 50 are
    // allowed.
    const std::string text(300, '\x1b');
    const std::string line = win::OneLine(text, 50);
    const std::string gap = " … ";
    const std::size_t at = line.find(gap);
    ASSERT_NE(at, std::string::npos);
    // Whole escapes on both sides of the gap give lengths that divide by 4. A remainder would mean
    // that one was cut in the middle.
    EXPECT_EQ(at % 4, 0u) << line;
    EXPECT_EQ((line.size() - at - gap.size()) % 4, 0u) << line;
}

} // namespace
