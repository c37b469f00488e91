// main of a test program that draws (text, labels, glyphs) without widgets: one QGuiApplication
// around all the tests. Listing the tests (as CTest does to discover them) needs no display, so it
// makes none.

#include <memory>

#include <gtest/gtest.h>
#include <QGuiApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QGuiApplication> app;
    if (!GTEST_FLAG_GET(list_tests)) app = std::make_unique<QGuiApplication>(argc, argv);
    return RUN_ALL_TESTS();
}
