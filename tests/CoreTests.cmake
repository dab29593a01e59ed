# The core's tests, one list for every build: Linux runs them natively and
# the Windows build under Wine.
set(TARVOLIN_CORE_TEST_SOURCES
  launcher/ModeChoiceTest.cpp
  launcher/Module1Test.cpp
  platform/CanvasTest.cpp
  platform/DeviceScaleTest.cpp
  platform/ClockRandomTest.cpp
  platform/FormTest.cpp
  saver/ContestTest.cpp
  saver/ContestViewTest.cpp
  saver/CoverWindowTest.cpp
  saver/Form1Test.cpp
  saver/FollowDesktopTest.cpp
  saver/RoundLoopTest.cpp
  settings/Form2Test.cpp
)
list(TRANSFORM TARVOLIN_CORE_TEST_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
