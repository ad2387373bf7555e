/*
 * Checks the two steps from text to form. ParseFormDescription turns a description into a tree of
 * FormObject with typed values and knows only the grammar; building a TTestForm from a text also
 * looks up its classes, properties, handlers and component names. Both steps throw an Exception on
 * bad input, and the tables of bad texts look for a part of its message.
 */
#include "platform/vcl/form_description.h"

#include "tests/platform/vcl/test_form.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(FormDescriptionTest, ReadsObjectsPropertiesAndValues)
{
    const FormObject root = vcl::ParseFormDescription(R"(object Main: TMain
  Caption = 'It''s '#26399'x'
  Font.Height = -11
  Color = clBtnFace
  Font.Style = [fsBold, fsItalic]
  object Inner: TButton
    Tag = 4294967295
  end
end)");
    EXPECT_EQ(root.name, "Main");
    EXPECT_EQ(root.className, "TMain");
    ASSERT_EQ(root.properties.size(), 4u);
    EXPECT_EQ(root.properties[0].value.kind, FormValue::Kind::Text);
    // A doubled quote stands for one, and #26399 is a character code; the adjoining pieces form a
    // single text.
    EXPECT_EQ(root.properties[0].value.text, "It's 期x");
    EXPECT_EQ(root.properties[1].name, "Font.Height");
    EXPECT_EQ(root.properties[1].value.integer, -11);
    EXPECT_EQ(root.properties[2].value.kind, FormValue::Kind::Identifier);
    EXPECT_EQ(root.properties[2].value.text, "clBtnFace");
    EXPECT_EQ(root.properties[3].value.items, (std::vector<String>{"fsBold", "fsItalic"}));
    ASSERT_EQ(root.children.size(), 1u);
    // Larger than a signed 32-bit number can hold, so it shows that integers are kept wider.
    EXPECT_EQ(root.children[0].properties[0].value.integer, 4294967295LL);
    EXPECT_EQ(root.children[0].line, 6);
}

struct BadText {
    const char* text;
    const char* message;
};

TEST(FormDescriptionTest, SyntaxErrorsNameTheLine)
{
    const BadText cases[] = {
        {"", "line 1: 'object' was expected"},
        {"object A: TForm\n Caption = 'open\nend", "line 2: unterminated string"},
        {"object A: TForm\n Width = =\nend", "line 2: a value was expected"},
        {"object A: TForm\n Width = \nend", "line 3: a property name or 'end' was expected"},
        {"object A TForm\nend", "line 1: ':' was expected"},
        {"object A: TForm\n Caption 'x'\nend", "line 2: '=' was expected"},
        {"object A: TForm\n Left = 1.5\nend", "line 2: only whole numbers"},
        {"object A: TForm\n Left = 99999999999\nend", "line 2: number out of range"},
        {"object A: TForm\n", "line 2: a property name or 'end' was expected"},
        {"object A: TForm\nend\nend", "line 3: text after the final 'end'"},
        {"object A: TForm\n Caption = #\nend", "line 2: a character code"},
    };
    for (const BadText& c : cases) {
        try {
            vcl::ParseFormDescription(c.text);
            // Reached only when nothing was thrown; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Exception& e) {
            EXPECT_NE(String(e.what()).find(c.message), String::npos) << e.what();
        }
    }
}

// A form built from a test description; the test form's handlers are bound.
std::unique_ptr<TTestForm> Build(const char* text)
{
    return std::make_unique<TTestForm>(nullptr, text);
}

TEST(FormLoaderTest, UnknownNamesAreExceptionsThatNameThem)
{
    // These texts are grammatical; they fail when a name or value is looked up. 'Go' fails in two
    // ways: declared twice, and declared as a TCheckBox where the form's own Go has another class.
    const BadText cases[] = {
        {"object F: TForm\n object X: TFoo\n end\nend", "unknown class 'TFoo' of 'X'"},
        {"object F: TForm\n Colour = clRed\nend", "unknown property 'Colour'"},
        {"object F: TForm\n object Go: TButton\n  Flat = True\n end\nend", "unknown property 'Flat' of Go"},
        {"object F: TForm\n OnCreate = Missing\nend", "handler 'Missing' is not bound"},
        {"object F: TForm\n object Go: TButton\n  OnClick = Nope\n end\nend", "handler 'Nope' is not bound"},
        {"object F: TForm\n object T: TTimer\n  OnTimer = Gone\n end\nend", "handler 'Gone' is not bound"},
        {"object F: TForm\n Color = clPurple\nend", "unknown colour 'clPurple'"},
        {"object F: TForm\n Menu = NoMenu\nend", "no component 'NoMenu'"},
        {"object F: TForm\n object Go: TButton\n  Enabled = Maybe\n end\nend", "True or False, not 'Maybe'"},
        {"object F: TForm\n object C: TCheckBox\n  State = cbMaybe\n end\nend", "check box state 'cbMaybe'"},
        {"object F: TForm\n object Go: TButton\n end\n object Go: TButton\n end\nend", "'Go' used twice"},
        {"object F: TForm\n object I: TMenuItem\n end\nend", "menu item 'I' outside a menu"},
        {"object F: TForm\n object M: TMainMenu\n  object B: TButton\n  end\n end\nend", "'B' cannot be placed in 'M'"},
        {"object F: TForm\n object Go: TCheckBox\n end\nend", "'Go' has the wrong class"},
        {"object F: TForm\n Caption = 12\nend", "Caption needs a quoted string"},
        {"object F: TForm\n Left = 'x'\nend", "Left needs a number"},
    };
    for (const BadText& c : cases) {
        try {
            Build(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Exception& e) {
            EXPECT_NE(String(e.what()).find(c.message), String::npos) << e.what();
        }
    }
}

TEST(FormLoaderTest, TimerEnabledInTheDescriptionStartsOnceItsHandlerIsSet)
{
    // Nothing here sets Enabled, so the timer must be on by default; the handler is what lets it
    // run.
    auto form = Build("object F: TForm\n object Tick: TTimer\n  Interval = 50\n  OnTimer = TickTimer\n end\nend");
    EXPECT_TRUE(form->Tick->Enabled());
    EXPECT_TRUE(form->Tick->Running());
}

TEST(FormLoaderTest, UnboundComponentsAreStillCreatedAndOwned)
{
    auto form = Build("object F: TForm\n object Other: TButton\n  Caption = 'o'\n end\nend");
    // Go is filled in only when the description names it, so here it stays null while Other is
    // still made and owned by the form.
    EXPECT_EQ(form->Go, nullptr);
    ASSERT_EQ(form->ComponentCount(), 1);
    EXPECT_EQ(form->Components(0)->Name(), "Other");
    EXPECT_EQ(form->ControlCount(), 1);
}

TEST(FormLoaderTest, CheckBoxStateAndDesignerPositionsOfComponentsWithoutWindow)
{
    // State follows Checked and contradicts it, and the later one wins. Left and Top on a timer
    // must be accepted, though it has no window, or the build would fail as it does for an unknown
    // property.
    auto form = Build(R"(object F: TForm
  object Check: TCheckBox
    Checked = True
    State = cbUnchecked
  end
  object Tick: TTimer
    Left = 8
    Top = 8
    Enabled = False
  end
end)");
    EXPECT_FALSE(form->Check->Checked());
    EXPECT_FALSE(form->Tick->Enabled());
}

} // namespace
