#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "fakes/Fakes.h"
#include "saver/CoverWindow.h"
#include "saver/Form1.h"

namespace {

TEST(CoverWindow, HandsOnInputWithThePointerInGlobalCoordinates) {
  std::vector<std::string> seen;
  CoverWindow cover(*QGuiApplication::primaryScreen(),
                    {[&] { seen.push_back("click"); }, [&] { seen.push_back("key"); },
                     [&](float x, float y) {
                       seen.push_back("move " + std::to_string(int(x)) + "," + std::to_string(int(y)));
                     }});
  cover.window().setGeometry(QRect(1280, 40, 300, 200));
  cover.Form_MouseMove(0, 0, 5, 7);
  cover.Form_Click();
  cover.Form_KeyDown(Qt::Key_Control, 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"move 1285,47", "click", "key"}));
  EXPECT_EQ(cover.window().palette().window().color(), QColor(Qt::black));
  EXPECT_TRUE(cover.window().windowFlags() & Qt::FramelessWindowHint);
}

// Moving from one monitor to the next by a pixel is a move like any other;
// the first position seen on a cover counts as the saver's own.
TEST(CoverWindow, PointerOnAnotherMonitorGoesThroughTheSaversFirstPositionRule) {
  bool quitRequested = false;
  fakes::ScriptedPump pump;
  fakes::ScriptedRandom random;
  fakes::RecordingSystemSettings settings;
  fakes::ThrowingEnding ending;
  Form1 saver(quitRequested, {pump, random, settings, ending});
  saver.window().setGeometry(QRect(0, 0, 1280, 1024));
  QScreen& primary = *QGuiApplication::primaryScreen();
  saver.coverScreen(primary);
  EXPECT_TRUE(saver.covers().empty()) << "the saver's own monitor needs no cover";

  CoverWindow cover(primary, {[&] { saver.Form_Click(); }, [&] { saver.Form_KeyDown(0, 0); },
                              [&](float x, float y) { saver.Form_MouseMove(0, 0, x, y); }});
  cover.window().setGeometry(QRect(1280, 0, 1280, 1024));
  cover.Form_MouseMove(0, 0, 0, 500);
  EXPECT_FALSE(quitRequested);
  EXPECT_EQ(saver.firstMouseX(), 1280);
  saver.Form_MouseMove(0, 0, 1279, 500);
  EXPECT_TRUE(quitRequested);
}

}  // namespace
