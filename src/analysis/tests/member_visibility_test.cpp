// A member that the place may not name by its visibility does not hide a
// name of an outer scope: a name without qualifier passes over it to the
// units' globals, while a qualified name and the declaration itself still
// reach the member.
#include <gtest/gtest.h>

#include "analysis/tests/units_fixture.h"

namespace analysis {
namespace {

using test::DefinitionCase;
using test::UnitsFixture;

// One member per visibility, each beside a global of the same name, used
// from the class's own method, from a descendant in the same unit and
// through a with-statement outside both.
constexpr std::string_view kAncestor =
    "unit Anc;\n"
    "interface\n"
    "var VSP, VP, VSQ, VQ, VPub: Byte;\n"
    "type\n"
    "  TAncestor = class\n"
    "  strict private\n"
    "    VSP: Integer;\n"
    "  private\n"
    "    VP: Integer;\n"
    "  strict protected\n"
    "    VSQ: Integer;\n"
    "  protected\n"
    "    VQ: Integer;\n"
    "  public\n"
    "    VPub: Integer;\n"
    "    procedure Inside;\n"
    "  end;\n"
    "  TSameDesc = class(TAncestor)\n"
    "    procedure InDescendant;\n"
    "  end;\n"
    "  TGenericBase<T> = class\n"
    "  strict private\n"
    "    GSP: T;\n"
    "  strict protected\n"
    "    GSQ: T;\n"
    "  protected\n"
    "    GQ: T;\n"
    "  end;\n"
    "procedure Outside(A: TAncestor);\n"
    "var GSP, GSQ, GQ: Byte;\n"
    "implementation\n"
    "procedure TAncestor.Inside;\n"
    "begin\n"
    "  VSP := 1; VP := 1; VSQ := 1; VQ := 1; VPub := 1;\n"
    "end;\n"
    "procedure TSameDesc.InDescendant;\n"
    "begin\n"
    "  VSP := 2; VP := 2; VSQ := 2; VQ := 2; VPub := 2;\n"
    "end;\n"
    "procedure Outside(A: TAncestor);\n"
    "begin\n"
    "  with A do begin VSP := 3; VP := 3; VSQ := 3; VQ := 3; VPub := 3; end;\n"
    "end;\n"
    "end.\n";

// Another unit: a descendant's method and a with-statement; VSP has a
// global of this unit too, which comes before the used unit's.
constexpr std::string_view kDescendant =
    "unit Desc;\n"
    "interface\n"
    "uses Anc;\n"
    "var VSP: Word;\n"
    "type\n"
    "  TOtherDesc = class(TAncestor)\n"
    "    procedure InDescendant;\n"
    "  end;\n"
    "  TInstanceDesc = class(TGenericBase<Integer>)\n"
    "    procedure InDescendant;\n"
    "  end;\n"
    "procedure Outside(A: TAncestor);\n"
    "implementation\n"
    "procedure TOtherDesc.InDescendant;\n"
    "begin\n"
    "  VSP := 4; VP := 4; VSQ := 4; VQ := 4; VPub := 4;\n"
    "end;\n"
    "procedure TInstanceDesc.InDescendant;\n"
    "begin\n"
    "  GSP := 7; GSQ := 7; GQ := 7;\n"
    "end;\n"
    "procedure Outside(A: TAncestor);\n"
    "begin\n"
    "  with A do begin VSP := 5; VP := 5; VSQ := 5; VQ := 5; VPub := 5; end;\n"
    "  A.VSP := 6; A.VP := 6; A.VSQ := 6; A.VQ := 6;\n"
    "end;\n"
    "end.\n";

TEST(MemberVisibility, AMemberThePlaceCannotSeeDoesNotHideAnOuterName) {
  UnitsFixture f("analysis_member_visibility", {{"Anc.pas", kAncestor}, {"Desc.pas", kDescendant}});
  constexpr std::string_view kAnc = "Anc.pas", kDesc = "Desc.pas";
  // The member's declaration and the globals'.
  constexpr std::string_view kMemberSP = "    |VSP: Integer;", kMemberP = "    |VP: Integer;",
                             kMemberSQ = "    |VSQ: Integer;", kMemberQ = "    |VQ: Integer;",
                             kMemberPub = "    |VPub: Integer;";
  constexpr std::string_view kGlobalSP = "var |VSP, VP", kGlobalP = "var VSP, |VP", kGlobalSQ = "VP, |VSQ",
                             kGlobalQ = "VSQ, |VQ", kDescGlobalSP = "var |VSP: Word";
  const DefinitionCase cases[] = {
      // In the class's own method every member is seen.
      {"strict private inside the class", kAnc, "VSP| := 1", kAnc, kMemberSP},
      {"private inside the class", kAnc, "VP| := 1", kAnc, kMemberP},
      {"strict protected inside the class", kAnc, "VSQ| := 1", kAnc, kMemberSQ},
      {"protected inside the class", kAnc, "VQ| := 1", kAnc, kMemberQ},
      {"public inside the class", kAnc, "VPub| := 1", kAnc, kMemberPub},
      // A descendant in the same unit sees all but strict private.
      {"strict private in a descendant of the unit", kAnc, "VSP| := 2", kAnc, kGlobalSP},
      {"private in a descendant of the unit", kAnc, "VP| := 2", kAnc, kMemberP},
      {"strict protected in a descendant of the unit", kAnc, "VSQ| := 2", kAnc, kMemberSQ},
      {"protected in a descendant of the unit", kAnc, "VQ| := 2", kAnc, kMemberQ},
      {"public in a descendant of the unit", kAnc, "VPub| := 2", kAnc, kMemberPub},
      // Outside the class in its unit: private and protected by the unit.
      {"strict private outside in the unit", kAnc, "VSP| := 3", kAnc, kGlobalSP},
      {"private outside in the unit", kAnc, "VP| := 3", kAnc, kMemberP},
      {"strict protected outside in the unit", kAnc, "VSQ| := 3", kAnc, kGlobalSQ},
      {"protected outside in the unit", kAnc, "VQ| := 3", kAnc, kMemberQ},
      {"public outside in the unit", kAnc, "VPub| := 3", kAnc, kMemberPub},
      // A descendant in another unit: the protected sections only.
      {"strict private in a descendant elsewhere", kDesc, "VSP| := 4", kDesc, kDescGlobalSP},
      {"private in a descendant elsewhere", kDesc, "VP| := 4", kAnc, kGlobalP},
      {"strict protected in a descendant elsewhere", kDesc, "VSQ| := 4", kAnc, kMemberSQ},
      {"protected in a descendant elsewhere", kDesc, "VQ| := 4", kAnc, kMemberQ},
      {"public in a descendant elsewhere", kDesc, "VPub| := 4", kAnc, kMemberPub},
      // Outside the class in another unit: public only.
      {"strict private outside elsewhere", kDesc, "VSP| := 5", kDesc, kDescGlobalSP},
      {"private outside elsewhere", kDesc, "VP| := 5", kAnc, kGlobalP},
      {"strict protected outside elsewhere", kDesc, "VSQ| := 5", kAnc, kGlobalSQ},
      {"protected outside elsewhere", kDesc, "VQ| := 5", kAnc, kGlobalQ},
      {"public outside elsewhere", kDesc, "VPub| := 5", kAnc, kMemberPub},
      // A qualified name reaches the member whatever its section.
      {"strict private qualified", kDesc, "A.VSP| := 6", kAnc, kMemberSP},
      {"private qualified", kDesc, "A.VP| := 6", kAnc, kMemberP},
      {"strict protected qualified", kDesc, "A.VSQ| := 6", kAnc, kMemberSQ},
      {"protected qualified", kDesc, "A.VQ| := 6", kAnc, kMemberQ},
      // A descendant of a generic type's instance: as of the generic type.
      {"strict private in a descendant of an instance", kDesc, "GSP| := 7", kAnc, "var |GSP, GSQ"},
      {"strict protected in a descendant of an instance", kDesc, "GSQ| := 7", kAnc, "    |GSQ: T;"},
      {"protected in a descendant of an instance", kDesc, "GQ| := 7", kAnc, "    |GQ: T;"},
      // The declaration names itself.
      {"the member's declaration", kAnc, "    VSP|: Integer;", kAnc, kMemberSP},
  };
  test::expect_definitions(f, cases);
}

}  // namespace
}  // namespace analysis
