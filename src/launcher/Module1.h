#pragma once

#include "platform/Platform.h"

// The program's entry: picks the mode from the command line and runs it.
class Module1 {
 public:
  // Set by the saver's input handlers, acted on by its pauses.
  static bool quitRequested;

  // Every mode ends the program through the platform's ending; Main returns
  // only where a test's ending does.
  static void Main(platform::Platform& platform);
};
