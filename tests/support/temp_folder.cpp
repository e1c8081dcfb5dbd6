// Every unit test's temporary files go in a folder of the test process's own
// (gtest's TempDir() follows TEST_TMPDIR), made before the first test and
// removed with everything in it after the last, failed tests included: a run
// leaves nothing in the system's temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class TempFolder : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string path = ::testing::TempDir() + "brennic-tests-XXXXXX";
        if (::mkdtemp(path.data()) == nullptr) {
            std::perror("brennic tests: mkdtemp");
            return;  // the tests then use TempDir() as it is
        }
        // Open to the unprivileged user some checks run as.
        ::chmod(path.c_str(), 0755);
        folder_ = path;
        ::setenv("TEST_TMPDIR", folder_.c_str(), 1);
    }

    void TearDown() override
    {
        if (folder_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::string folder_;
};

// Registered before main runs; gtest owns and deletes it.
::testing::Environment* const temp_folder = ::testing::AddGlobalTestEnvironment(new TempFolder);

}  // namespace
