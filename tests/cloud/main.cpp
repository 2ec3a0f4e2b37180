/*
 * Runs the tests against one local backend, started before the first test and stopped after the
 * last, with the application object alive throughout.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "local_backend.h"

namespace {

class BackendEnvironment : public ::testing::Environment {
public:
    void SetUp() override { LocalBackend::instance().start(); }
    void TearDown() override { LocalBackend::instance().stop(); }
};

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new BackendEnvironment);
    return RUN_ALL_TESTS();
}
