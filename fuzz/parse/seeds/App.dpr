program App;

{$APPTYPE CONSOLE}

uses
  Classes in 'Classes.pas',
  Routines;

var
  Count: Integer;
  Text: string = 'abc';
begin
  Walk(Text, Count);
  Writeln(Sum([1, 2, 3]) + Count);
end.
