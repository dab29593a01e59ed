/*
 * Builds a small fixed dialog and ends the program when it unloads. Both buttons only call
 * unload(), which leaves the ending to Form_Unload().
 */
#include "settings/Form2.h"

Form2::Form2(platform::Platform& platform) : Form(platform), ending_(platform.ending()) {
  setStyle(platform::WindowStyle::FixedDialog);
  setCaption("設定");
  // At 96 dots an inch a pixel is 15 twips, which makes this 340 by 246 pixels.
  setClientSizeTwips(5100, 3690);
  // Controls are added in their tab order, so OK comes first.
  Command1 = addButton("OK", {1800, 2880, 1095, 375}, [this] { Command1_Click(); });
  Command2 = addButton("Cancel", {3240, 2880, 1215, 375}, [this] { Command2_Click(); });
  Label1 = addLabel("設定はありません。", {1560, 1320, 2535, 375});
  Label2 = addLabel("Tarvolin", {840, 120, 2775, 735});
  Label3 = addLabel("Morvane", {2160, 2040, 1815, 495});
}

void Form2::Form_Load() {
  show();
  setFocus(Command1);
}

void Form2::Command1_Click() {
  unload();
}

void Form2::Command2_Click() {
  unload();
}

void Form2::Form_Unload(int&) {
  ending_.end();
}
