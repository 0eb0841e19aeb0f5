object ChartTypeForm: TChartTypeForm
  Left = 0
  Top = 0
  Width = 578
  Height = 374
  Caption = 'Chart type'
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
  OnActivate = FormActivate
  OnClose = FormClose
  object BottomPanel: TPanel
    Left = 0
    Top = 314
    Width = 572
    Height = 35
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
    object cbDetails: TCheckBox
      Left = 10
      Top = 9
      Width = 90
      Height = 17
      Caption = 'Advanced'
      Color = clBtnFace
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = True
      TabOrder = 0
      TabStop = True
      OnClick = cbDetailsClick
    end
    object btCancel: TButton
      Left = 489
      Top = 5
      Width = 75
      Height = 25
      Caption = 'Exit'
      Color = clBtnFace
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      TabOrder = 1
      TabStop = True
      Anchors = [akTop, akRight]
      Cancel = True
      OnClick = btCancelClick
    end
    object btOK: TButton
      Left = 406
      Top = 5
      Width = 75
      Height = 25
      Caption = 'Apply'
      Color = clBtnFace
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = False
      TabOrder = 2
      TabStop = True
      Anchors = [akTop, akRight]
      OnClick = btOKClick
    end
  end
  object ClientPanel: TPanel
    Left = 0
    Top = 0
    Width = 572
    Height = 314
    Align = alClient
    Color = clBtnFace
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentColor = False
    TabOrder = 1
    TabStop = False
    BevelOuter = bvNone
    BorderWidth = 5
    object ToolBar: TToolBar
      Left = 5
      Top = 5
      Width = 261
      Height = 304
      Align = alLeft
      Color = clBtnFace
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = True
      TabOrder = 0
      TabStop = False
      ButtonHeight = 76
      ButtonWidth = 87
      Flat = True
      ShowCaptions = True
      Images = TypeImages
      object tbLine: TToolButton
        Left = 0
        Top = 0
        Width = 87
        Height = 76
        Caption = 'Line'
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        ParentColor = True
        Grouped = True
        ImageIndex = 0
        Style = tbsCheck
        OnClick = TypeButtonClick
      end
      object tbBar: TToolButton
        Left = 87
        Top = 0
        Width = 87
        Height = 76
        Caption = 'Bar'
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        ParentColor = True
        Grouped = True
        ImageIndex = 1
        Style = tbsCheck
        OnClick = TypeButtonClick
      end
      object tbHorizBar: TToolButton
        Left = 174
        Top = 0
        Width = 87
        Height = 76
        Caption = 'Hor.Bar'
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        ParentColor = True
        Grouped = True
        ImageIndex = 2
        Style = tbsCheck
        OnClick = TypeButtonClick
      end
      object tbArea: TToolButton
        Left = 0
        Top = 76
        Width = 87
        Height = 76
        Caption = 'Area'
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        ParentColor = True
        Grouped = True
        ImageIndex = 3
        Style = tbsCheck
        OnClick = TypeButtonClick
      end
      object tbPoint: TToolButton
        Left = 87
        Top = 76
        Width = 87
        Height = 76
        Caption = 'Point'
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        ParentColor = True
        Grouped = True
        ImageIndex = 4
        Style = tbsCheck
        OnClick = TypeButtonClick
      end
      object tbPie: TToolButton
        Left = 174
        Top = 76
        Width = 87
        Height = 76
        Caption = 'Pie'
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        ParentColor = True
        Grouped = True
        ImageIndex = 5
        Style = tbsCheck
        OnClick = TypeButtonClick
      end
      object tbFastLine: TToolButton
        Left = 0
        Top = 152
        Width = 87
        Height = 76
        Caption = 'FastLine'
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        ParentColor = True
        Grouped = True
        ImageIndex = 6
        Style = tbsCheck
        OnClick = TypeButtonClick
      end
      object tbShape: TToolButton
        Left = 87
        Top = 152
        Width = 87
        Height = 76
        Caption = 'Shape'
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        ParentColor = True
        Grouped = True
        ImageIndex = 7
        Style = tbsCheck
        OnClick = TypeButtonClick
      end
      object tbGantt: TToolButton
        Left = 174
        Top = 152
        Width = 87
        Height = 76
        Caption = 'Gantt'
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        ParentColor = True
        Grouped = True
        ImageIndex = 8
        Style = tbsCheck
        OnClick = TypeButtonClick
      end
      object tbArrow: TToolButton
        Left = 0
        Top = 228
        Width = 87
        Height = 76
        Caption = 'Arrow'
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        ParentColor = True
        Grouped = True
        ImageIndex = 9
        Style = tbsCheck
        OnClick = TypeButtonClick
      end
      object tbBubble: TToolButton
        Left = 87
        Top = 228
        Width = 87
        Height = 76
        Caption = 'Bubble'
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        ParentColor = True
        Grouped = True
        ImageIndex = 10
        Style = tbsCheck
        OnClick = TypeButtonClick
      end
    end
    object PageControl: TPageControl
      Left = 271
      Top = 5
      Width = 296
      Height = 304
      Color = clBtnFace
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentColor = True
      Visible = False
      TabOrder = 1
      TabStop = True
      OnChanging = PageControlChanging
      object tabLine: TTabSheet
        Left = 4
        Top = 24
        Width = 288
        Height = 276
        Caption = 'Line'
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        ParentColor = True
        TabOrder = 0
        TabStop = False
        object TLabel
          Left = 12
          Top = 45
          Width = 36
          Height = 14
          Caption = 'Brush:'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
        end
        object TLabel
          Left = 28
          Top = 111
          Width = 36
          Height = 14
          Caption = 'Style:'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
        end
        object cbLineStairs: TCheckBox
          Left = 12
          Top = 14
          Width = 140
          Height = 17
          Caption = 'Stairs'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
          TabOrder = 0
          TabStop = True
        end
        object cmbPatern: TComboBox
          Left = 120
          Top = 42
          Width = 156
          Height = 21
          Caption = 'Solid'
          Color = clWindow
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = False
          TabOrder = 1
          TabStop = True
          Style = csDropDownList
          Items.Strings = (
            'Solid'
            'Clear'
            'Horizontal '
            'Vertical'
            'Diagonal'
            'Back Diagonal'
            'Cross'
            'DiagCross'
          )
          ItemIndex = 0
        end
        object cbLinePoints: TCheckBox
          Left = 12
          Top = 80
          Width = 140
          Height = 17
          Caption = 'Points'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
          TabOrder = 2
          TabStop = True
          OnClick = cbLinePointsClick
        end
        object cmbLinePointsType: TComboBox
          Left = 120
          Top = 108
          Width = 156
          Height = 21
          Caption = 'Rectangle'
          Color = clWindow
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = False
          TabOrder = 3
          TabStop = True
          Style = csDropDownList
          Items.Strings = (
            'Rectangle'
            'Circle'
            'Triangle'
            'DownTriangle'
            'Cross'
            'DiagCross'
            'Star'
          )
          ItemIndex = 0
        end
        object cbLinePoints3D: TCheckBox
          Left = 28
          Top = 140
          Width = 140
          Height = 17
          Caption = '3D'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
          TabOrder = 4
          TabStop = True
        end
      end
      object tabBar: TTabSheet
        Left = 4
        Top = 24
        Width = 288
        Height = 276
        Caption = 'Bar'
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        ParentColor = True
        Visible = False
        TabOrder = 1
        TabStop = False
        object TLabel
          Left = 12
          Top = 15
          Width = 36
          Height = 14
          Caption = 'Style:'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
        end
        object TLabel
          Left = 12
          Top = 45
          Width = 60
          Height = 14
          Caption = 'Multi Bar:'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
        end
        object TLabel
          Left = 12
          Top = 75
          Width = 60
          Height = 14
          Caption = 'Bar Width:'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
        end
        object TLabel
          Left = 184
          Top = 75
          Width = 6
          Height = 14
          Caption = '%'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
        end
        object TLabel
          Left = 28
          Top = 141
          Width = 54
          Height = 14
          Caption = 'Y Origin:'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
        end
        object cmbBarStyle: TComboBox
          Left = 120
          Top = 12
          Width = 156
          Height = 21
          Caption = 'Rectangle'
          Color = clWindow
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = False
          TabOrder = 0
          TabStop = True
          Style = csDropDownList
          Items.Strings = (
            'Rectangle'
            'Pyramid'
            'InvPyramid'
            'Cilinder'
            'Ellipse'
            'Arrow'
            'RectGradient'
          )
          ItemIndex = 0
        end
        object cmbMultiBar: TComboBox
          Left = 120
          Top = 42
          Width = 156
          Height = 21
          Caption = 'Side'
          Color = clWindow
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = False
          TabOrder = 1
          TabStop = True
          Style = csDropDownList
          Items.Strings = (
            'Side'
            'None'
            'Stacked'
            'Stacked 100%'
          )
          ItemIndex = 0
        end
        object edBarWidth: TEdit
          Left = 120
          Top = 72
          Width = 43
          Height = 21
          Caption = '50'
          Color = clWindow
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = False
          TabOrder = 2
          TabStop = True
        end
        object udBarWidth: TUpDown
          Left = 163
          Top = 72
          Width = 17
          Height = 21
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = False
          TabOrder = 3
          TabStop = False
          Associate = edBarWidth
          Min = 1
          Position = 50
        end
        object cbUseYOrigin: TCheckBox
          Left = 12
          Top = 110
          Width = 140
          Height = 17
          Caption = 'Use Y Origin'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
          TabOrder = 4
          TabStop = True
        end
        object edYOrigin: TEdit
          Left = 120
          Top = 138
          Width = 60
          Height = 21
          Caption = '0'
          Color = clWindow
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = False
          TabOrder = 5
          TabStop = True
        end
      end
      object tabHorizBar: TTabSheet
        Left = 4
        Top = 24
        Width = 288
        Height = 276
        Caption = 'Hor.Bar'
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        ParentColor = True
        Visible = False
        TabOrder = 2
        TabStop = False
        object TLabel
          Left = 12
          Top = 15
          Width = 36
          Height = 14
          Caption = 'Style:'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
        end
        object TLabel
          Left = 12
          Top = 45
          Width = 60
          Height = 14
          Caption = 'Multi Bar:'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
        end
        object TLabel
          Left = 12
          Top = 75
          Width = 60
          Height = 14
          Caption = 'Bar Width:'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
        end
        object TLabel
          Left = 184
          Top = 75
          Width = 6
          Height = 14
          Caption = '%'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
        end
        object cmbHorizBarStyle: TComboBox
          Left = 120
          Top = 12
          Width = 156
          Height = 21
          Caption = 'Rectangle'
          Color = clWindow
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = False
          TabOrder = 0
          TabStop = True
          Style = csDropDownList
          Items.Strings = (
            'Rectangle'
            'Pyramid'
            'InvPyramid'
            'Cilinder'
            'Ellipse'
            'Arrow'
            'RectGradient'
          )
          ItemIndex = 0
        end
        object cmbHorizMultiBar: TComboBox
          Left = 120
          Top = 42
          Width = 156
          Height = 21
          Caption = 'Side'
          Color = clWindow
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = False
          TabOrder = 1
          TabStop = True
          Style = csDropDownList
          Items.Strings = (
            'Side'
            'None'
            'Stacked'
            'Stacked 100%'
          )
          ItemIndex = 0
        end
        object edHorizBarWidth: TEdit
          Left = 120
          Top = 72
          Width = 43
          Height = 21
          Caption = '1'
          Color = clWindow
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = False
          TabOrder = 2
          TabStop = True
        end
        object udHorizBarWidth: TUpDown
          Left = 163
          Top = 72
          Width = 17
          Height = 21
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = False
          TabOrder = 3
          TabStop = False
          Associate = edHorizBarWidth
          Min = 1
          Position = 1
        end
      end
      object tabArea: TTabSheet
        Left = 4
        Top = 24
        Width = 288
        Height = 276
        Caption = 'Area'
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        ParentColor = True
        Visible = False
        TabOrder = 3
        TabStop = False
        object TLabel
          Left = 12
          Top = 45
          Width = 36
          Height = 14
          Caption = 'Brush:'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
        end
        object TLabel
          Left = 12
          Top = 75
          Width = 66
          Height = 14
          Caption = 'Multi Area:'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
        end
        object cbAreaStairs: TCheckBox
          Left = 12
          Top = 14
          Width = 140
          Height = 17
          Caption = 'Stairs'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
          TabOrder = 0
          TabStop = True
        end
        object cmbAreaPatern: TComboBox
          Left = 120
          Top = 42
          Width = 156
          Height = 21
          Caption = 'Solid'
          Color = clWindow
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = False
          TabOrder = 1
          TabStop = True
          Style = csDropDownList
          Items.Strings = (
            'Solid'
            'Clear'
            'Horizontal '
            'Vertical'
            'Diagonal'
            'Back Diagonal'
            'Cross'
            'DiagCross'
          )
          ItemIndex = 0
        end
        object cmbAreaMultiArea: TComboBox
          Left = 120
          Top = 72
          Width = 156
          Height = 21
          Caption = 'Side'
          Color = clWindow
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = False
          TabOrder = 2
          TabStop = True
          Style = csDropDownList
          Items.Strings = (
            'Side'
            'Stacked'
            'Stacked 100%'
          )
          ItemIndex = 0
        end
      end
      object tabPoint: TTabSheet
        Left = 4
        Top = 24
        Width = 288
        Height = 276
        Caption = 'Point'
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        ParentColor = True
        Visible = False
        TabOrder = 4
        TabStop = False
        object TLabel
          Left = 12
          Top = 15
          Width = 36
          Height = 14
          Caption = 'Style:'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
        end
        object cmbPointStyle: TComboBox
          Left = 120
          Top = 12
          Width = 156
          Height = 21
          Caption = 'Rectangle'
          Color = clWindow
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = False
          TabOrder = 0
          TabStop = True
          Style = csDropDownList
          Items.Strings = (
            'Rectangle'
            'Circle'
            'Triangle'
            'DownTriangle'
            'Cross'
            'DiagCross'
            'Star'
          )
          ItemIndex = 0
        end
      end
      object tabPie: TTabSheet
        Left = 4
        Top = 24
        Width = 288
        Height = 276
        Caption = 'Pie'
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        ParentColor = True
        Visible = False
        TabOrder = 5
        TabStop = False
        object TLabel
          Left = 12
          Top = 45
          Width = 36
          Height = 14
          Caption = 'Order:'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
        end
        object TLabel
          Left = 12
          Top = 75
          Width = 96
          Height = 14
          Caption = 'Explode Biggest:'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
        end
        object cbPieCircled: TCheckBox
          Left = 12
          Top = 14
          Width = 140
          Height = 17
          Caption = 'Circle'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
          TabOrder = 0
          TabStop = True
        end
        object cmbPieOrder: TComboBox
          Left = 120
          Top = 42
          Width = 156
          Height = 21
          Caption = 'None'
          Color = clWindow
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = False
          TabOrder = 1
          TabStop = True
          Style = csDropDownList
          Items.Strings = (
            'None'
            'Ascending'
            'Descending'
          )
          ItemIndex = 0
        end
        object edExplode: TEdit
          Left = 120
          Top = 72
          Width = 43
          Height = 21
          Caption = '0'
          Color = clWindow
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = False
          TabOrder = 2
          TabStop = True
        end
        object udExplode: TUpDown
          Left = 163
          Top = 72
          Width = 17
          Height = 21
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = False
          TabOrder = 3
          TabStop = False
          Associate = edExplode
        end
        object gbPieGrouping: TGroupBox
          Left = 8
          Top = 108
          Width = 272
          Height = 114
          Caption = 'Grouping'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
          TabOrder = 4
          TabStop = False
          object TLabel
            Left = 12
            Top = 23
            Width = 36
            Height = 14
            Caption = 'Style:'
            Color = clBtnFace
            Font.Charset = DEFAULT_CHARSET
            Font.Color = clWindowText
            Font.Height = -11
            Font.Name = 'MS Sans Serif'
            Font.Style = []
            ParentColor = True
          end
          object lbPieValue: TLabel
            Left = 12
            Top = 53
            Width = 36
            Height = 14
            Caption = 'Value:'
            Color = clBtnFace
            Font.Charset = DEFAULT_CHARSET
            Font.Color = clWindowText
            Font.Height = -11
            Font.Name = 'MS Sans Serif'
            Font.Style = []
            ParentColor = True
          end
          object lbPieLabel: TLabel
            Left = 12
            Top = 83
            Width = 36
            Height = 14
            Caption = 'Label:'
            Color = clBtnFace
            Font.Charset = DEFAULT_CHARSET
            Font.Color = clWindowText
            Font.Height = -11
            Font.Name = 'MS Sans Serif'
            Font.Style = []
            ParentColor = True
          end
          object cbPieStyle: TComboBox
            Left = 112
            Top = 20
            Width = 150
            Height = 21
            Caption = 'None'
            Color = clWindow
            Font.Charset = DEFAULT_CHARSET
            Font.Color = clWindowText
            Font.Height = -11
            Font.Name = 'MS Sans Serif'
            Font.Style = []
            ParentColor = False
            TabOrder = 0
            TabStop = True
            Style = csDropDownList
            Items.Strings = (
              'None'
              'Below Percent'
              'Below Value'
            )
            ItemIndex = 0
            OnChange = cbPieStyleChange
          end
          object edPieValue: TEdit
            Left = 112
            Top = 50
            Width = 60
            Height = 21
            Caption = '0'
            Color = clWindow
            Font.Charset = DEFAULT_CHARSET
            Font.Color = clWindowText
            Font.Height = -11
            Font.Name = 'MS Sans Serif'
            Font.Style = []
            ParentColor = False
            TabOrder = 1
            TabStop = True
          end
          object edPieLabel: TEdit
            Left = 112
            Top = 80
            Width = 150
            Height = 21
            Caption = 'Other'
            Color = clWindow
            Font.Charset = DEFAULT_CHARSET
            Font.Color = clWindowText
            Font.Height = -11
            Font.Name = 'MS Sans Serif'
            Font.Style = []
            ParentColor = False
            TabOrder = 2
            TabStop = True
          end
        end
      end
      object tabFastLine: TTabSheet
        Left = 4
        Top = 24
        Width = 288
        Height = 276
        Caption = 'FastLine'
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        ParentColor = True
        Visible = False
        TabOrder = 6
        TabStop = False
        object TLabel
          Left = 12
          Top = 15
          Width = 36
          Height = 14
          Caption = 'Width:'
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = True
        end
        object edFastLineWidth: TEdit
          Left = 120
          Top = 12
          Width = 43
          Height = 21
          Caption = '1'
          Color = clWindow
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = False
          TabOrder = 0
          TabStop = True
        end
        object udFastLineWidth: TUpDown
          Left = 163
          Top = 12
          Width = 17
          Height = 21
          Color = clBtnFace
          Font.Charset = DEFAULT_CHARSET
          Font.Color = clWindowText
          Font.Height = -11
          Font.Name = 'MS Sans Serif'
          Font.Style = []
          ParentColor = False
          TabOrder = 1
          TabStop = False
          Associate = edFastLineWidth
          Min = 1
          Max = 20
          Position = 1
        end
      end
      object tabShape: TTabSheet
        Left = 4
        Top = 24
        Width = 288
        Height = 276
        Caption = 'Shape'
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        ParentColor = True
        Visible = False
        TabOrder = 7
        TabStop = False
      end
      object tabGantt: TTabSheet
        Left = 4
        Top = 24
        Width = 288
        Height = 276
        Caption = 'Gantt'
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        ParentColor = True
        Visible = False
        TabOrder = 8
        TabStop = False
      end
      object tabArrow: TTabSheet
        Left = 4
        Top = 24
        Width = 288
        Height = 276
        Caption = 'Arrow'
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        ParentColor = True
        Visible = False
        TabOrder = 9
        TabStop = False
      end
      object tabBubble: TTabSheet
        Left = 4
        Top = 24
        Width = 288
        Height = 276
        Caption = 'Bubble'
        Color = clBtnFace
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = []
        ParentColor = True
        Visible = False
        TabOrder = 10
        TabStop = False
      end
    end
  end
  object TypeImages: TImageList
    Width = 32
    Height = 32
  end
end
