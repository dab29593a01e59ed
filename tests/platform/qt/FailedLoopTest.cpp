#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <functional>
#include <ostream>

#include "platform/x11/X11TestPlatform.h"

// Qt 6.11 leaves its loops with status 1 when its display connection
// breaks, where earlier versions ended the process: the dialog's and the
// message's loops that end so are a failure of the program, said in one
// line, with status 1, not the status 0 of a dismissal.
namespace {

struct Shown {
  const char* name;
  std::function<void(platform::QtPlatform&)> serve;
};

void PrintTo(const Shown& shown, std::ostream* out) {
  *out << shown.name;
}

const Shown SHOWN[] = {
    {"SettingsDialog", [](platform::QtPlatform& platform) { platform.serveForms(); }},
    {"Message",
     [](platform::QtPlatform& platform) { platform.messageBox("パスワードには対応していませんm(_ _)m"); }},
};

class FailedLoopDeathTest : public testing::TestWithParam<Shown> {};

TEST_P(FailedLoopDeathTest, EndsTheProgramWithOneLineAndStatusOne) {
  // The child runs the test binary afresh, with a QApplication of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        qttest::TestPlatform qt;
        QTimer::singleShot(0, [] { QCoreApplication::exit(1); });
        GetParam().serve(qt.platform);
      },
      testing::ExitedWithCode(1), "tarvolin: Qt's event loop failed \\(status 1\\)");
}

INSTANTIATE_TEST_SUITE_P(Shown, FailedLoopDeathTest, testing::ValuesIn(SHOWN),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
