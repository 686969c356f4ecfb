# Shared by scripts/* and bench/run: packages, builds and the Wine setup.
# Sourced, not run; expects REPO to name the repository root.

# Debian packages and the commands that need them: the one list of what the
# project installs. wine64 (amd64, the same version as wine32) gives the
# tests' 64-bit prefixes, where the 32-bit exe runs under WOW64.
PACKAGE_TABLE='
    wine                        kelvarin test bench
    wine32:i386                 kelvarin test bench
    wine64                      test bench
    gcc-mingw-w64-i686-posix    kelvarin test bench release
    g++-mingw-w64-i686-posix    kelvarin test bench release
    cmake                       kelvarin test bench release
    ninja-build                 kelvarin test bench release
    python3                     kelvarin test bench release
    g++                         test bench
    libgtest-dev                test bench
    python3-pefile              test
    python3-jsonschema          test
    clang                       test
    libclang-rt-14-dev          test
    clang-format                test
    black                       test
    libbenchmark-dev            bench
    gnuplot-nox                 bench
'

is_installed() {
    [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

# Runs a command as root: directly when root, through sudo otherwise.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        return 1
    fi
}

# Installs the packages that COMMAND (kelvarin, test, bench, release) needs
# and that are missing; prints nothing when all are there. Messages go to
# stderr, so that a command's own output stays clean.
install_missing_packages() {
    local command="$1" missing=() package needed_by
    while read -r package needed_by; do
        [ -n "$package" ] || continue
        case " $needed_by " in *" $command "*) ;; *) continue ;; esac
        is_installed "$package" || missing+=("$package")
    done <<<"$PACKAGE_TABLE"
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "$command: installing ${missing[*]} (several minutes on a fresh machine)" >&2
    # wine32 is an i386 package; its architecture must be known before the
    # package lists are read.
    if ! { { dpkg --print-foreign-architectures | grep -qx i386 || as_root dpkg --add-architecture i386; } &&
           as_root apt-get update -qq </dev/null &&
           as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" </dev/null; } >&2
    then
        echo "$command: could not install ${missing[*]}; install them as root" >&2
        return 1
    fi
}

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

# The inner-loop commands of the docs name tests by pattern: every
# --gtest_filter='...' and every `ctest --test-dir DIR ... -R '...'` in
# CONTRIBUTING.md and docs/architecture.md must match at least one test of
# the builds, each ':'-separated gtest pattern and each '|'-separated ctest
# alternative on its own, so that a renamed suite cannot leave a command
# that silently runs nothing. Run after the native and win32 builds.
check_doc_test_patterns() {
    local docs=("$REPO/CONTRIBUTING.md" "$REPO/docs/architecture.md")
    local failed=0 found=0 filter command dir pattern parts listed
    while read -r filter; do
        found=1
        filter="${filter#--gtest_filter=}" && filter="${filter//\'/}" && filter="${filter%%-*}"
        IFS=: read -r -a parts <<<"$filter"
        for pattern in "${parts[@]}"; do
            listed="$("$NATIVE_BUILD/kelvarin_unit_tests" --gtest_list_tests --gtest_filter="$pattern" 2>/dev/null)"
            grep -q '^  ' <<<"$listed" && continue
            echo "docs: --gtest_filter='$pattern' matches no unit test" >&2
            failed=1
        done
    done < <(grep -ohE -- "--gtest_filter=('[^']*'|[^[:space:]\`']+)" "${docs[@]}")
    while read -r command; do
        found=1
        dir="$(sed -nE 's/.*--test-dir +([^[:space:]]+).*/\1/p' <<<"$command")"
        pattern="$(sed -E "s/.* -R +//; s/^'(.*)'\$/\1/" <<<"$command")"
        IFS='|' read -r -a parts <<<"$pattern"
        for pattern in "${parts[@]}"; do
            listed="$([ -n "$dir" ] && ctest --test-dir "$REPO/$dir" -N -R "$pattern" 2>/dev/null)"
            grep -qE '^Total Tests: [1-9]' <<<"$listed" && continue
            echo "docs: ctest --test-dir ${dir:-(none)} -R '$pattern' matches no test" >&2
            failed=1
        done
    done < <(grep -ohE -- "ctest [^\`]*-R +('[^']*'|[^[:space:]\`']+)" "${docs[@]}")
    [ "$found" -eq 1 ] || { echo "docs: no test pattern found in ${docs[*]}" >&2; failed=1; }
    return "$failed"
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

# Every Windows user profile has HKCU\Software\Classes; a fresh Wine prefix
# has not. Adds it to the prefix when its user.reg lacks it, so a prefix made
# before this step gets it too; a grep costs nothing, a wine call would.
add_user_classes_key() {
    local log="$1"
    # Wine writes a key with subkeys but no values only through its subkeys.
    grep -qiE '^\[Software\\\\Classes(\]|\\\\)' "$WINEPREFIX/user.reg" 2>/dev/null && return 0
    if ! wine reg add 'HKCU\Software\Classes' /f </dev/null >>"$log" 2>&1; then
        echo "kelvarin: could not add HKCU\Software\Classes to $WINEPREFIX; see $log" >&2
        return 1
    fi
}

# Starts the prefix's services with their output in LOG, so that they do not
# inherit the output of the program run next.
start_wine_services() {
    wine wineboot </dev/null >>"$1" 2>&1
}

# The core's folders from the top layer down; a file may include headers of
# its own folder and of the folders after it, never of one before it.
CORE_LAYERS='app commands regfile classes io registry text'

# Lists every include that reaches up a layer and fails if there is one.
check_layers() {
    local failed=0 above='' layer file line target
    for layer in $CORE_LAYERS; do
        for file in "$REPO/$layer"/*.h "$REPO/$layer"/*.cpp; do
            [ -f "$file" ] || continue
            while IFS= read -r line; do
                target="${line#*\"}"
                target="${target%%/*}"
                case " $above " in *" $target "*)
                    echo "layers: ${file#"$REPO"/} includes ${line#*#include } from a layer above it" >&2
                    failed=1 ;;
                esac
            done < <(grep -E '^#include "[a-z_]+/' "$file")
        done
        above="$above $layer"
    done
    return "$failed"
}

# Checks the C/C++ files of the core, the tests and the benchmark against
# .clang-format; lists what clang-format would change and fails if anything.
check_format() {
    local dirs=(app commands regfile classes registry io text tests bench)
    (
        cd "$REPO" || exit 1
        if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
            git ls-files -z -- "${dirs[@]}"
        else
            find "${dirs[@]}" -type f -print0
        fi | grep -zE '\.(h|cpp|c)$' | xargs -0 -r clang-format --dry-run -Werror
    ) || { echo "format: run clang-format -i on the files above" >&2; return 1; }
}

# Checks the Python files against pyproject.toml's black settings; lists
# what black would change and fails if anything.
check_python_format() {
    (
        cd "$REPO" || exit 1
        if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
            git ls-files -z -- '*.py'
        else
            find . -path ./build -prune -o -name '*.py' -print0
        fi | xargs -0 -r black --config pyproject.toml --check --quiet --diff
    ) || { echo "format: run black on the files above" >&2; return 1; }
}
