{ Formats values with Free Pascal's SysUtils under fixed settings. Each input line is "KIND|ARG|HEXBITS" where
  HEXBITS is the 64-bit pattern of a double; KIND is FF (FormatFloat, ARG the pattern), FS (FloatToStr),
  FG/FE/FX/FN/FM (FloatToStrF general/exponent/fixed/number/currency, ARG "precision,digits"), DT (FormatDateTime,
  ARG the pattern), SF (StrToFloat of ARG, printed with FloatToStr, or ERR), FC (Format of ARG with one Currency
  argument, HEXBITS then its 64-bit count of ten-thousandths), TS (DateTimeToTimeStamp: "TIME DATE" or ERR), TD
  (TimeStampToDateTime of ARG "TIME,DATE": the result's 16 hex digits, or ERR). One output line per input line. }
{$mode delphi}{$H+}
program format_oracle;

uses SysUtils, Math;

const
  Months: array[1..12] of string = ('January', 'February', 'March', 'April', 'May', 'June', 'July', 'August',
    'September', 'October', 'November', 'December');
  Days: array[1..7] of string = ('Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday');

var
  Line, Kind, Arg, Bits: string;
  P, Q, K, Prec, Dig: Integer;
  U: QWord;
  D: Double;
  C: Currency;
  FS: TFormatSettings;
  Fmt: TFloatFormat;
  TS: TTimeStamp;

begin
  SetExceptionMask([exInvalidOp, exDenormalized, exZeroDivide, exOverflow, exUnderflow, exPrecision]);
  FS := DefaultFormatSettings;
  FS.DecimalSeparator := '.'; FS.ThousandSeparator := ',';
  FS.CurrencyString := '$'; FS.CurrencyFormat := 0; FS.NegCurrFormat := 0; FS.CurrencyDecimals := 2;
  FS.DateSeparator := '/'; FS.TimeSeparator := ':';
  FS.ShortDateFormat := 'm/d/yyyy'; FS.LongDateFormat := 'dddd, mmmm d, yyyy';
  FS.TimeAMString := 'AM'; FS.TimePMString := 'PM';
  FS.ShortTimeFormat := 'hh:nn'; FS.LongTimeFormat := 'hh:nn:ss';
  for K := 1 to 12 do begin FS.LongMonthNames[K] := Months[K]; FS.ShortMonthNames[K] := Copy(Months[K], 1, 3); end;
  for K := 1 to 7 do begin FS.LongDayNames[K] := Days[K]; FS.ShortDayNames[K] := Copy(Days[K], 1, 3); end;
  DefaultFormatSettings := FS;
  while not EOF(Input) do
  begin
    ReadLn(Line);
    if Line = '' then continue;
    P := Pos('|', Line);
    Kind := Copy(Line, 1, P - 1);
    Q := P + 1;
    while (Q <= Length(Line)) and (Line[Q] <> '|') do Inc(Q);
    { The argument is everything up to the last bar: patterns may hold bars of their own. }
    Q := Length(Line);
    while Line[Q] <> '|' do Dec(Q);
    Arg := Copy(Line, P + 1, Q - P - 1);
    Bits := Copy(Line, Q + 1, 16);
    U := StrToQWord('$' + Bits);
    Move(U, D, 8);
    Move(U, C, 8);
    if Kind = 'FF' then WriteLn(FormatFloat(Arg, D))
    else if Kind = 'FC' then WriteLn(Format(Arg, [C]))
    else if Kind = 'FS' then WriteLn(FloatToStr(D))
    else if Kind = 'DT' then WriteLn(FormatDateTime(Arg, D))
    else if Kind = 'TS' then
    begin
      try TS := DateTimeToTimeStamp(D); WriteLn(TS.Time, ' ', TS.Date) except WriteLn('ERR') end;
    end
    else if Kind = 'TD' then
    begin
      K := Pos(',', Arg);
      TS.Time := StrToInt(Copy(Arg, 1, K - 1));
      TS.Date := StrToInt(Copy(Arg, K + 1, 20));
      try
        D := TimeStampToDateTime(TS);
        Move(D, U, 8);
        WriteLn(IntToHex(U, 16));
      except WriteLn('ERR') end;
    end
    else if Kind = 'SF' then
    begin
      try WriteLn(FloatToStr(StrToFloat(Arg))) except WriteLn('ERR') end;
    end
    else
    begin
      K := Pos(',', Arg);
      Prec := StrToInt(Copy(Arg, 1, K - 1));
      Dig := StrToInt(Copy(Arg, K + 1, 10));
      case Kind[2] of
        'G': Fmt := ffGeneral;
        'E': Fmt := ffExponent;
        'X': Fmt := ffFixed;
        'N': Fmt := ffNumber;
      else Fmt := ffCurrency;
      end;
      WriteLn(FloatToStrF(D, Fmt, Prec, Dig));
    end;
  end;
end.
