/*
 * Builds the saver's main form and a cover on the real platform and inspects the QWidget behind
 * each: flags, colour, geometry and visibility. Pointer moves are fed to the cover by calling its
 * handler directly, and ending the program only raises a counter, so the tests can go on after it.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "platform/x11/X11TestPlatform.h"
#include "saver/CoverWindow.h"
#include "saver/Form1.h"

// Form1 and its covers as real Qt windows.
namespace {

using qttest::widgetOf;

TEST(SaverScreenOnQt, Form1IsABorderlessBlackFullScreenToolWindowCalledForm1) {
  // Declared before the form so that it is destroyed after it, as the form is built on its
  // platform.
  qttest::TestPlatform qt;
  bool quitRequested = false;
  Form1 form(quitRequested, qt.platform);
  const QWidget& window = widgetOf(form);
  EXPECT_EQ(window.windowTitle(), "Form1");
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
  // Qt::Tool shares bits with other window types, even plain Qt::Window, so the whole type field
  // is compared; a bare AND with Qt::Tool would pass for those too.
  EXPECT_EQ(window.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_EQ(window.palette().window().color(), QColor(Qt::black));
  form.showWindow();
  EXPECT_TRUE(window.isFullScreen());
  EXPECT_EQ(window.screen(), QGuiApplication::primaryScreen());
  EXPECT_TRUE(form.covers().empty()) << "the offscreen platform has one screen";
}

TEST(SaverScreenOnQt, CoverIsBlackAndBorderlessOverItsScreenAndHandsOnGlobalPositions) {
  qttest::TestPlatform qt;
  const platform::Monitor primary = qt.platform.monitors().primary();
  std::vector<std::pair<float, float>> moves;
  CoverWindow cover(qt.platform, primary,
                    {[] {}, [] {}, [&](float x, float y) { moves.emplace_back(x, y); }});
  const QWidget& window = widgetOf(cover);
  EXPECT_EQ(window.palette().window().color(), QColor(Qt::black));
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(window.geometry(), QGuiApplication::primaryScreen()->geometry());
  // The position is local to the cover and must come out shifted by its monitor's origin: on a
  // monitor at (1280, 0), (5, 7) would become (1285, 7).
  cover.Form_MouseMove(0, 0, 5, 7);
  EXPECT_EQ(moves, (std::vector<std::pair<float, float>>{
                       {static_cast<float>(primary.area.x + 5), static_cast<float>(primary.area.y + 7)}}));
}

// Closing hides the saver's window; a test's ending returns, so the window
// is there to look at.
TEST(SaverScreenOnQt, CloseLeavesTheWindowHidden) {
  qttest::TestPlatform qt;
  bool quitRequested = false;
  Form1 form(quitRequested, qt.platform);
  form.showWindow();
  form.unload();
  EXPECT_EQ(qt.ending.ends, 1);
  EXPECT_FALSE(widgetOf(form).isVisible());
}

}  // namespace
