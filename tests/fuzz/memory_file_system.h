// The fuzz target's file layer: every file in memory, so that it can open,
// back up, copy and save thousands of accounts a second without the disk.
#pragma once

#include "storage/memory_file_system.h"

namespace vestora::fuzz {

using MemoryFileSystem = vestora::MemoryFileSystem;

}  // namespace vestora::fuzz
