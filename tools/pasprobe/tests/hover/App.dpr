program App;

uses
  Doc in 'Doc.pas';

begin
end.
