// What the work-file tests share: the fixtures' names, their dates, the texts of the boxes they
// expect, and a record read back.
#pragma once

#include "model/values.h"
#include "session.h"
#include "session_files.h"
#include "storage/work_file.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "support/work_file_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

namespace vestora::work_file_tests {

using testing::Bytes;
using testing::ReadFileBytes;
using testing::SameAccount;
using testing::SameSelection;
using testing::SameWorkState;
using testing::ScriptedPrompt;
using testing::TempDir;
using testing::WorkFileFixture;
using testing::WriteFileBytes;

inline constexpr DateSerial kDay = 40000;  // a date in 2009
inline DateSerial Day(int n) { return kDay + n; }

inline const char* const kIoErrorText = "Internal disk error.";
inline const std::string kUnknownText = "Unknown error. Save your work.\r\n";

inline std::string Unknown(int err) { return kUnknownText + std::generic_category().message(err); }

inline StoredTransaction RecordAt(Session& session, std::int32_t r) {
    StoredTransaction s;
    EXPECT_TRUE(ReadRecord(session, r, s));
    return s;
}

}  // namespace vestora::work_file_tests
