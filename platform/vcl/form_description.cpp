// Reader of the form designer's text format.
#include "platform/vcl/form_description.h"

#include <cctype>
#include <strings.h>

namespace {

// Reads a form description into a tree of FormObject by recursive descent. Lexer cuts the text
// into tokens, and Parser holds one token of lookahead: each method that reads a construct starts
// with token_ at its first token and leaves it at the one after its last. Errors throw from Fail
// with the line, so no partial tree is returned. Component, class and property names are only
// collected here, with their lines, and not checked against anything.
enum class TokenKind { Identifier, Integer, Text, Symbol, End };

struct Token {
    TokenKind kind = TokenKind::End;
    String text;
    long long integer = 0;
    int line = 1;
};

[[noreturn]] void Fail(int line, const String& what)
{
    throw Exception("form description line " + IntToStr(line) + ": " + what);
}

// The number of bytes follows from the size of the code. 26399 is 0x671F and takes three: 0xE0 |
// 6, 0x80 | 0x1C and 0x80 | 0x1F, that is E6 9C 9F.
void AppendUtf8(String& out, unsigned long code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

bool IsIdentifierChar(char c)
{
    // The dot is included so that a dotted name such as Font.Height arrives as one identifier.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

class Lexer {
public:
    explicit Lexer(const char* text) : p_(text) {}

    Token Next()
    {
        SkipSpace();
        Token t;
        // Taken after the white space, so that it is the line on which the token starts.
        t.line = line_;
        const char c = *p_;
        // The terminator is not passed, so a further call gives End again.
        if (!c)
            return t;
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            t.kind = TokenKind::Identifier;
            while (IsIdentifierChar(*p_))
                t.text += *p_++;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
            ReadInteger(t);
        } else if (c == '\'' || c == '#') {
            ReadText(t);
        } else {
            t.kind = TokenKind::Symbol;
            t.text = *p_++;
        }
        return t;
    }

private:
    void SkipSpace()
    {
        while (*p_ && std::isspace(static_cast<unsigned char>(*p_)))
            if (*p_++ == '\n')
                ++line_;
    }

    void ReadInteger(Token& t)
    {
        t.kind = TokenKind::Integer;
        const bool negative = *p_ == '-';
        if (negative)
            ++p_;
        if (!std::isdigit(static_cast<unsigned char>(*p_)))
            Fail(line_, "a number was expected");
        while (std::isdigit(static_cast<unsigned char>(*p_))) {
            t.integer = t.integer * 10 + (*p_++ - '0');
            // Checked at each digit, which keeps the product far from overflow; the limit applies
            // to the magnitude, before the sign.
            if (t.integer > 0xFFFFFFFFLL)
                Fail(line_, "number out of range");
        }
        // Refuses '1.5' and '12px' as a whole instead of splitting them into two tokens.
        if (*p_ == '.' || IsIdentifierChar(*p_))
            Fail(line_, "only whole numbers are understood");
        if (negative)
            t.integer = -t.integer;
    }

    // 'It''s' #26399 'text': quoted runs and code points, joined.
    void ReadText(Token& t)
    {
        t.kind = TokenKind::Text;
        // Runs join only where they touch: 'a'#10'b' is one text of three characters, while a
        // space ends the token.
        while (*p_ == '\'' || *p_ == '#') {
            if (*p_ == '#')
                ReadCodePoint(t.text);
            else
                ReadQuoted(t.text);
        }
    }

    void ReadQuoted(String& out)
    {
        ++p_;
        for (;;) {
            if (!*p_ || *p_ == '\n')
                Fail(line_, "unterminated string");
            // The doubled quote has to be tested first, or 'It''s' would end after It.
            if (*p_ == '\'' && p_[1] == '\'') {
                out += '\'';
                p_ += 2;
            } else if (*p_ == '\'') {
                ++p_;
                return;
            } else {
                out += *p_++;
            }
        }
    }

    void ReadCodePoint(String& out)
    {
        ++p_;
        unsigned long code = 0;
        if (!std::isdigit(static_cast<unsigned char>(*p_)))
            Fail(line_, "a character code was expected after '#'");
        while (std::isdigit(static_cast<unsigned char>(*p_))) {
            code = code * 10 + unsigned(*p_++ - '0');
            if (code > 0x10FFFF)
                Fail(line_, "character code out of range");
        }
        AppendUtf8(out, code);
    }

    const char* p_;
    int line_ = 1;
};

class Parser {
public:
    // Loads the first token, which the parsing methods expect to find in token_.
    explicit Parser(const char* text) : lexer_(text) { Advance(); }

    FormObject Root()
    {
        FormObject root = Object();
        if (token_.kind != TokenKind::End)
            Fail(token_.line, "text after the final 'end'");
        return root;
    }

private:
    void Advance() { token_ = lexer_.Next(); }

    bool IsKeyword(const char* word) const
    {
        // Case does not matter, so 'END' closes an object too.
        return token_.kind == TokenKind::Identifier && strcasecmp(token_.text.c_str(), word) == 0;
    }

    void Expect(TokenKind kind, const char* what, const char* symbol = nullptr)
    {
        if (token_.kind != kind || (symbol && token_.text != symbol))
            Fail(token_.line, String(what) + " was expected");
    }

    String Identifier(const char* what)
    {
        Expect(TokenKind::Identifier, what);
        // Copied before Advance replaces token_.
        String name = token_.text;
        Advance();
        return name;
    }

    FormObject Object()
    {
        if (!IsKeyword("object"))
            Fail(token_.line, "'object' was expected");
        FormObject object;
        object.line = token_.line;
        Advance();
        object.name = Identifier("a component name");
        Expect(TokenKind::Symbol, "':'", ":");
        Advance();
        object.className = Identifier("a class name");
        // At the end of the text an unclosed object goes on to Property, whose Identifier throws,
        // so the loop cannot run on. A nested 'object' recurses, so nesting depth costs call
        // stack. Children and properties go to separate lists, and their order relative to each
        // other is lost.
        while (!IsKeyword("end")) {
            if (IsKeyword("object"))
                object.children.push_back(Object());
            else
                object.properties.push_back(Property());
        }
        Advance();
        return object;
    }

    FormProperty Property()
    {
        FormProperty property;
        property.line = token_.line;
        property.name = Identifier("a property name or 'end'");
        Expect(TokenKind::Symbol, "'='", "=");
        Advance();
        property.value = Value();
        return property;
    }

    FormValue Value()
    {
        FormValue value;
        switch (token_.kind) {
        case TokenKind::Integer:
            // The kind stays at FormValue's default for a number.
            value.integer = token_.integer;
            break;
        case TokenKind::Text:
            value.kind = FormValue::Kind::Text;
            value.text = token_.text;
            break;
        case TokenKind::Identifier:
            value.kind = FormValue::Kind::Identifier;
            value.text = token_.text;
            break;
        case TokenKind::Symbol:
            // Set reads its own closing bracket, so it returns here without the Advance below.
            if (token_.text == "[")
                return Set();
            [[fallthrough]];
        case TokenKind::End:
            Fail(token_.line, "a value was expected");
        }
        Advance();
        return value;
    }

    FormValue Set()
    {
        FormValue value;
        value.kind = FormValue::Kind::Set;
        Advance();
        while (!(token_.kind == TokenKind::Symbol && token_.text == "]")) {
            value.items.push_back(Identifier("a set member or ']'"));
            // The comma is optional: '[a b]' and '[a, b,]' both give two items, and '[]' gives
            // none.
            if (token_.kind == TokenKind::Symbol && token_.text == ",")
                Advance();
        }
        Advance();
        return value;
    }

    Lexer lexer_;
    Token token_;
};

} // namespace

FormObject vcl::ParseFormDescription(const char* text)
{
    // Tested here because the lexer reads through the pointer as soon as Parser is constructed.
    if (!text)
        Fail(1, "no text");
    return Parser(text).Root();
}
