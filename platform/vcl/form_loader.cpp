// Builds a form from its description: creates the components, sets their
// properties, stores them in the bound members, connects the named handlers,
// and runs OnCreate last.
#include "platform/vcl/extctrls.h"
#include "platform/vcl/form_description.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/vcl_internal.h"

#include <set>
#include <strings.h>

// Turns a parsed description tree into live components on one TForm. Load sets the form's own
// properties first, then walks the children depth first: Create makes a component, applies its
// properties and recurses. Property setters are chained: one that does not know a name returns
// false so that the next can try, and a name that none takes ends in an error. What was made is
// collected in created_ and names_ for the menu lookup, the binding and the Loaded calls that
// follow. The form's bindings_ and events_ must be filled before Load, since handlers are looked
// up while properties are set.
class FormLoader {
public:
    explicit FormLoader(TForm& form) : form_(form) {}

    void Load(const char* description)
    {
        // The whole text is parsed before the form is touched, so a syntax error leaves the form
        // as it was.
        const FormObject root = vcl::ParseFormDescription(description);
        form_.SetName(root.name);
        for (const FormProperty& property : root.properties)
            SetFormProperty(property);
        for (const FormObject& child : root.children)
            Create(child, nullptr);
        // The form's Menu property is read before the menu component exists, so SetFormProperty
        // only notes the name and it is resolved here, after the children are made.
        if (!menuName_.empty())
            form_.SetMenu(Find<TMainMenu>(menuName_, menuLine_));
        // Binding has a loop of its own, so the bound members are all filled before the first
        // Loaded call.
        for (TComponent* component : created_)
            Bind(component);
        for (TComponent* component : created_)
            component->Loaded();
        // Font properties have only changed font_ so far; this puts the finished font on the
        // window once.
        form_.ApplyFont();
        form_.UpdateTabOrder();
    }

private:
    // Being noreturn, it can end a function that returns a value, as in Color and Make, with no
    // dummy return after it.
    [[noreturn]] static void Fail(int line, const String& what)
    {
        throw Exception("form description line " + IntToStr(line) + ": " + what);
    }

    // Property names match in any letter case, while class and component names are compared with
    // ==.
    static bool Is(const FormProperty& p, const char* name) { return strcasecmp(p.name.c_str(), name) == 0; }

    static long long Integer(const FormProperty& p)
    {
        if (p.value.kind != FormValue::Kind::Integer)
            Fail(p.line, p.name + " needs a number");
        return p.value.integer;
    }

    static String Text(const FormProperty& p)
    {
        if (p.value.kind != FormValue::Kind::Text)
            Fail(p.line, p.name + " needs a quoted string");
        return p.value.text;
    }

    // Quoted strings and identifiers share the `text` field, so the kind check is what rejects
    // Enabled = 'True' and accepts Enabled = True.
    static String Identifier(const FormProperty& p)
    {
        if (p.value.kind != FormValue::Kind::Identifier)
            Fail(p.line, p.name + " needs a name");
        return p.value.text;
    }

    // An identifier that is one of two words: true for `yes`, false for `no`;
    // anything else fails with what `complaint` says of it.
    template <class Complaint>
    static bool EitherOr(const FormProperty& p, const char* yes, const char* no, Complaint complaint)
    {
        const String word = Identifier(p);
        if (strcasecmp(word.c_str(), yes) == 0)
            return true;
        if (strcasecmp(word.c_str(), no) == 0)
            return false;
        Fail(p.line, complaint(word));
    }

    static bool Boolean(const FormProperty& p)
    {
        return EitherOr(p, "True", "False",
            [&p](const String& word) { return p.name + " needs True or False, not '" + word + "'"; });
    }

    // Takes a number or one of the listed names. A number is used as 0x00BBGGRR, so 255 is
    // 0x0000FF, the same as clRed.
    static TColor Color(const FormProperty& p)
    {
        if (p.value.kind == FormValue::Kind::Integer)
            return TColor(p.value.integer);
        // The last two are system colours: they stay negative here and are resolved by ColorToRGB
        // when used.
        static const std::pair<const char*, TColor> names[] = {{"clBlack", clBlack}, {"clWhite", clWhite},
            {"clBlue", clBlue}, {"clRed", clRed}, {"clBtnFace", clBtnFace}, {"clWindowText", clWindowText}};
        const String word = Identifier(p);
        for (const auto& [name, color] : names)
            if (strcasecmp(word.c_str(), name) == 0)
                return color;
        Fail(p.line, "unknown colour '" + word + "'");
    }

    // Gives a copy of the event stored by BindEvent. A name not bound before InitializeForm fails
    // here, even if the event would never fire.
    TNotifyEvent Handler(const FormProperty& p) const
    {
        const String name = Identifier(p);
        const auto found = form_.events_.find(name);
        if (found == form_.events_.end())
            Fail(p.line, "handler '" + name + "' is not bound");
        return found->second;
    }

    [[noreturn]] static void Unknown(const FormProperty& p, const String& className)
    {
        Fail(p.line, "unknown property '" + p.name + "' of " + className);
    }

    // Finds a component by name and class. A component with the right name but another class is
    // passed over, so Menu = Button1 ends in the error below rather than in a wrong cast.
    template <class T>
    T* Find(const String& name, int line) const
    {
        for (TComponent* component : created_)
            if (component->Name() == name)
                if (auto* found = dynamic_cast<T*>(component))
                    return found;
        Fail(line, "no component '" + name + "' of the right class");
    }

    // False means the name is not a font property and the caller may try others; a known name with
    // the wrong kind of value throws instead.
    bool SetFontProperty(TFont& font, const FormProperty& p)
    {
        if (Is(p, "Font.Color"))
            font.SetColor(Color(p));
        else if (Is(p, "Font.Height"))
            font.SetHeight(int(Integer(p)));
        else if (Is(p, "Font.Size"))
            font.SetSize(int(Integer(p)));
        else if (Is(p, "Font.Name"))
            font.SetName(Text(p));
        else
            return false;
        return true;
    }

    // Left, Top, Width and Height of a control.
    static bool SetBoundsProperty(TControl& c, const FormProperty& p)
    {
        // SetBounds takes all four values, so the three not named keep their current ones: with
        // bounds 0, 0, 75, 25, the line Left = 10 calls SetBounds(10, 0, 75, 25).
        int left = c.Left(), top = c.Top(), width = c.Width(), height = c.Height();
        if (Is(p, "Left"))
            left = int(Integer(p));
        else if (Is(p, "Top"))
            top = int(Integer(p));
        else if (Is(p, "Width"))
            width = int(Integer(p));
        else if (Is(p, "Height"))
            height = int(Integer(p));
        else
            return false;
        c.SetBounds(left, top, width, height);
        return true;
    }

    void SetFormProperty(const FormProperty& p)
    {
        if (SetBoundsProperty(form_, p) || SetFontProperty(form_.font_, p))
            return;
        if (Is(p, "Caption"))
            form_.SetCaption(Text(p));
        else if (Is(p, "Color"))
            form_.SetColor(Color(p));
        else if (Is(p, "Menu")) {
            menuName_ = Identifier(p);
            menuLine_ = p.line;
        } else if (Is(p, "OnCreate"))
            form_.OnCreate = Handler(p);
        else if (Is(p, "OnClose"))
            form_.OnClose = Handler(p);
        else if (Is(p, "PixelsPerInch") || Is(p, "TextHeight"))
            Integer(p); // the designer's screen metrics; the layout is in pixels
        else
            Unknown(p, "the form");
    }

    // Handles what controls have in common and returns false for the rest, so that the caller can
    // word the error. TabOrder counts as known only for a TWinControl; on another control it falls
    // through to false.
    bool SetControlProperty(TControl& c, const FormProperty& p)
    {
        if (SetBoundsProperty(c, p))
            return true;
        if (Is(p, "Caption"))
            c.SetCaption(Text(p));
        else if (Is(p, "Enabled"))
            c.SetEnabled(Boolean(p));
        else if (Is(p, "Visible"))
            c.SetVisible(Boolean(p));
        else if (Is(p, "OnClick"))
            c.OnClick = Handler(p);
        else if (auto* w = dynamic_cast<TWinControl*>(&c); w && Is(p, "TabOrder"))
            w->SetTabOrder(int(Integer(p)));
        else
            return false;
        return true;
    }

    // Tries the check box's own names first, then the common ones. Checked and State set the same
    // flag, so if both are given the later line wins.
    void SetCheckBoxProperty(TCheckBox& box, const FormProperty& p)
    {
        if (Is(p, "Checked"))
            box.SetChecked(Boolean(p));
        else if (Is(p, "State"))
            box.SetChecked(CheckState(p));
        else if (!SetControlProperty(box, p))
            Unknown(p, "TCheckBox");
    }

    static bool CheckState(const FormProperty& p)
    {
        return EitherOr(p, "cbChecked", "cbUnchecked",
            [](const String& state) { return "unknown check box state '" + state + "'"; });
    }

    void SetTimerProperty(TTimer& timer, const FormProperty& p)
    {
        if (Is(p, "Enabled"))
            timer.SetEnabled(Boolean(p));
        else if (Is(p, "Interval"))
            timer.SetInterval(unsigned(Integer(p)));
        else if (Is(p, "OnTimer"))
            timer.OnTimer = Handler(p);
        else if (!SetDesignerPosition(p))
            Unknown(p, "TTimer");
    }

    void SetMenuItemProperty(TMenuItem& item, const FormProperty& p)
    {
        if (Is(p, "Caption"))
            item.SetCaption(Text(p));
        else if (Is(p, "OnClick"))
            item.OnClick = Handler(p);
        else
            Unknown(p, "TMenuItem");
    }

    // Components without a window keep the designer's icon position.
    static bool SetDesignerPosition(const FormProperty& p)
    {
        if (!Is(p, "Left") && !Is(p, "Top"))
            return false;
        // The value must be a number but is then dropped, as nothing is placed on screen for it.
        Integer(p);
        return true;
    }

    // Creates the component with the form as owner, whatever the container is. Menu items must be
    // inside a menu or another menu item; other classes must stand directly on the form.
    TComponent* Make(const FormObject& o, TComponent* container)
    {
        const auto* item = dynamic_cast<TMenuItem*>(container);
        const auto* menu = dynamic_cast<TMainMenu*>(container);
        const bool inMenu = item || menu;
        const String& c = o.className;
        if (c == "TMenuItem") {
            if (!inMenu)
                Fail(o.line, "menu item '" + o.name + "' outside a menu");
            return new TMenuItem(&form_);
        }
        // inMenu implies a container, so container->Name() is never reached with null. A TButton
        // inside another TButton fails here, as does a TTimer inside a menu.
        if (inMenu || container)
            Fail(o.line, "'" + o.name + "' cannot be placed in '" + container->Name() + "'");
        if (c == "TButton")
            return new TButton(&form_);
        if (c == "TCheckBox")
            return new TCheckBox(&form_);
        if (c == "TPaintBox")
            return new TPaintBox(&form_);
        if (c == "TTimer")
            return new TTimer(&form_);
        if (c == "TMainMenu")
            return new TMainMenu(&form_);
        Fail(o.line, "unknown class '" + c + "' of '" + o.name + "'");
    }

    // `container` is the menu or menu item holding `o`; null for the form.
    void Create(const FormObject& o, TComponent* container)
    {
        // Names must be unique because Find and Bind go by name alone; insert reports a duplicate
        // before anything is created for it.
        if (!names_.insert(o.name).second)
            Fail(o.line, "component name '" + o.name + "' used twice");
        TComponent* component = Make(o, container);
        component->SetName(o.name);
        created_.push_back(component);
        if (auto* control = dynamic_cast<TControl*>(component))
            control->SetParent(&form_);
        // Make has let a menu item through only inside a TMenuItem or a TMainMenu, so a container
        // that is not an item must be a main menu and the static_cast holds.
        if (auto* item = dynamic_cast<TMenuItem*>(component)) {
            if (auto* parentItem = dynamic_cast<TMenuItem*>(container))
                parentItem->Add(item);
            else
                static_cast<TMainMenu*>(container)->Items()->Add(item);
        }
        for (const FormProperty& p : o.properties)
            SetProperty(component, p);
        // The component becomes the container of its children; Make refuses them unless it is a
        // menu or a menu item.
        for (const FormObject& child : o.children)
            Create(child, component);
    }

    void SetProperty(TComponent* component, const FormProperty& p)
    {
        // The check box test must come before the TControl test, which a check box also passes;
        // otherwise Checked and State would be rejected as unknown.
        if (auto* box = dynamic_cast<TCheckBox*>(component))
            SetCheckBoxProperty(*box, p);
        else if (auto* control = dynamic_cast<TControl*>(component)) {
            if (!SetControlProperty(*control, p))
                Unknown(p, control->Name());
        } else if (auto* timer = dynamic_cast<TTimer*>(component))
            SetTimerProperty(*timer, p);
        else if (auto* item = dynamic_cast<TMenuItem*>(component))
            SetMenuItemProperty(*item, p);
        else if (!SetDesignerPosition(p))
            Unknown(p, component->Name());
    }

    void Bind(TComponent* component)
    {
        // A component without a binding is simply skipped. A bound member of the wrong class
        // throws from the function that BindComponent stored.
        const auto found = form_.bindings_.find(component->Name());
        if (found != form_.bindings_.end())
            found->second(component);
    }

    TForm& form_;
    // In creation order, a container before its children. The pointers are not freed here, as the
    // components were given the form as owner.
    std::vector<TComponent*> created_;
    std::set<String> names_;
    String menuName_;
    // Kept so that a Menu name that cannot be found is reported at the line that gave it.
    int menuLine_ = 0;
};

void TForm::InitializeForm(const char* description)
{
    // Load runs outside RunGuarded: an error in the description goes to the caller and OnCreate
    // does not run. The loader is a temporary and is gone before the handler starts.
    FormLoader(*this).Load(description);
    if (OnCreate)
        vcl::RunGuarded([this] { OnCreate(this); });
}
