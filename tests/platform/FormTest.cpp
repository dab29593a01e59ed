/*
 * Checks how a Form and its platform peer share the work: the form runs the load and unload
 * handlers, while the peer records what the window would show. Each test gets a fresh fake
 * platform, a recording form and that form's peer. It drives the form and reads the peer, or
 * clicks on the peer and waits for the callback.
 */
#include <gtest/gtest.h>

#include "fakes/FakePlatform.h"
#include "platform/Form.h"

namespace {

// Writes down which handler ran.
class RecordingForm final : public platform::Form {
 public:
  explicit RecordingForm(platform::Platform& platform) : Form(platform) {}
  void Form_Load() override { calls.push_back("Load"); }
  void Form_Unload(int& cancel) override {
    calls.push_back("Unload");
    // A nonzero value handed back through the reference stops the unload.
    cancel = cancelUnload;
  }
  std::vector<std::string> calls;
  int cancelUnload = 0;
};

struct FormFixture : ::testing::Test {
  // The order of these members matters: the form takes its peer from the platform, so the platform
  // must be built before it and destroyed after it.
  fakes::FakePlatform platform;
  RecordingForm form{platform};
  fakes::FakeFormPeer& peer = fakes::peerOf(form);
};

TEST_F(FormFixture, GetsItsPeerFromThePlatformAndLosesItWithTheForm) {
  EXPECT_EQ(platform.peersMade, 1);
  EXPECT_EQ(&peer.form, &form);
  {
    RecordingForm other(platform);
    EXPECT_EQ(platform.peers.size(), 2u);
  }
  EXPECT_EQ(platform.peers, std::vector<fakes::FakeFormPeer*>{&peer});
}

TEST_F(FormFixture, LoadRunsFormLoadAndUnloadRunsFormUnloadThenHides) {
  form.load();
  EXPECT_EQ(form.calls, (std::vector<std::string>{"Load"}));
  EXPECT_FALSE(form.isVisible()) << "loading alone shows nothing";
  form.show();
  EXPECT_TRUE(form.isVisible());
  // The same form is unloaded twice, first refused and then allowed, so a refused unload must
  // leave it fit for another try.
  form.cancelUnload = 1;
  form.unload();
  EXPECT_EQ(form.calls.back(), "Unload");
  EXPECT_TRUE(form.isVisible()) << "a cancelled unload keeps the window";
  form.cancelUnload = 0;
  form.unload();
  EXPECT_FALSE(form.isVisible());
}

TEST_F(FormFixture, SettingsControlsAndDrawingGoToThePeer) {
  form.setStyle(platform::WindowStyle::FixedDialog);
  form.setCaption("題");
  form.setClientSizeTwips(1500, 750);
  form.coverMonitor({4, {10, 20, 30, 40}});
  int clicks = 0;
  // Ids count up from 0 across labels and buttons alike, so the label gets 0 and the button 1.
  const platform::ControlId label = form.addLabel("ラベル", {15, 30, 45, 60});
  const platform::ControlId button = form.addButton("OK", {0, 0, 150, 75}, [&] { ++clicks; });
  form.setFocus(button);
  form.refresh();
  form.canvas().setPixel({3, 4});
  EXPECT_EQ(peer.style, platform::WindowStyle::FixedDialog);
  EXPECT_EQ(peer.caption, "題");
  EXPECT_EQ(peer.clientSizeTwips, std::make_pair(1500, 750));
  EXPECT_EQ(peer.covered, (platform::Monitor{4, {10, 20, 30, 40}}));
  EXPECT_EQ(label, 0);
  EXPECT_EQ(button, 1);
  EXPECT_EQ(peer.controls.at(0).caption, "ラベル");
  EXPECT_EQ(peer.controls.at(0).where, (platform::TwipsRect{15, 30, 45, 60}));
  EXPECT_EQ(peer.focus, button);
  EXPECT_EQ(peer.refreshes, 1);
  EXPECT_EQ(peer.drawing.log, std::vector<std::string>{"pixel 3,4"});
  peer.click(button);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
