#include <gtest/gtest.h>

#include "platform/x11/Display.h"

namespace {

// The one line the program says when it has no display, naming it.
TEST(DisplayProblem, NamesTheDisplayThatCannotBeOpened) {
  EXPECT_EQ(platform::displayProblem(nullptr), "tarvolin: cannot open display: DISPLAY is not set");
  EXPECT_EQ(platform::displayProblem(""), "tarvolin: cannot open display: DISPLAY is not set");
  EXPECT_EQ(platform::displayProblem(":65000"), "tarvolin: cannot open display \":65000\"");
  EXPECT_EQ(platform::displayProblem("nonsense"), "tarvolin: cannot open display \"nonsense\"");
}

}  // namespace
