/*
 * Exercises the theming service and the two icon services against a fake IDE whose version, theme
 * and images each test sets up first. A test then creates the service, drives it through the fake
 * or by direct calls, and checks what the service reports and what the fake and the shell have
 * logged. Pictures are plain strings that name their source, so an expected string tells where an
 * icon came from. The fake has to be configured before a theming service is created, because the
 * service looks up the IDE's theming only at that moment.
 */
#include "kit/theming.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/shell.h"
#include "ide/fake_ide.h"
#include "kit/known_images.h"
#include "lines.h"

namespace ambrel {
namespace {

using ide::BuildProfile;
using ide::TDelphiVersion;

using testing::count_lines;

// The numbers in the case comments are 3 * red + 4 * green + blue, and a colour is light from 1024
// upwards. The cases sit close to that limit on purpose, since a change of weight or of >= to >
// would flip them.
TEST(Theming, LightAndDarkColours) {
  struct Case {
    TColor color;
    bool light;
  } cases[] = {
      {ide::clWhite, true},
      {ide::RGB(100, 100, 100), false},  // 800
      {ide::RGB(0, 0, 0), false},
      {ide::RGB(146, 146, 146), true},   // 1168
      {ide::RGB(128, 128, 128), true},   // exactly 1024
      {ide::RGB(255, 0, 0), false},      // 765: red weighs less than green
      {ide::RGB(0, 255, 10), true},      // 1030
  };
  for (const Case& c : cases) EXPECT_EQ(IsLightColor(c.color), c.light) << std::hex << c.color;
  // 3 * 127 + 4 * 128 + 128 = 1021, so taking one step off red from the exact 1024 case turns the
  // answer to dark.
  EXPECT_FALSE(IsLightColor(ide::RGB(127, 128, 128)));  // 1021
}

// Counts how often the service hands theming over to the form. The service finds the interface
// with a dynamic_cast from TForm, so it must stay a public base.
class AwareForm final : public TForm, public IThemingAware {
public:
  using TForm::TForm;
  int themed = 0;
  void ApplyTheme(IThemingService&) override { ++themed; }
};

TEST(Theming, FollowsTheIdeAndFansOutChanges) {
  ide::FakeIde fake(BuildProfile{TDelphiVersion::Delphi12, true});
  fake.set_theming(true, "Mountain Mist", true, {true, ide::clWhite});
  auto service = CreateThemingService();
  EXPECT_EQ(fake.theming_notifier_count(), 1u);
  EXPECT_EQ(service->GetThemeName(), "Mountain Mist");
  EXPECT_TRUE(service->GetIsThemingEnabled());
  EXPECT_TRUE(service->GetIsLightTheme());

  std::vector<std::string> calls;
  // Handlers are shared pointers because removal compares the pointers; two separate functions
  // with the same body would count as different handlers.
  auto first = std::make_shared<std::function<void(IThemingService&)>>([&](IThemingService& s) {
    calls.push_back("first " + s.GetThemeName());
  });
  auto second = std::make_shared<std::function<void(IThemingService&)>>([&](IThemingService&) {
    calls.push_back("second");
  });
  Disposable d1 = service->OnChanged(first);
  Disposable d2 = service->OnChanged(second);

  TForm plain("frmPlain", "TfrmPlain");
  AwareForm aware("frmAware", "TfrmAware");
  service->RegisterForm(plain);
  service->RegisterForm(plain);  // once only
  service->RegisterForm(aware);
  // Registering themes the form at once, before any change of theme is announced.
  EXPECT_EQ(aware.themed, 1);
  {
    // This form dies at the end of the block, and its destructor must take it out of the service's
    // set, or the next change would reach a dangling pointer.
    TForm gone("frmGone", "TfrmGone");
    service->RegisterForm(gone);
  }
  // Drops what registration logged, so the counts below come from the theme change alone.
  fake.clear_effects();
  fake.ChangeTheme("Dark", ide::RGB(30, 30, 30));
  // Handlers run in the order they subscribed, and the service already reports the new name when
  // they do.
  EXPECT_EQ(calls, (std::vector<std::string>{"first Dark", "second"}));
  // The window colour gives 8 * 30 = 240, far below 1024.
  EXPECT_FALSE(service->GetIsLightTheme());
  EXPECT_EQ(aware.themed, 2);
  EXPECT_EQ(count_lines(fake.effects(), "theming apply frmPlain"), 1);
  EXPECT_EQ(count_lines(fake.effects(), "theming register form class TfrmGone"), 0);  // a freed form left

  d1->Dispose();
  calls.clear();
  fake.ChangeTheme("Light", ide::clWhite);
  EXPECT_EQ(calls, (std::vector<std::string>{"second"}));

  // Both forms and d2 outlive the service here. Its destructor has to withdraw the IDE notifier
  // and the callbacks left in the forms, which point back to it.
  service.reset();
  EXPECT_EQ(fake.theming_notifier_count(), 0u);
}

TEST(Theming, FallsBackWithoutTheIdeServiceAndInOlderIdes) {
  // Two separate reasons for having no theming: a recent IDE that doesn't offer the service, and
  // an IDE before 10.2 where an offered service is ignored.
  for (auto [version, offered] : {std::pair{TDelphiVersion::Delphi12, false}, {TDelphiVersion::Delphi101, true}}) {
    ide::FakeIde fake(BuildProfile{version, false});
    fake.set_theming(offered, "Dark", true, {true, ide::RGB(20, 20, 20)});
    auto service = CreateThemingService();
    EXPECT_EQ(fake.theming_notifier_count(), 0u);
    EXPECT_EQ(service->GetThemeName(), "");
    EXPECT_FALSE(service->GetIsThemingEnabled());
    EXPECT_TRUE(service->GetIsLightTheme());  // the framework's window colour
    TForm form("f", "TF");
    service->RegisterForm(form);
    // Without a theming service, registration returns before the form is recorded, so nothing
    // reaches the IDE.
    EXPECT_TRUE(fake.effects().empty());
    // Compares addresses: the fallback must be the one shared object, not an equal copy.
    EXPECT_EQ(&GetControlStyleServices(), &VclStyleServices());
  }
}

// Common image sources for the icon tests. The shell is reached through a global accessor, so its
// call log has to be cleared before each test for the lookup counts to mean anything.
struct Images : ::testing::Test {
  // Each picture is "ide:" plus the image's own name. There is no image for an expanded folder,
  // which lets a test check that a missing one is skipped.
  static ide::ImageCollection ideCollection() {
    ide::ImageCollection c;
    for (const char* name : {"ProjectFileTypes\\UnitDelphi", "ProjectManagerTree\\Folder",
                             "ProjectFileTypes\\UnitCBuilder"})
      c.items.push_back({name, {std::string("ide:") + name}});
    return c;
  }
  // Each picture carries its position, so "tree:13" proves that index 13 was used.
  static ide::ImageList projectTree() {
    ide::ImageList l;
    for (int i = 0; i < 30; ++i) l.images.push_back({"tree:" + std::to_string(i)});
    return l;
  }
  void SetUp() override { host::shell().clear(); }
  int systemLookups(const std::string& ext) { return count_lines(host::shell().calls(), "SHGetFileInfo " + ext); }
};

TEST_F(Images, KnownImagesInIde13) {
  ide::FakeIde fake(BuildProfile{TDelphiVersion::Delphi13, true});
  fake.set_image_collection("IDEImageResourcesFrm", "IDEImageCollection", ideCollection());
  auto service = CreateImageService(fake.Profile());
  // The store is still empty, and an id without a leading dot never falls back to the system's
  // icons.
  EXPECT_EQ(service->GetImageIndex("symbol-misc"), -1);
  TdmCodeKnownImages known;
  known.InitializeIcons(*service, true);

  // Asked in capitals although the icon is later found as ".pas": ids are compared without regard
  // to case.
  int pas = service->GetImageIndex(".PAS");
  ASSERT_GE(pas, 0);
  EXPECT_EQ(service->FindIcon(".pas")->picture, "ide:ProjectFileTypes\\UnitDelphi");
  EXPECT_EQ(systemLookups(".PAS"), 0);
  EXPECT_EQ(service->FindIcon("symbol-misc")->picture, "SymbolIconsLight[14]");
  EXPECT_EQ(service->FindIcon("Expanded")->picture, "CommonIconsLight[1]");
  EXPECT_FALSE(service->ContainsIcon("FolderExpanded"));  // no such IDE image
  EXPECT_TRUE(service->ContainsIcon("Folder"));

  int xyz = service->GetImageIndex(".xyz");
  ASSERT_GE(xyz, 0);
  EXPECT_EQ(service->GetImageIndex(".XYZ"), xyz);
  // Adds up both spellings, since the lookup may be logged under either; the second request must
  // be served from the store.
  EXPECT_EQ(systemLookups(".xyz") + systemLookups(".XYZ"), 1);
  EXPECT_EQ(service->GetImageIndex("no-such-id"), -1);

  // Re-registering keeps the index; a form's list holds only what it asked for.
  int cls = service->GetImageIndex("symbol-class");
  // Switches to the dark pictures. They replace the light ones under the same ids, so indexes that
  // callers hold stay valid.
  known.InitializeIcons(*service, false);
  EXPECT_EQ(service->GetImageIndex("symbol-class"), cls);
  EXPECT_EQ(service->FindIcon("symbol-class")->picture, "SymbolIconsDark[2]");
  TForm form("f", "TF", 144);
  auto provider = service->GetImageListProvider(form);
  // The provider counts its own indexes from 0 in order of first request, whatever index the
  // service has for the icon.
  EXPECT_EQ(provider->GetImageIndex("symbol-class"), 0);
  EXPECT_EQ(provider->GetImageIndex(".pas"), 1);
  EXPECT_EQ(provider->GetImageIndex("symbol-class"), 0);
  EXPECT_EQ(provider->GetImageIndex("absent"), -1);
  EXPECT_EQ(provider->GetImageList(), (std::vector<std::string>{"symbol-class", ".pas"}));
}

// Every version in the table is offered both the collection and the tree list, so the version
// alone decides which one is used.
TEST_F(Images, OlderIdesTakeTheProjectTreeOrNothing) {
  struct Case {
    TDelphiVersion version;
    bool pasFromIde;
    const char* pasPicture;
  } cases[] = {
      {TDelphiVersion::Delphi103, true, "tree:13"},
      {TDelphiVersion::Delphi104, false, nullptr},  // the shared list ignores collections
      {TDelphiVersion::Delphi12, true, "ide:ProjectFileTypes\\UnitDelphi"},
  };
  for (const Case& c : cases) {
    host::shell().clear();
    ide::FakeIde fake(BuildProfile{c.version, false});
    fake.set_image_collection("IDEImageResourcesFrm", "IDEImageCollection", ideCollection());
    fake.set_image_list("ProjectManagerImages", "ProjectTreeImages", projectTree());
    auto service = CreateImageService(fake.Profile());
    TdmCodeKnownImages().InitializeIcons(*service, false);
    // Has to come before GetImageIndex, which would store a system icon for ".pas" and make this
    // true in every case.
    EXPECT_EQ(service->ContainsIcon(".pas"), c.pasFromIde) << int(c.version);
    int pas = service->GetImageIndex(".pas");
    EXPECT_GE(pas, 0);
    if (c.pasPicture) {
      EXPECT_EQ(service->FindIcon(".pas")->picture, c.pasPicture);
    }
    // No system lookup when the IDE supplied the icon, exactly one when it didn't.
    EXPECT_EQ(systemLookups(".pas"), c.pasFromIde ? 0 : 1);
    EXPECT_EQ(service->FindIcon("symbol-misc")->picture, "SymbolIconsDark[14]");
  }
  // Nothing of the IDE's when its components are missing.
  ide::FakeIde bare(BuildProfile{TDelphiVersion::Delphi103, false});
  auto service = CreateImageService(bare.Profile());
  TdmCodeKnownImages().InitializeIcons(*service, true);
  EXPECT_FALSE(service->ContainsIcon("Project"));
  EXPECT_TRUE(service->ContainsIcon("symbol-class"));
}

TEST_F(Images, SharedServiceReplacesUnderOneIndexAndRefusedExtensionsStayAbsent) {
  auto service = CreateImageService(BuildProfile{TDelphiVersion::DelphiXE7, false});
  service->RegisterIcon("a", ide::Icon{"one"});
  service->RegisterIcon("b", ide::Icon{"two"});
  // "A" folds to the id "a", so it replaces the picture at index 0 and "b" keeps index 1.
  service->RegisterIcon("A", ide::Icon{"three"});
  EXPECT_EQ(service->GetImageIndex("a"), 0);
  EXPECT_EQ(service->FindIcon("a")->picture, "three");
  host::shell().refuse_extension(".none");
  // The failed lookup stores nothing and reports -1.
  EXPECT_EQ(service->GetImageIndex(".none"), -1);
  TForm f1("f1", "T"), f2("f2", "T");
  auto p1 = service->GetImageListProvider(f1);
  auto p2 = service->GetImageListProvider(f2);
  // Same address, not just equal content: both providers show the service's one list.
  EXPECT_EQ(&p1->GetImageList(), &p2->GetImageList());
  EXPECT_EQ(p2->GetImageIndex("b"), 1);
}

// Several kinds share an icon, such as constructors and functions with methods. Kinds without an
// icon must give an empty id.
TEST(KnownImages, SymbolKindToIconId) {
  using K = TSymbolKind;
  struct Case {
    K kind;
    std::string_view id;
  } cases[] = {
      {K::skModule, "symbol-namespace"},   {K::skNamespace, "symbol-namespace"}, {K::skClass, "symbol-class"},
      {K::skMethod, "symbol-method"},      {K::skConstructor, "symbol-method"},  {K::skFunction, "symbol-method"},
      {K::skProperty, "symbol-property"},  {K::skField, "symbol-field"},         {K::skVariable, "symbol-field"},
      {K::skEnum, "symbol-enum"},          {K::skInterface, "symbol-interface"}, {K::skConstant, "symbol-constant"},
      {K::skEnumMember, "symbol-enum-member"}, {K::skStruct, "symbol-structure"}, {K::skEvent, "symbol-event"},
      {K::skOperator, "symbol-operator"},  {K::skTypeParameter, ""},             {K::skUnknown, ""},
      {K::skFile, ""},                     {K::skPackage, ""},                   {K::skString, ""},
      {K::skNull, ""},                     {K::skArray, ""},                     {K::skKey, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SymbolKindToIconId(c.kind), c.id) << int(c.kind);
}

}  // namespace
}  // namespace ambrel
