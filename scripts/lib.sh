# Shared by scripts/kelvarin and scripts/test: builds and the Wine setup.
# Sourced, not run; expects REPO to name the repository root.

WIN32_BUILD="$REPO/build/win32"
NATIVE_BUILD="$REPO/build/native"
FUZZ_BUILD="$REPO/build/fuzz"

configure_win32() {
    cmake -S "$REPO" -B "$WIN32_BUILD" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/mingw-i686.toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release
}

configure_native() {
    cmake -S "$REPO" -B "$NATIVE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVARIN_SANITIZE=ON
}

build_win32() {
    configure_win32 && cmake --build "$WIN32_BUILD"
}

build_native() {
    configure_native && cmake --build "$NATIVE_BUILD"
}

# The fuzz targets (clang, libFuzzer, ASan, UBSan); CTest runs each for
# $1 seconds (default 5).
configure_fuzz() {
    cmake -S "$REPO" -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKELVARIN_FUZZ=ON \
        -DKELVARIN_FUZZ_SECONDS="${1:-5}"
}

build_fuzz() {
    configure_fuzz "$@" && cmake --build "$FUZZ_BUILD"
}

# Wine without debug output, desktop menu entries or the Mono/Gecko installers.
export_wine_environment() {
    export WINEDEBUG="${WINEDEBUG:--all}"
    export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
}

# Creates the prefix $WINEPREFIX set to Windows 10 when it does not exist.
# All output goes to LOG: the first call of a prefix starts services that
# inherit the caller's output and would keep a pipe open.
prepare_wine_prefix() {
    local log="$1"
    [ -f "$WINEPREFIX/system.reg" ] && return 0
    mkdir -p "$(dirname "$WINEPREFIX")" "$(dirname "$log")"
    echo "kelvarin: creating the Wine prefix $WINEPREFIX (log: $log)" >&2
    if ! { WINEARCH=win32 wineboot -i && wine winecfg -v win10 && wineserver -w; } \
        </dev/null >>"$log" 2>&1; then
        echo "kelvarin: could not create the Wine prefix; see $log" >&2
        return 1
    fi
}

# Starts the prefix's services with their output in LOG, so that they do not
# inherit the output of the program run next.
start_wine_services() {
    wine wineboot </dev/null >>"$1" 2>&1
}

# Checks the C/C++ files of the core, the tests and the benchmark against
# .clang-format; lists what clang-format would change and fails if anything.
check_format() {
    local dirs=(app progid export registry io text tests bench)
    (
        cd "$REPO" || exit 1
        if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
            git ls-files -z -- "${dirs[@]}"
        else
            find "${dirs[@]}" -type f -print0
        fi | grep -zE '\.(h|cpp|c)$' | xargs -0 -r clang-format --dry-run -Werror
    ) || { echo "format: run clang-format -i on the files above" >&2; return 1; }
}
