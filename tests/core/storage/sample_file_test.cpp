/*
 * Runs FindSampleFile against real folders: the start folder's file is returned when it exists,
 * the data folder's file only when the start folder has none, and the start folder's path is also
 * the answer when neither file exists, so the result is not proof of a file.
 */
#include "storage/sample_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vestora {
namespace {

using testing::TempDir;

TEST(FindSampleFile, StartFolderThenDataFolder) {
    TempDir dir;
    const std::filesystem::path start = dir.path() / "start";
    const std::filesystem::path data = dir.path() / "data";
    std::filesystem::create_directories(start);
    std::filesystem::create_directories(data);
    PosixFileSystem fs;
    const std::string inStart = (start / kSampleFileName).string();
    const std::string inData = (data / kSampleFileName).string();

    EXPECT_EQ(FindSampleFile(fs, start.string(), data.string()), inStart);  // neither
    { std::ofstream(inData) << "x"; }
    EXPECT_EQ(FindSampleFile(fs, start.string(), data.string()), inData);
    // The data file exists here, but an empty data folder name keeps it out of the search. The
    // slash ending the start folder must not be doubled in the result.
    EXPECT_EQ(FindSampleFile(fs, start.string() + "/", ""), inStart);
    { std::ofstream(inStart) << "x"; }
    EXPECT_EQ(FindSampleFile(fs, start.string(), data.string()), inStart);
}

}  // namespace
}  // namespace vestora
