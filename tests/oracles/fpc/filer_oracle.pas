{ Writes property streams with Free Pascal's filer, as hex on stdout, so that tests can compare our bytes and read
  these back; "totext" turns a hex component stream from stdin into the class library's text form. }
{$mode delphi}{$H+}
program filer_oracle;

uses SysUtils, Classes, Variants;

type
  TKind = (k_none, k_one, k_two);
  TKinds = set of TKind;

  TItem = class(TCollectionItem)
  private
    FFieldName: string;
    FKind: TKind;
    FOrder: Integer;
  published
    property FieldName: string read FFieldName write FFieldName;
    property Kind: TKind read FKind write FKind default k_none;
    property Order: Integer read FOrder write FOrder default 0;
  end;

  TSub = class(TPersistent)
  private
    FLines: TStringList;
    FHeight: Integer;
    procedure SetLines(V: TStringList);
  public
    constructor Create;
    destructor Destroy; override;
  published
    property Height: Integer read FHeight write FHeight default 0;
    property Lines: TStringList read FLines write SetLines;
  end;

  TThing = class(TPersistent)
  private
    FI, FD, FD2, FBig, FNeg: Integer;
    FS, FS2, FLong: string;
    FB, FB2: Boolean;
    FE: TKind;
    FSt: TKinds;
    FF, FF0: Double;
    FX: Extended;
    FC: Currency;
    FDt: TDateTime;
    FSg: Single;
    FI64, FI64s: Int64;
    FItems: TOwnedCollection;
    FSub: TSub;
    FExtra: TStringList;
    procedure SetItems(V: TOwnedCollection);
    procedure ReadExtra(R: TReader);
    procedure WriteExtra(W: TWriter);
  protected
    procedure DefineProperties(Filer: TFiler); override;
  public
    constructor Create;
    destructor Destroy; override;
  published
    property I: Integer read FI write FI;
    property D: Integer read FD write FD default 5;
    property D2: Integer read FD2 write FD2 default 5;
    property Big: Integer read FBig write FBig;
    property Neg: Integer read FNeg write FNeg;
    property S: string read FS write FS;
    property S2: string read FS2 write FS2;
    property Long: string read FLong write FLong;
    property B: Boolean read FB write FB default True;
    property B2: Boolean read FB2 write FB2;
    property E: TKind read FE write FE;
    property St: TKinds read FSt write FSt;
    property F: Double read FF write FF;
    property F0: Double read FF0 write FF0;
    property X: Extended read FX write FX;
    property C: Currency read FC write FC;
    property Dt: TDateTime read FDt write FDt;
    property Sg: Single read FSg write FSg;
    property I64: Int64 read FI64 write FI64;
    property I64s: Int64 read FI64s write FI64s;
    property Items: TOwnedCollection read FItems write SetItems;
    property Sub: TSub read FSub write FSub;
  end;

  TPart = class(TComponent)
  private
    FLink: TComponent;
    FSize: Integer;
    procedure SetLink(V: TComponent);
  protected
    procedure Notification(A: TComponent; Op: TOperation); override;
  published
    property Link: TComponent read FLink write SetLink;
    property Size: Integer read FSize write FSize default 0;
  end;

  TVarThing = class(TPersistent)
  private
    FV1, FV2, FV3, FV4, FV5, FV6: Variant;
  published
    property V1: Variant read FV1 write FV1;
    property V2: Variant read FV2 write FV2;
    property V3: Variant read FV3 write FV3;
    property V4: Variant read FV4 write FV4;
    property V5: Variant read FV5 write FV5;
    property V6: Variant read FV6 write FV6;
  end;

  TCurrThing = class(TPersistent)
  private
    FC1, FC2, FC3, FC4, FC5: Currency;
  published
    property C1: Currency read FC1 write FC1;
    property C2: Currency read FC2 write FC2;
    property C3: Currency read FC3 write FC3;
    property C4: Currency read FC4 write FC4;
    property C5: Currency read FC5 write FC5;
  end;

  { A cube's fact as it is published: the enumerations, the stored predicates and the defaults of the fact item. }
  TFactAggrID = (fa_NONE, fa_SUM, fa_MIN, fa_MAX, fa_LAST);
  TFactAggrModifier = (fam_NONE, fam_COUNT, fam_MIN, fam_MAX, fam_AVG, fam_AVEDEV, fam_VAR, fam_STDDEV, fam_VARP,
    fam_STDDEVP, fam_RMS, fam_RANKUP, fam_RANKDOWN);
  TFactPreGroupID = (fpg_NONE, fpg_SUM, fpg_MIN, fpg_MAX, fpg_AVG, fpg_COUNT);

  TFactItem = class(TCollectionItem)
  private
    FFieldName, FSrcName, FCaption, FFormat, FFormula: string;
    FAggrID: TFactAggrID;
    FDimAggrs: TOwnedCollection;
    FModifier: TFactAggrModifier;
    FPreGroupType: TFactPreGroupID;
    FHierarchical: Boolean;
    function StoreAggrID: Boolean;
    function StorePregr: Boolean;
    procedure SetDimAggrs(V: TOwnedCollection);
  public
    constructor Create(C: TCollection); override;
    destructor Destroy; override;
  published
    property FieldName: string read FFieldName write FFieldName;
    property AggrID: TFactAggrID read FAggrID write FAggrID stored StoreAggrID;
    property SrcName: string read FSrcName write FSrcName;
    property Caption: string read FCaption write FCaption;
    property DimAggrs: TOwnedCollection read FDimAggrs write SetDimAggrs;
    property Format: string read FFormat write FFormat;
    property Modifier: TFactAggrModifier read FModifier write FModifier default fam_NONE;
    property PreGroupType: TFactPreGroupID read FPreGroupType write FPreGroupType stored StorePregr default fpg_NONE;
    property Formula: string read FFormula write FFormula;
    property Hierarchical: Boolean read FHierarchical write FHierarchical default False;
  end;

  { Reaches the writer's protected property writing. }
  TWriterAccess = class(TWriter);

  TRootComp = class(TComponent)
  private
    FCaption: string;
  protected
    procedure GetChildren(Proc: TGetChildProc; Root: TComponent); override;
  published
    property Caption: string read FCaption write FCaption;
  end;

  TCountEvent = procedure(Sender: TObject; var Count: Integer) of object;

  { Events among other properties, of two event types. }
  TEventPart = class(TComponent)
  private
    FOnClick, FOnDone: TNotifyEvent;
    FOnCount: TCountEvent;
    FSize: Integer;
  published
    property OnClick: TNotifyEvent read FOnClick write FOnClick;
    property Size: Integer read FSize write FSize default 0;
    property OnCount: TCountEvent read FOnCount write FOnCount;
    property OnDone: TNotifyEvent read FOnDone write FOnDone;
  end;

  { A root that publishes handlers, and an object that is no root, whose handlers are never stored. }
  TEventRoot = class(TRootComp)
  published
    procedure PartClick(Sender: TObject);
    procedure PartCount(Sender: TObject; var Count: Integer);
  end;

  THelper = class
  public
    procedure Click(Sender: TObject);
  end;

constructor TSub.Create; begin FLines := TStringList.Create; end;
destructor TSub.Destroy; begin FLines.Free; inherited; end;
procedure TSub.SetLines(V: TStringList); begin FLines.Assign(V); end;

constructor TThing.Create;
begin
  FD := 5; FD2 := 5; FB := True;
  FItems := TOwnedCollection.Create(Self, TItem);
  FSub := TSub.Create;
  FExtra := TStringList.Create;
end;
destructor TThing.Destroy; begin FItems.Free; FSub.Free; FExtra.Free; inherited; end;
procedure TThing.SetItems(V: TOwnedCollection); begin FItems.Assign(V); end;
procedure TThing.ReadExtra(R: TReader);
begin
  R.ReadListBegin; while not R.EndOfList do FExtra.Add(R.ReadString); R.ReadListEnd;
end;
procedure TThing.WriteExtra(W: TWriter);
var k: Integer;
begin
  W.WriteListBegin; for k := 0 to FExtra.Count - 1 do W.WriteString(FExtra[k]); W.WriteListEnd;
end;
procedure TThing.DefineProperties(Filer: TFiler);
begin
  inherited;
  Filer.DefineProperty('Extra', ReadExtra, WriteExtra, FExtra.Count > 0);
end;

constructor TFactItem.Create(C: TCollection);
begin
  inherited Create(C);
  FAggrID := fa_SUM; FPreGroupType := fpg_SUM;
  FDimAggrs := TOwnedCollection.Create(Self, TItem);
end;
destructor TFactItem.Destroy; begin FDimAggrs.Free; inherited; end;
procedure TFactItem.SetDimAggrs(V: TOwnedCollection); begin FDimAggrs.Assign(V); end;
function TFactItem.StoreAggrID: Boolean; begin Result := FAggrID <> fa_SUM; end;
function TFactItem.StorePregr: Boolean; begin Result := (FModifier = fam_NONE) and (FFormula = ''); end;

procedure TPart.SetLink(V: TComponent);
begin
  FLink := V;
  if V <> nil then V.FreeNotification(Self);
end;
procedure TPart.Notification(A: TComponent; Op: TOperation);
begin
  inherited;
  if (Op = opRemove) and (A = FLink) then FLink := nil;
end;

procedure TRootComp.GetChildren(Proc: TGetChildProc; Root: TComponent);
var k: Integer;
begin
  for k := 0 to ComponentCount - 1 do Proc(Components[k]);
end;

procedure TEventRoot.PartClick(Sender: TObject); begin end;
procedure TEventRoot.PartCount(Sender: TObject; var Count: Integer); begin end;
procedure THelper.Click(Sender: TObject); begin end;

function Hex(S: TMemoryStream): string;
var k: Integer; p: PByte;
begin
  Result := '';
  p := S.Memory;
  for k := 0 to S.Size - 1 do Result := Result + IntToHex(p[k], 2);
end;

procedure FromHex(const H: string; S: TStream);
var k: Integer; b: Byte;
begin
  k := 1;
  while k < Length(H) do
  begin
    b := StrToInt('$' + Copy(H, k, 2));
    S.WriteBuffer(b, 1);
    Inc(k, 2);
  end;
end;

procedure WriteScalars;
var T: TThing; M: TMemoryStream; W: TWriter; Dv: Double;
begin
  T := TThing.Create; M := TMemoryStream.Create;
  T.I := 0; T.D2 := 7; T.Big := 70000; T.Neg := -129;
  T.S := 'hi'; T.Long := StringOfChar('x', 300);
  T.B := True; T.B2 := False;
  T.E := k_two; T.St := [k_none, k_two];
  T.F := 1.5; Dv := -2.25e-300; T.X := Dv; T.C := 1.5; T.Dt := 45000.25; T.Sg := 0.5;
  T.I64 := 5000000000000; T.I64s := 1001;
  W := TWriter.Create(M, 4096);
  TWriterAccess(W).WriteProperties(T);
  W.WriteListEnd;
  W.Free;
  writeln(Hex(M));
  M.Free; T.Free;
end;

procedure WriteNested;
var T: TThing; M: TMemoryStream; W: TWriter; It: TItem;
begin
  T := TThing.Create; M := TMemoryStream.Create;
  T.B := False; T.C := 2.5; T.I64 := -1; T.I64s := 1;
  It := TItem(T.Items.Add); It.FieldName := 'YEAR'; It.Kind := k_one;
  It := TItem(T.Items.Add); It.Order := 1001;
  T.Sub.Height := 3; T.Sub.Lines.Add('a=b'); T.Sub.Lines.Add('');
  T.FExtra.Add('e1');
  W := TWriter.Create(M, 4096);
  TWriterAccess(W).WriteProperties(T);
  W.WriteListEnd;
  W.Free;
  writeln(Hex(M));
  M.Free; T.Free;
end;

procedure WriteComponents;
var R: TRootComp; P1, P2: TPart; M: TMemoryStream;
begin
  R := TRootComp.Create(nil); R.Name := 'Form1'; R.Caption := 'About';
  P1 := TPart.Create(R); P1.Name := 'Part1'; P1.Size := 12;
  P2 := TPart.Create(R); P2.Name := 'Part2'; P2.Link := P1;
  M := TMemoryStream.Create;
  M.WriteComponent(R);
  writeln(Hex(M));
  M.Free; R.Free;
end;

{ A form whose parts carry handlers of the root (written by name) and of another object (left out). }
procedure WriteEvents;
var R: TEventRoot; P1, P2: TEventPart; H: THelper; M: TMemoryStream;
begin
  R := TEventRoot.Create(nil); R.Name := 'Form1'; R.Caption := 'Events';
  H := THelper.Create;
  P1 := TEventPart.Create(R); P1.Name := 'Part1';
  P1.OnClick := R.PartClick; P1.Size := 3; P1.OnCount := R.PartCount; P1.OnDone := H.Click;
  P2 := TEventPart.Create(R); P2.Name := 'Part2';
  P2.OnClick := H.Click; P2.OnDone := R.PartClick;
  M := TMemoryStream.Create;
  M.WriteComponent(R);
  writeln(Hex(M));
  M.Free; R.Free; H.Free;
end;

procedure WriteVariants;
var T: TVarThing; M: TMemoryStream; W: TWriter; S: AnsiString;
begin
  T := TVarThing.Create; M := TMemoryStream.Create;
  S := 'text'; T.V1 := S; T.V2 := 300; T.V3 := Null; T.V4 := 2.5; T.V5 := True;
  W := TWriter.Create(M, 4096);
  TWriterAccess(W).WriteProperties(T);
  W.WriteListEnd;
  W.Free;
  writeln(Hex(M));
  M.Free; T.Free;
end;

{ Currency values set by their counts of ten-thousandths: 0.0001, the largest, the smallest, one beyond 2^53,
  -0.0015. }
procedure WriteCurrencies;
var T: TCurrThing; M: TMemoryStream; W: TWriter;
begin
  T := TCurrThing.Create; M := TMemoryStream.Create;
  PInt64(@T.FC1)^ := 1; PInt64(@T.FC2)^ := High(Int64); PInt64(@T.FC3)^ := Low(Int64);
  PInt64(@T.FC4)^ := 1234567890123456789; PInt64(@T.FC5)^ := -15;
  W := TWriter.Create(M, 4096);
  TWriterAccess(W).WriteProperties(T);
  W.WriteListEnd;
  W.Free;
  writeln(Hex(M));
  M.Free; T.Free;
end;

{ Variants of one-byte and two-byte integers, negative ones included. }
procedure WriteSmallInts;
var T: TVarThing; M: TMemoryStream; W: TWriter;
begin
  T := TVarThing.Create; M := TMemoryStream.Create;
  T.V1 := ShortInt(-1); T.V2 := ShortInt(-128); T.V3 := ShortInt(127); T.V4 := SmallInt(-129);
  T.V5 := SmallInt(-32768); T.V6 := -40000;
  W := TWriter.Create(M, 4096);
  TWriterAccess(W).WriteProperties(T);
  W.WriteListEnd;
  W.Free;
  writeln(Hex(M));
  M.Free; T.Free;
end;

{ The facts of a cube: one plain fact per pre-grouping (its FieldName is the folding's name), then a modifier
  fact (with the rank's display format) and a formula fact, each pre-grouping by MAX, which is not written for
  them. }
procedure WriteFacts;
var C: TOwnedCollection; M: TMemoryStream; W: TWriter; F: TFactItem; P: TFactPreGroupID; Holder: TPersistent;
const Names: array[TFactPreGroupID] of string = ('NONE', 'SUM', 'MIN', 'MAX', 'AVG', 'COUNT');
begin
  Holder := TPersistent.Create;
  C := TOwnedCollection.Create(Holder, TFactItem); M := TMemoryStream.Create;
  for P := Low(TFactPreGroupID) to High(TFactPreGroupID) do
  begin
    F := TFactItem(C.Add); F.FieldName := Names[P]; F.SrcName := 'AMOUNT'; F.PreGroupType := P;
  end;
  F := TFactItem(C.Add); F.FieldName := 'RANK'; F.SrcName := 'SUM'; F.AggrID := fa_NONE;
  F.Modifier := fam_RANKDOWN; F.PreGroupType := fpg_MAX; F.Format := '###,###,###,###,###,##0';
  F := TFactItem(C.Add); F.FieldName := 'DOUBLE'; F.AggrID := fa_NONE; F.Formula := 'SUM*2';
  F.PreGroupType := fpg_MAX;
  W := TWriter.Create(M, 4096);
  W.WriteCollection(C);
  W.Free;
  writeln(Hex(M));
  M.Free; C.Free; Holder.Free;
end;

procedure ToBinary;
var T, B: TMemoryStream; S, Line: string;
begin
  S := '';
  while not EOF(Input) do begin ReadLn(Line); S := S + Line + #10; end;
  T := TMemoryStream.Create; B := TMemoryStream.Create;
  T.WriteBuffer(S[1], Length(S)); T.Position := 0;
  ObjectTextToBinary(T, B);
  writeln(Hex(B));
  T.Free; B.Free;
end;

procedure ToText;
var H: string; B, T: TMemoryStream; S: string;
begin
  ReadLn(H);
  B := TMemoryStream.Create; T := TMemoryStream.Create;
  FromHex(H, B);
  B.Position := 0;
  ObjectBinaryToText(B, T);
  SetLength(S, T.Size);
  if T.Size > 0 then Move(T.Memory^, S[1], T.Size);
  write(S);
  B.Free; T.Free;
end;

begin
  RegisterClasses([TRootComp, TPart, TEventRoot, TEventPart]);
  if ParamStr(1) = 'scalars' then WriteScalars
  else if ParamStr(1) = 'nested' then WriteNested
  else if ParamStr(1) = 'components' then WriteComponents
  else if ParamStr(1) = 'events' then WriteEvents
  else if ParamStr(1) = 'variants' then WriteVariants
  else if ParamStr(1) = 'currencies' then WriteCurrencies
  else if ParamStr(1) = 'smallints' then WriteSmallInts
  else if ParamStr(1) = 'facts' then WriteFacts
  else if ParamStr(1) = 'totext' then ToText
  else if ParamStr(1) = 'tobinary' then ToBinary
  else begin writeln(ErrOutput, 'usage: filer_oracle scalars|nested|components|events|variants|currencies|smallints|facts|totext|tobinary'); Halt(2); end;
end.
