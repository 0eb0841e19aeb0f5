object REEditorFrame: TREEditorFrame
  Left = 0
  Top = 0
  Width = 549
  Height = 294
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  ParentColor = True
  TabOrder = 0
  TabStop = False
  OnResize = FrameResize
  object SpeedBar: TPanel
    Left = 0
    Top = 0
    Width = 549
    Height = 34
    Align = alTop
    Color = clBtnFace
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentColor = False
    ParentShowHint = False
    ShowHint = True
    TabOrder = 0
    TabStop = False
    BevelOuter = bvNone
    object OpenButton: TSpeedButton
      Left = 4
      Top = 4
      Width = 36
      Height = 25
      Caption = 'Open'
      Color = clBtnFace
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      Hint = 'Open'
      ParentColor = False
      ParentShowHint = False
      ShowHint = True
      Flat = True
      OnClick = FileOpen
    end
    object SaveButton: TSpeedButton
      Left = 40
      Top = 4
      Width = 36
      Height = 25
      Caption = 'Save'
      Color = clBtnFace
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      Hint = 'Save'
      ParentColor = False
      ParentShowHint = False
      ShowHint = True
      Flat = True
      OnClick = FileSaveAs
    end
    object UndoButton: TSpeedButton
      Left = 76
      Top = 4
      Width = 36
      Height = 25
      Caption = 'Undo'
      Color = clBtnFace
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      Hint = 'Undo'
      ParentColor = False
      ParentShowHint = False
      ShowHint = True
      Flat = True
      OnClick = EditUndo
    end
    object btnFont: TSpeedButton
      Left = 284
      Top = 4
      Width = 24
      Height = 25
      Caption = 'F'
      Color = clBtnFace
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      Hint = 'Font'
      ParentColor = False
      ParentShowHint = False
      ShowHint = True
      OnClick = SelectFont
    end
    object BoldButton: TSpeedButton
      Left = 312
      Top = 4
      Width = 24
      Height = 25
      Caption = 'B'
      Color = clBtnFace
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = [fsBold]
      Hint = 'Bold'
      ParentColor = False
      ParentFont = False
      ParentShowHint = False
      ShowHint = True
      AllowAllUp = True
      GroupIndex = 1
      OnClick = BoldButtonClick
    end
    object ItalicButton: TSpeedButton
      Left = 336
      Top = 4
      Width = 24
      Height = 25
      Caption = 'I'
      Color = clBtnFace
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = [fsItalic]
      Hint = 'Italic'
      ParentColor = False
      ParentFont = False
      ParentShowHint = False
      ShowHint = True
      AllowAllUp = True
      GroupIndex = 4
      OnClick = BoldButtonClick
    end
    object UnderlineButton: TSpeedButton
      Left = 360
      Top = 4
      Width = 24
      Height = 25
      Caption = 'U'
      Color = clBtnFace
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = [fsUnderline]
      Hint = 'Underline'
      ParentColor = False
      ParentFont = False
      ParentShowHint = False
      ShowHint = True
      AllowAllUp = True
      GroupIndex = 5
      OnClick = BoldButtonClick
    end
    object LeftAlign: TSpeedButton
      Left = 390
      Top = 4
      Width = 24
      Height = 25
      Caption = 'L'
      Color = clBtnFace
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      Hint = 'Left align'
      ParentColor = False
      ParentShowHint = False
      ShowHint = True
      GroupIndex = 2
      Down = True
      OnClick = AlignButtonClick
    end
    object CenterAlign: TSpeedButton
      Left = 414
      Top = 4
      Width = 24
      Height = 25
      Caption = 'C'
      Color = clBtnFace
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      Hint = 'Center align'
      ParentColor = False
      ParentShowHint = False
      ShowHint = True
      GroupIndex = 2
      OnClick = AlignButtonClick
    end
    object RightAlign: TSpeedButton
      Left = 438
      Top = 4
      Width = 24
      Height = 25
      Caption = 'R'
      Color = clBtnFace
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      Hint = 'Right align'
      ParentColor = False
      ParentShowHint = False
      ShowHint = True
      GroupIndex = 2
      OnClick = AlignButtonClick
    end
    object BulletsButton: TSpeedButton
      Left = 466
      Top = 4
      Width = 24
      Height = 25
      Color = clBtnFace
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      Hint = 'List'
      ParentColor = False
      ParentShowHint = False
      ShowHint = True
      AllowAllUp = True
      GroupIndex = 3
      OnClick = BulletsButtonClick
    end
    object FontName: TComboBox
      Left = 116
      Top = 6
      Width = 120
      Height = 21
      Color = clWindow
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      Hint = 'Font name'
      ParentColor = False
      TabOrder = 0
      TabStop = True
      Style = csDropDownList
      DropDownCount = 12
      OnChange = FontNameChange
    end
    object FontSize: TComboBox
      Left = 240
      Top = 6
      Width = 40
      Height = 21
      Color = clWindow
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      Hint = 'Font size'
      ParentColor = False
      TabOrder = 1
      TabStop = True
      OnChange = FontSizeChange
      OnSelect = FontSizeSelect
    end
    object pnlOKCancel: TPanel
      Left = 493
      Top = 0
      Width = 56
      Height = 34
      Align = alRight
      Color = clBtnFace
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      TabOrder = 2
      TabStop = False
      BevelOuter = bvNone
      object btnOK: TSpeedButton
        Left = 2
        Top = 4
        Width = 25
        Height = 25
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        Hint = 'OK'
        ParentColor = False
      end
      object btnCancel: TSpeedButton
        Left = 28
        Top = 4
        Width = 25
        Height = 25
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        Hint = 'Cancel'
        ParentColor = False
      end
    end
  end
  object Ruler: TPanel
    Left = 0
    Top = 34
    Width = 549
    Height = 26
    Align = alTop
    Color = clBtnFace
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -8
    Font.Name = 'Arial'
    Font.Style = []
    ParentColor = False
    ParentFont = False
    TabOrder = 1
    TabStop = False
    BevelOuter = bvNone
    Alignment = taLeftJustify
    OnResize = RulerResize
    object RulerLine: TBevel
      Left = 4
      Top = 12
      Width = 541
      Height = 9
      Color = clWindow
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -8
      Font.Name = 'Arial'
      Font.Style = []
      ParentColor = False
      Shape = bsTopLine
    end
    object FirstInd: TLabel
      Left = 0
      Top = 2
      Width = 10
      Height = 12
      Color = clBtnFace
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'Wingdings'
      Font.Style = []
      ParentColor = True
      ParentFont = False
      AutoSize = False
      Transparent = True
      OnMouseDown = RulerItemMouseDown
      OnMouseMove = RulerItemMouseMove
      OnMouseUp = FirstIndMouseUp
    end
    object LeftInd: TLabel
      Left = 0
      Top = 14
      Width = 10
      Height = 12
      Color = clBtnFace
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'Wingdings'
      Font.Style = []
      ParentColor = True
      ParentFont = False
      AutoSize = False
      Transparent = True
      OnMouseDown = RulerItemMouseDown
      OnMouseMove = RulerItemMouseMove
      OnMouseUp = LeftIndMouseUp
    end
    object RightInd: TLabel
      Left = 0
      Top = 14
      Width = 10
      Height = 12
      Color = clBtnFace
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'Wingdings'
      Font.Style = []
      ParentColor = True
      ParentFont = False
      AutoSize = False
      Transparent = True
      OnMouseDown = RulerItemMouseDown
      OnMouseMove = RulerItemMouseMove
      OnMouseUp = RightIndMouseUp
    end
  end
  object RichEdit1: TRichEdit
    Left = 0
    Top = 60
    Width = 549
    Height = 234
    Align = alClient
    Color = clWindow
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -13
    Font.Name = 'Arial'
    Font.Style = []
    ParentColor = False
    ParentFont = False
    TabOrder = 2
    TabStop = True
    ScrollBars = ssBoth
    OnChange = TextChanged
    OnSelectionChange = SelectionChange
  end
  object OpenDialog: TOpenDialog
    Filter = 'Rich Text file (*.rtf)|*.rtf'
  end
  object SaveDialog: TSaveDialog
    Filter = 'Rich Text file (*.rtf)|*.rtf|Ansi Text file (*.txt)|*.txt'
  end
  object FontDialog1: TFontDialog
  end
end
