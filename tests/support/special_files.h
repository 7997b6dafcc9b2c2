// Files that are not regular files, for the tests that give one where an
// account or a data file is expected.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vestora::testing {

// A Unix socket bound at path; the socket itself is closed again, which
// leaves its name in the folder.
inline bool MakeSocketFile(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// One of each kind of file that is not a regular file, made at a path.
struct SpecialFile {
    std::string kind;  // a short name, usable in a file name
    std::function<bool(const std::string& path)> make;
};

// A FIFO, a folder, two devices (through links to /dev/null and /dev/zero,
// which a test may not create itself) and a socket.
inline std::vector<SpecialFile> SpecialFiles() {
    return {
        {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
        {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; }},
        {"device", [](const std::string& p) { return ::symlink("/dev/null", p.c_str()) == 0; }},
        {"zeros", [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }},
        {"socket", [](const std::string& p) { return MakeSocketFile(p); }},
    };
}

}  // namespace vestora::testing
