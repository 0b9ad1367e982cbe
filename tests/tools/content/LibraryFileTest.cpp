// The library writer of our tools: each id holds one item, and a piece of
// data that picks an id another piece took is refused with its reason
// instead of silently replacing the other's item.

#include "tools/content/LibraryFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(LibraryFileTool, AnIdAlreadyTakenIsRefusedAndNothingIsWritten) {
    const struct {
        const char* what;
        std::function<CQVLibraryItem*(LibraryFile&)> add;
    } seconds[] = {
        {"a texture", [](LibraryFile& f) { return f.AddTexture(20, "Second", "second.tga", 8, 8); }},
        {"a material", [](LibraryFile& f) { return f.AddMaterial(20, "Second", {}); }},
        {"a font", [](LibraryFile& f) { return f.AddFont(20, "Second", "DejaVu Sans", 12); }},
    };
    const fs::path folder = fs::temp_directory_path() / ("qv_library_tool_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path path = folder / "library.edo";
    for (const auto& second : seconds) {
        LibraryFile file;
        CQVMeshItem* first = file.AddMesh(20, "First", "first.qvm");
        ASSERT_NE(first, nullptr);
        ASSERT_NE(file.AddLight(21, "Sun"), nullptr);
        EXPECT_TRUE(file.Error().empty());
        ASSERT_FALSE(file.Bytes().empty());

        EXPECT_EQ(second.add(file), nullptr) << second.what;
        EXPECT_EQ(file.items.At(20), first) << second.what << " took the place of the mesh";
        EXPECT_EQ(file.Error(), "item \"Second\": id 20 is already \"First\"") << second.what;
        EXPECT_TRUE(file.Bytes().empty()) << second.what;
        std::ofstream(path) << "before";
        EXPECT_FALSE(file.Write(path.string())) << second.what;
        std::ifstream in(path);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "before") << "the file on the disk changed";
        // Later items are still added, and the first reason is the one kept.
        EXPECT_NE(file.AddLight(22, "Moon"), nullptr);
        EXPECT_EQ(file.AddLight(21, "Lamp"), nullptr);
        EXPECT_EQ(file.Error(), "item \"Second\": id 20 is already \"First\"");
    }

    LibraryFile beyond;
    EXPECT_EQ(beyond.AddLight(beyond.items.GetSlotCount(), "Far"), nullptr);
    EXPECT_NE(beyond.Error().find("beyond"), std::string::npos) << beyond.Error();
    EXPECT_TRUE(beyond.Bytes().empty());
    fs::remove_all(folder);
}

}  // namespace
