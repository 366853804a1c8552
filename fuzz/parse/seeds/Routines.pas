unit Routines;

{$IFDEF DEBUG}
  {$DEFINE TRACE}
{$ENDIF}

interface

function Sum(const A: array of Integer): Int64;
procedure Walk(var S: string; out Count: Integer);

implementation

function Sum(const A: array of Integer): Int64;
var
  I: Integer;
begin
  Result := 0;
  for I := Low(A) to High(A) do
    Inc(Result, A[I]);
end;

procedure Walk(var S: string; out Count: Integer);
var
  P: PChar;
begin
  Count := 0;
  P := PChar(S);
  while P^ <> #0 do
  begin
    case P^ of
      'a'..'z': Inc(Count);
    else
      {$IF Defined(TRACE)} Writeln(P^); {$IFEND}
    end;
    Inc(P);
  end;
  try
    S := S + '!';
  except
    on E: Exception do raise;
  end;
end;

end.
