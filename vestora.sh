#!/usr/bin/env bash
# Sets up, builds and runs Vestora on Debian 12.
#   bash vestora.sh run [FILE]   install what is missing, build, start the program on FILE
#                                (on the sample account SAMPLDAT.KVT when none is given)
#   bash vestora.sh test         install what is missing, build with warnings as errors,
#                                run every test, run the window tests and replay the
#                                account reader's, the figures' and the command line's
#                                corpora under the sanitizers, fuzz the reader for a
#                                minute, the figures for 45 seconds and the command
#                                line for 30
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

PACKAGES=(cmake ninja-build g++ pkg-config python3
          qt6-base-dev qt6-svg-dev libqt6svg6 libgl-dev libgtest-dev libgmock-dev libsodium-dev libbenchmark-dev libical-dev python3-icalendar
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

# build [WERROR]: the test command passes ON, so that no new compiler warning
# lands; the run command takes the build as it comes.
build() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESTORA_WERROR="${1:-OFF}" >/dev/null
    cmake --build build -j "$(jobs)"
}

# The window tests built with g++'s AddressSanitizer and
# UndefinedBehaviorSanitizer (with float-cast-overflow) in build-asan-ui, and
# run in one process: a bad cast, a use after free or a leak of a window ends
# the run. An allocation too large for any machine fails as the C library's
# does (a null pointer), so that the graph's test of a picture too large for
# memory sees what the program would see.
window_tests_sanitized() {
    cmake -S . -B build-asan-ui -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESTORA_SANITIZE=ON \
          -DVESTORA_BUILD_BENCH=OFF >/dev/null
    cmake --build build-asan-ui -j "$(jobs)" --target vestora_ui_tests
    QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 build-asan-ui/tests/vestora_ui_tests
}

# The seed corpora of the account reader, the figures and the command line replayed under
# g++'s AddressSanitizer and UndefinedBehaviorSanitizer (with
# float-cast-overflow), in build-asan.
sanitizer_replay() {
    cmake -S tests/fuzz -B build-asan -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
    cmake --build build-asan -j "$(jobs)"
    ctest --test-dir build-asan --output-on-failure
}

# The account reader fuzzed for a minute, the figures for 45 seconds and the
# tool's command line for 30 with clang-14's libFuzzer under the same
# sanitizers, in build-fuzz. Each runs on a copy of its seed corpus, so the
# committed corpora never grow; a failing input lands in build-fuzz/artifacts/
# (the reader's), build-fuzz/figures-artifacts/ or build-fuzz/cli-artifacts/.
fuzz_targets() {
    cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DVESTORA_FUZZ=ON \
          -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build-fuzz -j "$(jobs)" --target account_reader_fuzz figures_fuzz cli_arguments_fuzz
    if [ "$(jobs)" -lt 3 ]; then
        fuzz_one account_reader_fuzz tests/fuzz/corpus corpus artifacts 60
        fuzz_one figures_fuzz tests/fuzz/figures_corpus figures-corpus figures-artifacts 45
        fuzz_one cli_arguments_fuzz tests/fuzz/cli_corpus cli-corpus cli-artifacts 30
        return
    fi
    # With three processors the three run side by side, the figures' and the
    # command line's output kept in build-fuzz/*_fuzz.log and their ends
    # shown afterwards.
    local status=0 figures cli
    fuzz_one figures_fuzz tests/fuzz/figures_corpus figures-corpus figures-artifacts 45 \
        >build-fuzz/figures_fuzz.log 2>&1 &
    figures=$!
    fuzz_one cli_arguments_fuzz tests/fuzz/cli_corpus cli-corpus cli-artifacts 30 \
        >build-fuzz/cli_arguments_fuzz.log 2>&1 &
    cli=$!
    fuzz_one account_reader_fuzz tests/fuzz/corpus corpus artifacts 60 || status=$?
    wait "$figures" || status=$?
    wait "$cli" || status=$?
    for log in figures_fuzz cli_arguments_fuzz; do
        echo "---- the end of build-fuzz/$log.log ----"
        tail -n 40 "build-fuzz/$log.log"
    done
    return "$status"
}

# fuzz_one TARGET SEEDS CORPUS ARTIFACTS SECONDS
fuzz_one() {
    local target=$1 seeds=$2 corpus=build-fuzz/$3 artifacts=build-fuzz/$4 seconds=$5
    rm -rf "$corpus" "$artifacts"
    mkdir -p "$corpus" "$artifacts"
    cp "$seeds"/* "$corpus"/
    "build-fuzz/$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$corpus"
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
        build ON
        window_tests_sanitized
        sanitizer_replay
        fuzz_targets
        # The whole suite last, so that its summary closes the output.
        ctest --test-dir build --output-on-failure -j "$(jobs)"
        ;;
    *)
        echo "usage: bash vestora.sh run [FILE] | bash vestora.sh test" >&2
        exit 2
        ;;
esac
