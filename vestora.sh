#!/usr/bin/env bash
# Sets up, builds and runs Vestora on Debian 12.
#   bash vestora.sh run [FILE]   install what is missing, build, start the program
#   bash vestora.sh test         install what is missing, build, run every test
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

PACKAGES=(cmake ninja-build g++ pkg-config python3
          qt6-base-dev libgl-dev libgtest-dev libgmock-dev libsodium-dev libbenchmark-dev
          clang-14 libclang-rt-14-dev libfuzzer-14-dev)

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

jobs() { local n; n=$(nproc 2>/dev/null || echo 2); [ "$n" -gt 8 ] && n=8; echo "$n"; }

build() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j "$(jobs)"
}

case "${1:-}" in
    run)
        install_missing
        build
        shift
        exec ./build/src/vestora "$@"
        ;;
    test)
        install_missing
        build
        ctest --test-dir build --output-on-failure -j "$(jobs)"
        ;;
    *)
        echo "usage: bash vestora.sh run [FILE] | bash vestora.sh test" >&2
        exit 2
        ;;
esac
