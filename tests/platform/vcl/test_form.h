// A small form built from an inline description, with counting handlers.
#pragma once

#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"

#include <functional>

// Each object name, and each handler name given to an On property, has a matching Bind call in
// TTestForm's constructor, so renaming one means changing both. Quit has TabOrder 0 and Go has 1
// although Go is described first, so the tab order differs from the order in the text.
inline constexpr char kTestFormText[] = R"(object TestForm: TTestForm
  Left = 50
  Top = 60
  Width = 300
  Height = 200
  Caption = 'Test 測試'
  Color = clBtnFace
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Menu = Menu1
  PixelsPerInch = 96
  TextHeight = 13
  OnCreate = FormCreate
  OnClose = FormClose
  object Box: TPaintBox
    Left = 8
    Top = 0
    Width = 100
    Height = 50
  end
  object Go: TButton
    Left = 8
    Top = 100
    Width = 81
    Height = 25
    Caption = '啟動'
    TabOrder = 1
    OnClick = GoClick
  end
  object Quit: TButton
    Left = 104
    Top = 100
    Width = 81
    Height = 25
    Caption = 'EXIT'
    TabOrder = 0
    OnClick = QuitClick
  end
  object Check: TCheckBox
    Left = 192
    Top = 108
    Width = 90
    Height = 17
    Caption = 'Color'
    Checked = True
    State = cbChecked
    TabOrder = 2
    OnClick = CheckClick
  end
  object Menu1: TMainMenu
    object Settings: TMenuItem
      Caption = '設定'
      object Format: TMenuItem
        Caption = '視訊格式'
        OnClick = FormatClick
      end
    end
  end
  object Tick: TTimer
    Enabled = False
    Interval = 20
    OnTimer = TickTimer
  end
end
)";

class TTestForm : public TForm {
public:
    // Null until the description creates a component of the bound name.
    TPaintBox* Box = nullptr;
    TButton* Go = nullptr;
    TButton* Quit = nullptr;
    TCheckBox* Check = nullptr;
    TMainMenu* Menu1 = nullptr;
    TMenuItem* Settings = nullptr;
    TMenuItem* Format = nullptr;
    TTimer* Tick = nullptr;

    int created = 0, closed = 0, goClicks = 0, quitClicks = 0, checkClicks = 0, formatClicks = 0, ticks = 0;
    // Set in FormCreate, and true only if the components it looks at and the form's window handle
    // already existed by then. Menu1 and Settings are left out of that check.
    bool boundAtCreate = false;
    // Starts true because the box starts checked: a first click that unchecks it must leave false
    // here, which also shows that CheckClick ran.
    bool checkedAtClick = true;
    // Runs inside the named handlers when set.
    std::function<void()> onGo, onQuit, onTick;

    // Names are bound before InitializeForm gets the description, so that the fields and handlers
    // it mentions are known by the time FormCreate looks at them. Another description may be
    // passed, but it can use only the names bound here.
    explicit TTestForm(TComponent* owner, const char* description = kTestFormText) : TForm(owner)
    {
        BindComponent("Box", Box);
        BindComponent("Go", Go);
        BindComponent("Quit", Quit);
        BindComponent("Check", Check);
        BindComponent("Menu1", Menu1);
        BindComponent("Settings", Settings);
        BindComponent("Format", Format);
        BindComponent("Tick", Tick);
        BindEvent("FormCreate", this, &TTestForm::FormCreate);
        BindEvent("FormClose", this, &TTestForm::FormClose);
        BindEvent("GoClick", this, &TTestForm::GoClick);
        BindEvent("QuitClick", this, &TTestForm::QuitClick);
        BindEvent("CheckClick", this, &TTestForm::CheckClick);
        BindEvent("FormatClick", this, &TTestForm::FormatClick);
        BindEvent("TickTimer", this, &TTestForm::TickTimer);
        InitializeForm(description);
    }

    void FormCreate(TObject*)
    {
        ++created;
        boundAtCreate = Go && Quit && Check && Box && Tick && Format && Handle() != nullptr;
    }
    void FormClose(TObject*) { ++closed; }
    void GoClick(TObject*)
    {
        ++goClicks;
        // The count goes up before the hook runs, so a hook reading goClicks sees its own click
        // included. Calling an empty std::function throws, hence the test.
        if (onGo)
            onGo();
    }
    void QuitClick(TObject*)
    {
        ++quitClicks;
        if (onQuit)
            onQuit();
    }
    void CheckClick(TObject*)
    {
        ++checkClicks;
        // Read inside the handler, to record whether the state has already changed when the click
        // is reported.
        checkedAtClick = Check->Checked();
    }
    void FormatClick(TObject*) { ++formatClicks; }
    void TickTimer(TObject*)
    {
        ++ticks;
        if (onTick)
            onTick();
    }
};
