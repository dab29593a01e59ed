#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "WineSession.h"

// With --make-wine-template the program makes the suite's Wine prefix
// afresh and ends: ctest runs that once before the tests, which then copy
// the prefix. Otherwise it runs the tests.
int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--make-wine-template") == 0) {
    try {
      e2e::wine::makeTemplate();
      return 0;
    } catch (const std::exception& problem) {
      std::fprintf(stderr, "cannot make the Wine prefix: %s\n", problem.what());
      return 1;
    }
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
