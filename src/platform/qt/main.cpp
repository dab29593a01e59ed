/*
 * Runs the launcher's Module1::Main on a Qt platform made from the command line.
 */
#include "launcher/Module1.h"
#include "platform/qt/QtPlatform.h"

int main(int argc, char** argv) {
  platform::QtPlatform platform(argc, argv);
  Module1::Main(platform);
}
