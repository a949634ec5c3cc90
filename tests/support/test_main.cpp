/*
 * Runs the linked gtest tests against temporary folders.
 */
#include <gtest/gtest.h>

#include "support/test_env.h"

int main(int argc, char** argv) {
  // Precedes the tests, whose data and config paths depend on it.
  quillet::test::SetUpTestFolders();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
