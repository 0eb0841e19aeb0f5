object frmQCAbout: TfrmQCAbout
  Left = 0
  Top = 0
  Width = 360
  Height = 210
  Caption = 'About QuorinCube'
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
  Position = poScreenCenter
  BorderStyle = bsDialog
  object lblProduct: TLabel
    Left = 16
    Top = 16
    Width = 180
    Height = 14
    Caption = 'QuorinCube components for OLAP'
    Color = clBtnFace
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentColor = True
  end
  object lblVersion: TLabel
    Left = 16
    Top = 44
    Width = 96
    Height = 14
    Caption = 'Version 1.3.0.19'
    Color = clBtnFace
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentColor = True
  end
  object lblTool: TLabel
    Left = 16
    Top = 66
    Width = 246
    Height = 14
    Caption = 'Built with C++20 on the QuorinCube engine'
    Color = clBtnFace
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentColor = True
  end
  object lblCopyright: TLabel
    Left = 16
    Top = 88
    Width = 216
    Height = 14
    Caption = 'Copyright (c) the QuorinCube authors'
    Color = clBtnFace
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentColor = True
  end
  object lblURL: TLabel
    Left = 16
    Top = 112
    Width = 162
    Height = 14
    Caption = 'https://www.quorincube.com/'
    Color = clBtnFace
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clBlue
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsUnderline]
    ParentColor = True
    ParentFont = False
    OnClick = lblURLClick
  end
  object pnlBottom: TPanel
    Left = 0
    Top = 144
    Width = 354
    Height = 41
    Align = alBottom
    Color = clBtnFace
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentColor = False
    TabOrder = 0
    TabStop = False
    BevelOuter = bvNone
    OnResize = pnlBottomResize
    object btnOK: TButton
      Left = 139
      Top = 8
      Width = 75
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
end
