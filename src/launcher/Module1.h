#pragma once

// The program's entry: picks the mode from the command line and runs it.
class Module1 {
 public:
  // Set by the saver's input handlers, acted on by its pauses.
  static bool quitRequested;

  // Never returns: every mode ends the program itself.
  [[noreturn]] static void Main(int argc, char** argv);
};
