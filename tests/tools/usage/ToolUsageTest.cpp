// The tools run as a user types them: --help or -h prints the usage on
// standard output and ends with 0; an option a tool does not know, or a
// folder that reads as one, prints it on standard error and ends with 2;
// neither writes anything.

#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

namespace {

struct ToolRun {
    const char* name;
    const char* tool;
    const char* arguments;
    int status;
    bool usage;     // the usage on standard output (asked) or standard error (refused)
    bool writes;    // the folder "out" is written
};

// The shell's words; every case has a folder "out" the tool may write to.
const ToolRun kRuns[] = {
    {"SampleHelp", "qv_make_sample", "--help", 0, true, false},
    {"SampleH", "qv_make_sample", "-h", 0, true, false},
    {"SampleHelpAfterFolder", "qv_make_sample", "out --help", 0, true, false},
    {"SampleAlone", "qv_make_sample", "", 2, true, false},
    {"SampleUnknownOption", "qv_make_sample", "--frobnicate", 2, true, false},
    {"SampleUnknownOptionAfterFolder", "qv_make_sample", "out --frobnicate", 2, true, false},
    {"SampleOptionBeforeFolder", "qv_make_sample", "--level out", 2, true, false},
    {"LauncherHelp", "qv_make_launcher", "--help", 0, true, false},
    {"LauncherH", "qv_make_launcher", "out -h --game=game", 0, true, false},
    {"LauncherUnknownOption", "qv_make_launcher", "--frobnicate --game=game", 2, true, false},
    {"LauncherWrites", "qv_make_launcher", "out --game=game", 0, false, true},
    {"BenchLevelHelp", "qv_make_benchlevel", "--help", 0, true, false},
    {"BenchLevelH", "qv_make_benchlevel", "out 10 -h", 0, true, false},
    {"BenchLevelUnknownOption", "qv_make_benchlevel", "out 10 60 --frobnicate", 2, true, false},
    {"BenchLevelWrites", "qv_make_benchlevel", "out 10 60", 0, false, true},
};

void PrintTo(const ToolRun& run, std::ostream* out) { *out << run.tool << " " << run.arguments; }

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ToolUsage : public testing::TestWithParam<ToolRun> {
protected:
    void SetUp() override {
        root = TestFolder_Path("qv_tool_usage_");
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "work");
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::filesystem::path root;
};

TEST_P(ToolUsage, AsksAndRefusalsWriteNothing) {
    const ToolRun& run = GetParam();
    const char* bin = std::getenv("QV_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    // The launcher's settings key goes to the test's own store.
    const std::string command = "cd '" + (root / "work").string() + "' && XDG_CONFIG_HOME='" + (root / "config").string() +
                                "' '" + bin + "/" + run.tool + "' " + run.arguments + " >'" + (root / "out.txt").string() +
                                "' 2>'" + (root / "errors.txt").string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), run.status);
    const std::string output = ReadAll(root / "out.txt"), errors = ReadAll(root / "errors.txt");
    const std::string usage = std::string("usage: ") + run.tool + " ";
    if (!run.usage) {
        EXPECT_EQ(errors, "");
    } else if (run.status == 0) {
        EXPECT_EQ(output.rfind(usage, 0), 0u) << output;
        EXPECT_EQ(errors, "");
    } else {
        EXPECT_EQ(output, "");
        EXPECT_EQ(errors.rfind(usage, 0), 0u) << errors;
    }
    if (run.writes) {
        EXPECT_TRUE(std::filesystem::is_directory(root / "work" / "out"));
    } else {
        EXPECT_TRUE(std::filesystem::is_empty(root / "work")) << "written: " << std::filesystem::directory_iterator(root / "work")->path();
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolUsage, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<ToolRun>& info) { return std::string(info.param.name); });

}  // namespace
