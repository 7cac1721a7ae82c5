#!/usr/bin/env bash
# setup.sh: installs what is missing from Debian's packages, builds, and runs.
#
#   ./setup.sh            install what is missing and build (build/)
#   ./setup.sh run        ... then start the program
#   ./setup.sh test       ... then run every test suite, also in the sanitizer build
#   ./setup.sh demo       ... then show the program on a simulated card segment
#   ./setup.sh fuzz [S]   ... then run every fuzz target for S seconds (default 60)
#   ./setup.sh deps       only install what is missing
#
# Run as root on Debian 12 (installing packages and the tests' network namespaces
# need it). Safe to run again: with everything present it only rebuilds what changed.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"
root=$(pwd)

PACKAGES=(
    g++ make cmake pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5network5 libqt5test5
    # The site record's engines (Qt SQL's drivers; qtbase5-dev holds the QtSql headers),
    # and the PostgreSQL server its suite starts for itself.
    libqt5sql5 libqt5sql5-sqlite libqt5sql5-psql postgresql-15
    libpcap-dev libseccomp-dev
    iproute2 util-linux procps libcap2-bin
    fonts-liberation2
    # The handover report's PDF read back (pdftotext, pdfinfo, pdffonts) by its suite.
    poppler-utils
    desktop-file-utils dpkg-dev
    lintian appstream devscripts
    qttools5-dev qttools5-dev-tools qttranslations5-l10n
    clang-format
    # The images' drawing (tools/gen_resources.py).
    python3-pil fonts-dejavu-core
    # The Ansible collection's tests and its archive (not a dependency of the package),
    # and the linters its sanity tests call directly (ansible-test would download them).
    ansible-core ansible-lint python3-voluptuous pycodestyle pylint yamllint
)
# The demo's virtual X server, for machines without a display.
DEMO_PACKAGES=(xvfb x11-utils)
# clang with libFuzzer and its sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

jobs=$(nproc 2>/dev/null || echo 2)

missing_packages() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || echo "$p"
    done
}

install_deps() { # [extra packages...]
    local missing
    missing=$(missing_packages "${PACKAGES[@]}" "$@" | tr '\n' ' ')
    [ -z "${missing// /}" ] && return 0
    if [ "$(id -u)" != 0 ]; then
        echo "setup.sh: missing packages: $missing; run as root to install them" >&2
        exit 1
    fi
    echo "setup.sh: installing $missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
}

build() { # dir [cmake options...]
    local dir=$1; shift
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}
# The programs of a plain build are the ones shipped (cpack packs build/): they look for
# the capture helper beside themselves and in ../libexec/idevuva only. The test builds
# also let the test programs and tools fall back on the helper of their build tree.
SHIPPED=-DUPS_BUILD_TREE_HELPER=OFF
TESTING=-DUPS_BUILD_TREE_HELPER=ON

# The link's suites (tests drive the link from threads of their own).
LINK_TESTS=(tst_cardlink tst_channelreader tst_link_segment tst_link_faults)
# Suites the sanitizer pass leaves to the plain pass: the command-line program's
# end-to-end suites (minutes of search windows; its own code runs under the sanitizers
# in its unit suites, and the link it uses in the link's suites).
ASAN_SKIP='^(tst_cli_commands|tst_cli_apply|tst_cli_passwords|tst_cli_site|tst_cli_watch|tst_cli_firmware|tst_plan_export)$'

run_tests() { # dir [ctest options...]
    local dir=$1; shift
    # Two suites a core: the segment suites spend most of their time waiting out search
    # and answer windows, each on a segment of its own, and leave the cores mostly idle.
    # The flood suite runs alone (RUN_SERIAL).
    (cd "$dir" && ctest --output-on-failure -j "$((jobs * 2))" "$@")
}

cmd=${1:-build}
case "$cmd" in
    deps)
        install_deps ;;
    build)
        install_deps; build build "$SHIPPED" ;;
    run)
        install_deps; build build "$SHIPPED"
        exec "$root/build/app/idevuva" ;;
    demo)
        install_deps "${DEMO_PACKAGES[@]}"; build build "$SHIPPED"
        shift
        exec "$root/tools/demo.sh" "$@" ;;
    fuzz)
        install_deps "${FUZZ_PACKAGES[@]}"
        exec "$root/tools/fuzz.sh" "${2:-60}" ;;
    test)
        # The start-up suite runs the real program on a virtual X server.
        install_deps "${DEMO_PACKAGES[@]}"
        build build "$TESTING"
        build build-asan -DUPS_SANITIZE=ON "$TESTING"
        status=0
        echo "== tests =="
        run_tests build || status=1
        echo "== tests under AddressSanitizer + UndefinedBehaviorSanitizer =="
        ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        LSAN_OPTIONS=suppressions=$root/tests/lsan.supp \
            run_tests build-asan -E "$ASAN_SKIP" || status=1
        echo "== link tests under ThreadSanitizer =="
        cmake -S "$root" -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPS_TSAN=ON "$TESTING" >/dev/null
        cmake --build build-tsan -j "$jobs" --target "${LINK_TESTS[@]}" upssim upsscan
        TSAN_OPTIONS=halt_on_error=1:suppressions=$root/tests/tsan.supp \
            run_tests build-tsan -R "^($(IFS='|'; echo "${LINK_TESTS[*]}"))\$" || status=1
        "$root/tools/segment.sh" --sweep
        exit $status ;;
    *)
        echo "usage: $0 [build|run|test|demo|fuzz|deps]" >&2
        exit 2 ;;
esac
