/*
 * Prepares the environment before QApplication picks its platform, then runs the tests.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "support/test_env.h"

int main(int argc, char** argv) {
  quillet::test::SetUpTestFolders();
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
