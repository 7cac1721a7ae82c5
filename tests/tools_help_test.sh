#!/usr/bin/env bash
# tools_help_test.sh SOURCE_DIR: the --help of the shell tools prints their usage text and
# nothing of the script after it, and describes every option its usage line shows.
set -euo pipefail
src=$1
status=0
for tool in tools/segment.sh tools/demo.sh; do
    help=$("$src/$tool" --help)
    # Nothing of the code: the help ends where the comment block does.
    if grep -n -e 'set -euo' -e '^root=' -e '^PREFIX=' -e '\$(' <<<"$help"; then
        echo "FAIL: $tool --help prints lines of the script (above)"
        status=1
    fi
    # Every option of the usage line ("usage:" or the line naming the tool, and its
    # continuation) has a line of its own that describes it.
    usage=$(awk -v tool="$(basename "$tool")" '
        /usage:/ || index($0, tool " [") { on = 1 }
        on && /^ *$/ { exit }
        on { print }' <<<"$help")
    if [ -z "$usage" ]; then
        echo "FAIL: $tool --help shows no usage line"
        status=1
    fi
    for option in $(grep -o -e '--[a-z0-9-]*' <<<"$usage" | sort -u); do
        [ "$option" = "--" ] && continue
        if ! grep -q -e "^ *$option\( [A-Z]*\)\? \{2,\}[^ ]" <<<"$help"; then
            echo "FAIL: $tool --help does not describe $option"
            status=1
        fi
    done
done
[ "$status" = 0 ] && echo "PASS: the tools' help is their usage, every option described"
exit $status
