#pragma once

#include "platform/Ending.h"
#include "platform/Form.h"

class QLabel;
class QPushButton;

// The settings dialog: there is nothing to set, so it says so and ends the
// program however it is closed.
class Form2 final : public platform::Form {
 public:
  explicit Form2(platform::Ending& ending);

  void Form_Load() override;
  void Command1_Click();
  void Command2_Click();
  void Form_Unload(int& cancel) override;

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;

 private:
  platform::Ending& ending_;
};
