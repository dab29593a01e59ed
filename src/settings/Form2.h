#pragma once

#include "platform/Ending.h"
#include "platform/Form.h"
#include "platform/Platform.h"

// The settings dialog: there is nothing to set, so it says so and ends the
// program however it is closed.
class Form2 final : public platform::Form {
 public:
  explicit Form2(platform::Platform& platform);

  void Form_Load() override;
  void Command1_Click();
  void Command2_Click();
  void Form_Unload(int& cancel) override;

  // In tab order: the form adds them in this order.
  platform::ControlId Command1 = -1;
  platform::ControlId Command2 = -1;
  platform::ControlId Label1 = -1;
  platform::ControlId Label2 = -1;
  platform::ControlId Label3 = -1;

 private:
  platform::Ending& ending_;
};
