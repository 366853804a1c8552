unit Chains;

interface

implementation

procedure P;
begin
  X := A.B(C)^[D].E + F(G, H^)^ * I.J - (K + L)^.M;
  Y := 'a' + IntToStr(N) + 'b' + S[1] + T.U^.V(W)(Z);
  P^.Q^.R^ := A[1][2][3] + B(1)(2)(3);
end;

end.
