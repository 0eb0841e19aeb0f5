object AboutForm: TAboutForm
  Left = 0
  Top = 0
  Width = 336
  Height = 195
  Caption = 'About'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  ParentColor = False
  Visible = False
  TabOrder = -1
  TabStop = False
  Position = poMainFormCenter
  BorderStyle = bsDialog
  object Image: TImage
    Left = 8
    Top = 8
    Width = 64
    Height = 64
    Color = clWindow
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentColor = False
  end
  object ProductName: TLabel
    Left = 84
    Top = 10
    Width = 126
    Height = 14
    Caption = 'QuorinCube Pro VCL'
    Color = clBtnFace
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentColor = True
    ParentFont = False
  end
  object Comments: TLabel
    Left = 84
    Top = 32
    Width = 114
    Height = 14
    Caption = 'Sample application '
    Color = clBtnFace
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentColor = True
  end
  object ToolLine: TLabel
    Left = 84
    Top = 54
    Width = 198
    Height = 14
    Caption = 'Built with g++ and CMake on Linux'
    Color = clBtnFace
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentColor = True
  end
  object Copyright: TLabel
    Left = 84
    Top = 76
    Width = 234
    Height = 14
    Caption = 'Copyright (c) the QuorinCube developers'
    Color = clBtnFace
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentColor = True
  end
  object OKButton: TButton
    Left = 125
    Top = 130
    Width = 80
    Height = 25
    Caption = 'OK'
    Color = clBtnFace
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentColor = False
    TabOrder = 0
    TabStop = True
    Cancel = True
    Default = True
    ModalResult = 1
  end
end
