/*
 * Gives tests a form that turns the events it handles into lines of text in `calls`, oldest first,
 * so order and arguments can be compared as strings.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/Form.h"

namespace qttest {

// Writes down which handler each event reached, with its arguments.
class RecordingForm final : public platform::Form {
 public:
  explicit RecordingForm(platform::Platform& platform) : Form(platform) {}
  void Form_Load() override { calls.push_back("Load"); }
  void Form_Click() override { calls.push_back("Click"); }
  void Form_KeyDown(int keyCode, int shift) override {
    calls.push_back("KeyDown " + std::to_string(keyCode) + " " + std::to_string(shift));
  }
  void Form_MouseMove(int button, int shift, float x, float y) override {
    calls.push_back("MouseMove " + std::to_string(button) + " " + std::to_string(shift) + " " +
                    std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
  }
  // Logs the attempt even when it is refused; a test sets `cancelUnload` nonzero beforehand to
  // keep the window open.
  void Form_Unload(int& cancel) override {
    calls.push_back("Unload");
    cancel = cancelUnload;
  }
  std::vector<std::string> calls;
  int cancelUnload = 0;
};

}  // namespace qttest
