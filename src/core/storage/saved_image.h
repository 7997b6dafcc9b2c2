// A work file's records as the account file they stand for: the date chain
// rebuilt from the records a killed program left, so that its changes can be
// recovered, or seen to hold nothing the account file does not.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vestora {

class FileSystem;

// The bytes of a saved account file made from the bytes of a work file: its
// header, then the records of its date chain in chain order. The chain starts
// at the one record of a transaction kind with no previous record (the
// longest chain when a crash left more than one); records off the chain (the
// free list, a record written but not yet linked) are left out. nullopt when
// the image holds no header.
std::optional<std::vector<unsigned char>> SavedImageFromWorkImage(const std::vector<unsigned char>& work);

// True when the work file's chain, compacted, is the account file's records:
// the header alike but for its market price, which an opening projects.
// False also when either cannot be read; nothing is shown.
bool WorkMatchesAccount(FileSystem& fs, const std::string& workPath, const std::string& accountPath);

}  // namespace vestora
