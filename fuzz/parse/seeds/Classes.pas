unit Classes;

interface

uses System.SysUtils;

type
  TShape = class abstract
  private
    FName: string;
  protected
    function GetArea: Double; virtual; abstract;
  public
    constructor Create(const AName: string);
    property Name: string read FName;
    property Area: Double read GetArea;
  end;

  TBox<T> = record
    Value: T;
    class function Make(const V: T): TBox<T>; static;
  end;

  TColor = (Red, Green, Blue);
  TColors = set of TColor;

const
  AllColors: TColors = [Red..Blue];
  Limit = SizeOf(Integer) * 8 - 1;

implementation

constructor TShape.Create(const AName: string);
begin
  inherited Create;
  FName := AName;
end;

class function TBox<T>.Make(const V: T): TBox<T>;
begin
  Result.Value := V;
end;

end.
