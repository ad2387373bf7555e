object Form1: TForm1
  Left = 78
  Top = 129
  Width = 398
  Height = 351
  Caption = 'Orvika By Tollan'
  Color = clBtnFace
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Menu = MainMenu1
  PixelsPerInch = 96
  TextHeight = 13
  OnClose = FormClose
  OnCreate = FormCreate
  object PaintBox1: TPaintBox
    Left = 8
    Top = 0
    Width = 369
    Height = 257
  end
  object Button2: TButton
    Left = 8
    Top = 264
    Width = 81
    Height = 25
    Caption = '啟動'
    TabOrder = 0
    OnClick = Button2Click
  end
  object Button3: TButton
    Left = 104
    Top = 264
    Width = 81
    Height = 25
    Caption = 'EXIT'
    TabOrder = 1
    OnClick = Button3Click
  end
  object CheckBox1: TCheckBox
    Left = 192
    Top = 272
    Width = 145
    Height = 17
    Caption = 'Color'
    Checked = True
    State = cbChecked
    TabOrder = 2
    OnClick = CheckBox1Click
  end
  object MainMenu1: TMainMenu
    object N1: TMenuItem
      Caption = '設定'
      object N4: TMenuItem
        Caption = '視訊格式'
        OnClick = N4Click
      end
      object N5: TMenuItem
        Caption = '視訊來源'
        OnClick = N5Click
      end
    end
  end
  object Timer1: TTimer
    Enabled = False
    Interval = 300
    OnTimer = Timer1Timer
  end
end
