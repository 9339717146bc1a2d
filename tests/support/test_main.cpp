// The main of every test suite. It takes the locale from the environment before any test runs, as
// the application does (QCoreApplication calls setlocale(LC_ALL, "") on start), so that a run under
// LANG=de_DE.UTF-8 meets what a user with that locale meets, in the plain C++ suites too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

int main(int argc, char** argv) {
  if (std::setlocale(LC_ALL, "") == nullptr)
    std::fputs("The locale that LC_ALL, LC_* or LANG names is not installed: the tests run in C.\n",
               stderr);
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
