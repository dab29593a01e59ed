/*
 * Builds the settings dialog on a fake platform and checks it through the fake window behind it:
 * its look and controls as constructed, its state after load(), and the ways of closing it.
 * Constructing the form sets up the window and its controls but leaves it hidden until load().
 * Ending the program is faked by an exception, so a test can go on to count the endings and read
 * the platform's log.
 */
#include <gtest/gtest.h>

#include "fakes/FakePlatform.h"
#include "settings/Form2.h"

namespace {

using fakes::FakeControl;
using platform::TwipsRect;

// The form is built on platform and window refers to the form's peer, so the three must stay in
// this order.
struct DialogFixture : ::testing::Test {
  fakes::FakePlatform platform;
  Form2 form{platform};
  fakes::FakeFormPeer& window = fakes::peerOf(form);
};

TEST_F(DialogFixture, IsAFixedDialogCalledSettingsOfItsDesignedSize) {
  EXPECT_EQ(window.style, platform::WindowStyle::FixedDialog);
  EXPECT_EQ(window.caption, "設定");
  // At 15 twips to a pixel, which is 96 dots per inch, this is 340 by 246 pixels.
  EXPECT_EQ(window.clientSizeTwips, std::make_pair(5100, 3690));
  EXPECT_FALSE(window.visible) << "shown by its load";
}

// The order of adding is the tab order, so OK must come first.
TEST_F(DialogFixture, ControlsComeInTabOrderWithTheirCaptionsAndTwipsRectangles) {
  struct Expected {
    platform::ControlId id;
    FakeControl::Kind kind;
    const char* caption;
    TwipsRect where;
  };
  const Expected expected[] = {
      {form.Command1, FakeControl::Kind::Button, "OK", {1800, 2880, 1095, 375}},
      {form.Command2, FakeControl::Kind::Button, "Cancel", {3240, 2880, 1215, 375}},
      {form.Label1, FakeControl::Kind::Label, "設定はありません。", {1560, 1320, 2535, 375}},
      {form.Label2, FakeControl::Kind::Label, "Tarvolin", {840, 120, 2775, 735}},
      {form.Label3, FakeControl::Kind::Label, "Morvane", {2160, 2040, 1815, 495}}};
  // This has to be an ASSERT, since the loop below indexes window.controls by the expected count
  // and would read past the end if there were fewer.
  ASSERT_EQ(window.controls.size(), std::size(expected));
  for (std::size_t tab = 0; tab < std::size(expected); ++tab) {
    const Expected& e = expected[tab];
    // Ids are handed out in the order of adding, from 0 for Command1 to 4 for Label3.
    EXPECT_EQ(e.id, static_cast<platform::ControlId>(tab)) << e.caption;
    const FakeControl& control = window.controls[tab];
    EXPECT_EQ(control.kind, e.kind) << e.caption;
    EXPECT_EQ(control.caption, e.caption);
    EXPECT_EQ(control.where, e.where) << e.caption;
  }
}

TEST_F(DialogFixture, LoadShowsItWithOkFocused) {
  form.load();
  EXPECT_TRUE(window.visible);
  EXPECT_EQ(window.focus, form.Command1);
  EXPECT_EQ(platform.endingFake.ends, 0);
}

// One way of closing the dialog. The action gets both the form, for its control ids, and the
// window, which takes the clicks.
struct CloseCase {
  const char* name;
  std::function<void(Form2&, fakes::FakeFormPeer&)> close;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in messages instead of
// the raw bytes of the struct.
void PrintTo(const CloseCase& c, std::ostream* out) {
  *out << c.name;
}

class DialogCloses : public DialogFixture, public ::testing::WithParamInterface<CloseCase> {};

// OK, Cancel and the close box all end the program the same way: there is
// nothing to apply.
TEST_P(DialogCloses, AndEndsTheProgram) {
  form.load();
  // The exception must be caught here for the checks below to run; they then show that the program
  // was ended exactly once.
  EXPECT_THROW(GetParam().close(form, window), fakes::ProgramEnded);
  EXPECT_EQ(platform.endingFake.ends, 1);
  EXPECT_EQ(platform.log, (std::vector<std::string>{"end"}));
  EXPECT_EQ(platform.settings.calls, std::vector<std::string>{}) << "the dialog touches no setting";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DialogCloses,
    ::testing::Values(CloseCase{"Ok", [](Form2& f, fakes::FakeFormPeer& w) { w.click(f.Command1); }},
                      CloseCase{"Cancel", [](Form2& f, fakes::FakeFormPeer& w) { w.click(f.Command2); }},
                      CloseCase{"CloseBox", [](Form2&, fakes::FakeFormPeer& w) { w.closeBox(); }}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
