{ Oracle of the drawing layer's stored bytes.
  "fonts": writes font and colour properties with Free Pascal's filer (colour and character-set names as
  identifiers through RegisterIntegerConsts), one hex line per case.
  "readbmp FILE": decodes a BMP file with fcl-image and prints "W H" and the pixels as RRGGBB hex, rows top-down.
  "writebmp FILE BPP": writes the fixed test picture with fcl-image at that depth. }
{$mode delphi}{$H+}
program graphics_oracle;

uses SysUtils, Classes, FPImage, FPReadBMP, FPWriteBMP;

type
  TColor = -$7FFFFFFF-1..$7FFFFFFF;
  TFontCharset = 0..255;
  TFontPitch = (fpDefault, fpVariable, fpFixed);
  TFontStyle = (fsBold, fsItalic, fsUnderline, fsStrikeOut);
  TFontStyles = set of TFontStyle;

  TFont = class(TPersistent)
  private
    FCharset: TFontCharset;
    FColor: TColor;
    FHeight: Integer;
    FName: string;
    FPitch: TFontPitch;
    FStyle: TFontStyles;
    function GetSize: Integer;
    procedure SetSize(V: Integer);
  public
    constructor Create;
  published
    property Charset: TFontCharset read FCharset write FCharset;
    property Color: TColor read FColor write FColor;
    property Height: Integer read FHeight write FHeight;
    property Name: string read FName write FName;
    property Pitch: TFontPitch read FPitch write FPitch default fpDefault;
    property Size: Integer read GetSize write SetSize stored False;
    property Style: TFontStyles read FStyle write FStyle;
  end;

  THolder = class(TPersistent)
  private
    FColor: TColor;
    FFont: TFont;
  public
    constructor Create;
    destructor Destroy; override;
  published
    property Color: TColor read FColor write FColor default TColor($80000005);
    property Font: TFont read FFont write FFont;
  end;

  TWriterAccess = class(TWriter);

const
  clNone = TColor($1FFFFFFF);
  clDefault = TColor($20000000);
  Colors: array[0..49] of TIdentMapEntry = (
    (Value: $000000; Name: 'clBlack'), (Value: $000080; Name: 'clMaroon'), (Value: $008000; Name: 'clGreen'),
    (Value: $008080; Name: 'clOlive'), (Value: $800000; Name: 'clNavy'), (Value: $800080; Name: 'clPurple'),
    (Value: $808000; Name: 'clTeal'), (Value: $808080; Name: 'clGray'), (Value: $C0C0C0; Name: 'clSilver'),
    (Value: $0000FF; Name: 'clRed'), (Value: $00FF00; Name: 'clLime'), (Value: $00FFFF; Name: 'clYellow'),
    (Value: $FF0000; Name: 'clBlue'), (Value: $FF00FF; Name: 'clFuchsia'), (Value: $FFFF00; Name: 'clAqua'),
    (Value: $FFFFFF; Name: 'clWhite'), (Value: $C0DCC0; Name: 'clMoneyGreen'), (Value: $F0CAA6; Name: 'clSkyBlue'),
    (Value: $F0FBFF; Name: 'clCream'), (Value: $A4A0A0; Name: 'clMedGray'),
    (Value: Longint($8000000A); Name: 'clActiveBorder'), (Value: Longint($80000002); Name: 'clActiveCaption'),
    (Value: Longint($8000000C); Name: 'clAppWorkSpace'), (Value: Longint($80000001); Name: 'clBackground'),
    (Value: Longint($8000000F); Name: 'clBtnFace'), (Value: Longint($80000014); Name: 'clBtnHighlight'),
    (Value: Longint($80000010); Name: 'clBtnShadow'), (Value: Longint($80000012); Name: 'clBtnText'),
    (Value: Longint($80000009); Name: 'clCaptionText'), (Value: $20000000; Name: 'clDefault'),
    (Value: Longint($8000001B); Name: 'clGradientActiveCaption'),
    (Value: Longint($8000001C); Name: 'clGradientInactiveCaption'), (Value: Longint($80000011); Name: 'clGrayText'),
    (Value: Longint($8000000D); Name: 'clHighlight'), (Value: Longint($8000000E); Name: 'clHighlightText'),
    (Value: Longint($8000001A); Name: 'clHotLight'), (Value: Longint($8000000B); Name: 'clInactiveBorder'),
    (Value: Longint($80000003); Name: 'clInactiveCaption'), (Value: Longint($80000013); Name: 'clInactiveCaptionText'),
    (Value: Longint($80000018); Name: 'clInfoBk'), (Value: Longint($80000017); Name: 'clInfoText'),
    (Value: Longint($80000004); Name: 'clMenu'), (Value: Longint($80000007); Name: 'clMenuText'),
    (Value: $1FFFFFFF; Name: 'clNone'), (Value: Longint($80000000); Name: 'clScrollBar'),
    (Value: Longint($80000015); Name: 'cl3DDkShadow'), (Value: Longint($80000016); Name: 'cl3DLight'),
    (Value: Longint($80000005); Name: 'clWindow'), (Value: Longint($80000006); Name: 'clWindowFrame'),
    (Value: Longint($80000008); Name: 'clWindowText'));
  Charsets: array[0..18] of TIdentMapEntry = (
    (Value: 0; Name: 'ANSI_CHARSET'), (Value: 1; Name: 'DEFAULT_CHARSET'), (Value: 2; Name: 'SYMBOL_CHARSET'),
    (Value: 77; Name: 'MAC_CHARSET'), (Value: 128; Name: 'SHIFTJIS_CHARSET'), (Value: 129; Name: 'HANGEUL_CHARSET'),
    (Value: 130; Name: 'JOHAB_CHARSET'), (Value: 134; Name: 'GB2312_CHARSET'), (Value: 136; Name: 'CHINESEBIG5_CHARSET'),
    (Value: 161; Name: 'GREEK_CHARSET'), (Value: 162; Name: 'TURKISH_CHARSET'), (Value: 163; Name: 'VIETNAMESE_CHARSET'),
    (Value: 177; Name: 'HEBREW_CHARSET'), (Value: 178; Name: 'ARABIC_CHARSET'), (Value: 186; Name: 'BALTIC_CHARSET'),
    (Value: 204; Name: 'RUSSIAN_CHARSET'), (Value: 222; Name: 'THAI_CHARSET'), (Value: 238; Name: 'EASTEUROPE_CHARSET'),
    (Value: 255; Name: 'OEM_CHARSET'));

function ColorToIdent(Int: Longint; var Ident: string): Boolean; begin Result := IntToIdent(Int, Ident, Colors); end;
function IdentToColor(const Ident: string; var Int: Longint): Boolean; begin Result := IdentToInt(Ident, Int, Colors); end;
function CharsetToIdent(Int: Longint; var Ident: string): Boolean; begin Result := IntToIdent(Int, Ident, Charsets); end;
function IdentToCharset(const Ident: string; var Int: Longint): Boolean; begin Result := IdentToInt(Ident, Int, Charsets); end;

constructor TFont.Create;
begin
  FCharset := 1; FColor := TColor($80000008); FHeight := -11; FName := 'MS Sans Serif';
end;
function TFont.GetSize: Integer; begin Result := -Round(FHeight * 72 / 96); end;
procedure TFont.SetSize(V: Integer); begin FHeight := -Round(V * 96 / 72); end;

constructor THolder.Create; begin FColor := TColor($80000005); FFont := TFont.Create; end;
destructor THolder.Destroy; begin FFont.Free; inherited; end;

function Hex(S: TMemoryStream): string;
var k: Integer; p: PByte;
begin
  Result := '';
  p := S.Memory;
  for k := 0 to S.Size - 1 do Result := Result + IntToHex(p[k], 2);
end;

procedure WriteHolder(H: THolder);
var M: TMemoryStream; W: TWriter;
begin
  M := TMemoryStream.Create;
  W := TWriter.Create(M, 4096);
  TWriterAccess(W).WriteProperties(H);
  W.WriteListEnd;
  W.Free;
  writeln(Hex(M));
  M.Free;
end;

procedure WriteFonts;
var H: THolder;
begin
  H := THolder.Create;                     { A: defaults, a named system colour }
  H.Color := TColor($8000000F);
  WriteHolder(H); H.Free;
  H := THolder.Create;                     { B: colour at its default, a literal font colour }
  H.Font.Name := 'Arial'; H.Font.Size := 10; H.Font.Color := $00DFFEFF; H.Font.Charset := 2;
  H.Font.Style := [fsBold, fsItalic]; H.Font.Pitch := fpFixed;
  WriteHolder(H); H.Free;
  H := THolder.Create;                     { C: markers and a charset without a name }
  H.Color := $00DFFEFF; H.Font.Name := 'Marlett'; H.Font.Height := 20; H.Font.Color := clNone;
  H.Font.Charset := 200; H.Font.Style := [fsUnderline, fsStrikeOut]; H.Font.Pitch := fpVariable;
  WriteHolder(H); H.Free;
  H := THolder.Create;                     { D: clScrollBar is the nodefault marker's value }
  H.Color := TColor($80000000); H.Font.Color := clDefault; H.Font.Charset := 255; H.Font.Height := -300;
  WriteHolder(H); H.Free;
end;

procedure ReadBmp(const FileName: string);
var Img: TFPMemoryImage; R: TFPReaderBMP; x, y: Integer; c: TFPColor; S: string;
begin
  Img := TFPMemoryImage.Create(0, 0);
  R := TFPReaderBMP.Create;
  try
    Img.LoadFromFile(FileName, R);
    writeln(Img.Width, ' ', Img.Height);
    S := '';
    for y := 0 to Img.Height - 1 do
      for x := 0 to Img.Width - 1 do
      begin
        c := Img.Colors[x, y];
        S := S + IntToHex(c.red shr 8, 2) + IntToHex(c.green shr 8, 2) + IntToHex(c.blue shr 8, 2);
      end;
    writeln(S);
  finally
    R.Free; Img.Free;
  end;
end;

{ 13 x 7 pixels over 16 colours, so that every depth holds it and rows need padding. }
function TestColor(x, y: Integer): TFPColor;
const Pal: array[0..15] of LongWord = ($000000, $800000, $008000, $808000, $000080, $800080, $008080, $C0C0C0,
  $808080, $FF0000, $00FF00, $FFFF00, $0000FF, $FF00FF, $00FFFF, $FFFFFF);
var v: LongWord;
begin
  v := Pal[(x * 3 + y * 5) mod 16];
  Result.red := ((v shr 16) and $FF) * $101; Result.green := ((v shr 8) and $FF) * $101;
  Result.blue := (v and $FF) * $101; Result.alpha := alphaOpaque;
end;

procedure WriteBmp(const FileName: string; Bpp: Integer);
var Img: TFPMemoryImage; W: TFPWriterBMP; x, y, i: Integer;
begin
  Img := TFPMemoryImage.Create(13, 7);
  Img.UsePalette := Bpp <= 8;
  if Bpp <= 8 then
  begin
    { A palette of the 16 colours (4 and 8 bits), or of black and white (1 bit). }
    Img.Palette.Clear;
    if Bpp = 1 then
    begin
      Img.Palette.Add(TestColor(0, 0)); Img.Palette.Add(TestColor(5, 0));
      for y := 0 to 6 do for x := 0 to 12 do Img.Pixels[x, y] := (x + y) mod 2;
    end
    else
    begin
      for i := 0 to 15 do Img.Palette.Add(TestColor(0, 0));
      for y := 0 to 6 do for x := 0 to 12 do
        begin Img.Palette[(x * 3 + y * 5) mod 16] := TestColor(x, y); Img.Pixels[x, y] := (x * 3 + y * 5) mod 16; end;
    end;
  end
  else
    for y := 0 to 6 do for x := 0 to 12 do Img.Colors[x, y] := TestColor(x, y);
  W := TFPWriterBMP.Create;
  W.BitsPerPixel := Bpp;
  try
    Img.SaveToFile(FileName, W);
  finally
    W.Free; Img.Free;
  end;
end;

begin
  RegisterIntegerConsts(TypeInfo(TColor), IdentToColor, ColorToIdent);
  RegisterIntegerConsts(TypeInfo(TFontCharset), IdentToCharset, CharsetToIdent);
  if ParamStr(1) = 'fonts' then WriteFonts
  else if ParamStr(1) = 'readbmp' then ReadBmp(ParamStr(2))
  else if ParamStr(1) = 'writebmp' then WriteBmp(ParamStr(2), StrToInt(ParamStr(3)))
  else begin writeln(ErrOutput, 'usage: graphics_oracle fonts|readbmp FILE|writebmp FILE BPP'); Halt(2); end;
end.
