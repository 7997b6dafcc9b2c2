#!/usr/bin/env bash
# Sets up, builds and runs Vestora on Debian 12.
#   bash vestora.sh run [FILE]   install what is missing, build, start the program on FILE
#                                (on the sample account SAMPLDAT.KVT when none is given)
#   bash vestora.sh test         install what is missing, build, run every test, replay
#                                the account reader's corpus under the sanitizers and
#                                fuzz the reader for a minute
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

PACKAGES=(cmake ninja-build g++ pkg-config python3
          qt6-base-dev qt6-svg-dev libqt6svg6 libgl-dev libgtest-dev libgmock-dev libsodium-dev libbenchmark-dev
          clang-14 libclang-rt-14-dev libfuzzer-14-dev
          desktop-file-utils appstream libxml2-utils shared-mime-info man-db
          lintian dpkg-dev file)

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

# The account reader's seed corpus replayed under g++'s AddressSanitizer and
# UndefinedBehaviorSanitizer (with float-cast-overflow), in build-asan.
sanitizer_replay() {
    cmake -S tests/fuzz -B build-asan -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
    cmake --build build-asan -j "$(jobs)"
    ctest --test-dir build-asan --output-on-failure
}

# The account reader fuzzed for a minute with clang-14's libFuzzer under the
# same sanitizers, in build-fuzz. It runs on a copy of the seed corpus, so the
# committed corpus never grows; a failing input lands in build-fuzz/artifacts.
fuzz_reader() {
    cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DVESTORA_FUZZ=ON \
          -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build-fuzz -j "$(jobs)" --target account_reader_fuzz
    rm -rf build-fuzz/corpus build-fuzz/artifacts
    mkdir -p build-fuzz/corpus build-fuzz/artifacts
    cp tests/fuzz/corpus/* build-fuzz/corpus/
    build-fuzz/account_reader_fuzz -max_total_time=60 -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix=build-fuzz/artifacts/ build-fuzz/corpus
}

case "${1:-}" in
    run)
        install_missing
        build
        shift
        # Without a file the program starts on the sample account the build wrote.
        [ $# -gt 0 ] || set -- build/share/vestora/SAMPLDAT.KVT
        exec ./build/src/vestora "$@"
        ;;
    test)
        install_missing
        build
        sanitizer_replay
        fuzz_reader
        # The whole suite last, so that its summary closes the output.
        ctest --test-dir build --output-on-failure -j "$(jobs)"
        ;;
    *)
        echo "usage: bash vestora.sh run [FILE] | bash vestora.sh test" >&2
        exit 2
        ;;
esac
