// The form designer's text format, read into a tree:
//
//   object Form1: TForm1
//     Caption = 'Orvika'          (a 'quoted' UTF-8 string; #nnn adds a code point)
//     Font.Height = -11           (dotted names, integers)
//     Color = clBtnFace           (identifiers: constants, True/False, handler names)
//     object Button2: TButton ... end
//   end
//
// Syntax errors are Exceptions that give the line.
#pragma once

#include "platform/vcl/sysutils.h"

#include <vector>

struct FormValue {
    enum class Kind { Integer, Text, Identifier, Set };
    Kind kind = Kind::Integer;
    long long integer = 0;
    String text; // the string, or the identifier
    std::vector<String> items; // a set's members
};

struct FormProperty {
    String name;
    FormValue value;
    int line = 0;
};

struct FormObject {
    String name;
    String className;
    std::vector<FormProperty> properties;
    std::vector<FormObject> children;
    int line = 0;
};

namespace vcl {
FormObject ParseFormDescription(const char* text);
} // namespace vcl
