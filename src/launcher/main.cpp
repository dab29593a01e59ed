/*
 * Hands control to Module1::Main; should that return, the exit status is 0.
 */
#include "launcher/Module1.h"

int main(int argc, char** argv) {
  Module1::Main(argc, argv);
}
