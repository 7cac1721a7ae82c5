#!/usr/bin/env bash
# translations_test.sh LUPDATE SOURCE_DIR WINDOW CORE CLI: brings copies of the .ts files up to date
# with the sources (as `cmake --build <dir> --target update_translations` does) and
# fails on any message that is then unfinished (a text without its translation),
# obsolete or vanished (a translation whose text is gone from the sources).
set -euo pipefail
# WINDOW, CORE and CLI are the sources of each .ts file, separated by blanks, as the
# build's translations/CMakeLists.txt lists them.
lupdate=$1
src=$2
read -r -a window_sources <<<"$3"
read -r -a core_sources <<<"$4"
read -r -a cli_sources <<<"$5"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
check() {
    local ts=$1 source_language=$2 target_language=$3
    shift 3
    cp "$src/translations/$ts" "$work/$ts"
    (cd "$src" && "$lupdate" -silent -locations none -extensions cpp,h,ui \
        -source-language "$source_language" -target-language "$target_language" "$@" -ts "$work/$ts")
    local messages finished
    messages=$(grep -c '<message' "$work/$ts" || true)
    finished=$(grep -c '<translation>' "$work/$ts" || true)
    echo "$ts: $messages messages, $finished finished"
    if grep -n -B4 'type="\(unfinished\|obsolete\|vanished\)"' "$work/$ts"; then
        echo "FAIL: $ts has unfinished, obsolete or vanished messages (above)"
        status=1
    fi
    if [ "$messages" -eq 0 ]; then
        echo "FAIL: $ts has no messages"
        status=1
    fi
}
check idevuva_en.ts pt_BR en "${window_sources[@]}"
check idevuva-core_pt.ts en pt_BR "${core_sources[@]}"
check idevuva-cli_pt.ts en pt_BR "${cli_sources[@]}"
exit $status
