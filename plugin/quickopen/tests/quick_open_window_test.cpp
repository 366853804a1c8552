/*
 * Checks where the quick-open window and its popup are placed and which hint its edit shows.
 * Window, presenter and view model are wired by hand: the window gets the presenter, and the
 * presenter gets the view model. The placement test then types a letter and drives the clock and
 * main loop until the popup with the results is up.
 */
#include "quickopen/quick_open_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/threading.h"
#include "host/application.h"
#include "quickopen/items.h"

namespace corvane {
namespace {

// Answers every query at once with the same files.
class FixedFilesHandler final : public TQuickOpenHandler {
public:
  using TQuickOpenHandler::TQuickOpenHandler;
  ResultsTask GetResultsAsync(const std::string&, bool, TCancellationToken) override { return CompletedResults(files); }
  NavigableItems files;
};

// The window takes its place and its popup's limits from the host screen's
// work area, as the form does when it is created.
TEST(QuickOpenWindow, ItsPlaceAndItsPopupFollowTheScreensWorkArea) {
  struct Case {
    host::ScreenRect work;
    TBounds window;
    int popup_width, popup_height;
  };
  // The window is centred and rounded down, (1920 - 463) / 2 = 728, with a sixth of the free
  // height above it, (1040 - 41) / 6 = 166. The popup takes half the work area's width. On the
  // 300-high screen its height is cut from 304 to 300 - 83 = 217.
  const Case cases[] = {
      {{0, 0, 1920, 1040}, {728, 166, 463, 41}, 960, 15 * 20 + 4},
      {{0, 0, 1280, 720}, {408, 113, 463, 41}, 640, 15 * 20 + 4},
      // A low screen: the popup ends at the work area's bottom.
      {{0, 0, 1280, 300}, {408, 43, 463, 41}, 640, 300 - (43 + 41 - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.work.width) + "x" + std::to_string(c.work.height));
    host::ManualClock clock;
    host::Application app(clock);
    app.screen().set_work_area(c.work);
    FixedFilesHandler handler{"GoToFile", "...", "Go to file/form"};
    // Many rows with long names push the popup to its limits, so its bounds do not depend on the
    // content.
    for (int i = 0; i < 30; ++i)
      handler.files.push_back(std::make_shared<TFileItem>("/p/" + std::string(200, 'a') + std::to_string(i) + ".pas", "/p"));
    TQuickOpenHandlerRegistry registry{{&handler}};
    auto vm = TQuickOpenViewModel::Create(registry, app.main_loop());
    TQuickOpenWindow window(app.main_loop());
    TQuickOpenPresenter presenter(window, app.main_loop(), &TQuickOpenWindow::MeasureText);
    window.SetPresenter(&presenter);
    presenter.SetViewModel(vm);
    EXPECT_EQ(window.WindowBounds(), c.window);
    EXPECT_EQ(window.WorkArea(), (TBounds{c.work.left, c.work.top, c.work.width, c.work.height}));

    presenter.Show("");
    window.Type("a");
    clock.advance(kSearchDelay);
    // This run starts the search that has come due; the one after the wait delivers its results on
    // the main thread.
    app.main_loop().process_idle();
    if (vm->SearchTask()) halvik::WaitForTask(vm->SearchTask());
    app.main_loop().process_idle();
    ASSERT_TRUE(window.PopupShown());
    EXPECT_EQ(window.PopupBounds(), (TBounds{c.window.Left, c.window.Top + c.window.Height - 1, c.popup_width,
                                             c.popup_height}));
    window.Close();
    // The presenter is declared after the window and so destroyed before it; the window must drop
    // its pointer first.
    window.SetPresenter(nullptr);
    halvik::CancelAndJoinWorkers();
  }
}

TEST(QuickOpenWindow, TheEditsTextHintIsTheViewModelsSearchHint) {
  host::ManualClock clock;
  host::Application app(clock);
  FixedFilesHandler handler{"GoToFile", "...", "Go to file/form"};
  TQuickOpenHandlerRegistry registry{{&handler}};
  TQuickOpenWindow window(app.main_loop());
  EXPECT_EQ(window.EditTextHint(), "Type to search");  // as the form holds it
  TQuickOpenPresenter presenter(window, app.main_loop(), &TQuickOpenWindow::MeasureText);
  window.SetPresenter(&presenter);
  // Setting the view model is enough to bring its hint to the edit, without showing the window.
  presenter.SetViewModel(TQuickOpenViewModel::Create(registry, app.main_loop()));
  EXPECT_EQ(window.EditTextHint(), "Type '?' for more information");
  window.SetPresenter(nullptr);
}

}  // namespace
}  // namespace corvane
