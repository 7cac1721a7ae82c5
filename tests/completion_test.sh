#!/usr/bin/env bash
# The bash completion of idevuva-cli: sourced into this shell and asked, as bash asks it
# (COMP_WORDS, COMP_CWORD), for the completions of a table of command lines. Run inside
# a segment of tools/segment.sh with its second pair, so that this namespace's
# interfaces are known: lo and the two host ends.
#
#   tests/completion_test.sh COMPLETION_SCRIPT
# -u as well: the completion must work in a shell that has it on.
set -uo pipefail
script=$(readlink -f "$1")
if [ -z "${SEG_HOST_IF:-}" ] || [ -z "${SEG_HOST_IF2:-}" ]; then
    echo "FAIL: run through tools/segment.sh --second-pair" >&2
    exit 1
fi
work=$(mktemp -d /tmp/idevuva-completion.XXXXXX)
standin=$(mktemp -d /tmp/idevuva-standin.XXXXXX)
trap 'rm -rf "$work" "$standin"' EXIT
cd "$work" || exit 1
# Files to complete: CSV in either case, other files, a folder, a name with a space.
mkdir plans
touch site.csv OLD.CSV 'two words.csv' notes.txt card-2.1.bin plans/north.csv
# A stand-in for the program, first on PATH, that only notes each call: completing must
# never run it (running it would search the segment for cards on every Tab).
printf '#!/bin/sh\necho "$*" >> "%s/called"\n' "$standin" > "$standin/idevuva-cli"
chmod +x "$standin/idevuva-cli"
export PATH="$standin:$PATH"
# shellcheck source=/dev/null
source "$script" || { echo "FAIL: the script does not source" >&2; exit 1; }
complete -p idevuva-cli | grep -q -- '-F _idevuva_cli' ||
    { echo "FAIL: not registered for idevuva-cli" >&2; exit 1; }

failures=0
# expect NAME EXPECTED WORD...: completing the last WORD (the others before it) gives
# EXPECTED, the completions sorted and separated by "|" (empty: none).
expect() {
    local name=$1 expected=$2 got
    shift 2
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _idevuva_cli
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd '|')
    if [ "$got" = "$expected" ]; then
        echo "ok   $name"
    else
        echo "FAIL $name: expected '$expected', got '$got'"
        failures=$((failures + 1))
    fi
}

hosts=$(printf '%s\n' "$SEG_HOST_IF" "$SEG_HOST_IF2" | sort | paste -sd '|')
all_commands="address|apply|check|diff|factory-reset|firmware|help|history|list|reboot|record|report|set|show|watch"

expect "commands" "$all_commands" idevuva-cli ""
expect "commands by prefix" "factory-reset|firmware" idevuva-cli f
expect "program options" "--help|--version" idevuva-cli --
expect "list options" "--as-plan|--csv|--help|--interface|--json|--no-record|--record|--site|--wait" idevuva-cli list --
expect "show options" "--help|--interface|--json|--no-record|--record|--site" idevuva-cli show UPS-A --
expect "set options by prefix" "--login|--login-password-file" idevuva-cli set UPS-A --log
expect "set: an option given is offered no more" "--mask" idevuva-cli set UPS-A --ip 192.168.0.5 --ma
expect "apply options" "--dry-run|--help|--interface|--json|--login|--login-password-file|--no-record|--record|--site|--skip-missing|--timings" idevuva-cli apply site.csv --
expect "check options" "--help|--interface|--json|--no-record|--record|--site" idevuva-cli check site.csv --
expect "reboot options" "--help|--interface|--login|--login-password-file|--no-record|--record|--site" idevuva-cli reboot UPS-A --
expect "factory-reset options" "--help|--interface|--login|--login-password-file|--no-record|--record|--site|--yes" \
    idevuva-cli factory-reset UPS-A --
expect "firmware options" "--all|--expect-version|--help|--interface|--json|--max-failures|--no-record|--parallel|--record|--site|--wait" \
    idevuva-cli firmware --
expect "watch options" "--format|--help|--interface|--interval|--no-record|--record|--site" idevuva-cli watch --
expect "watch: --interval given" "--format|--help|--interface|--no-record|--record|--site" idevuva-cli watch --interval 10 --
expect "watch: the formats" "json|text" idevuva-cli watch --format ""
expect "watch: a format by prefix" "text" idevuva-cli watch --interval 10 --format t
expect "watch: the formats after --format=" "json|text" idevuva-cli watch --format =
expect "unknown command: only --help" "--help" idevuva-cli scan --
expect "history options" "--help|--json|--no-record|--record|--since|--site" idevuva-cli history UPS-A --
expect "diff options" "--help|--interface|--json|--no-record|--record|--since|--site" idevuva-cli diff --
expect "record: what it does" "check|prune" idevuva-cli record ""
expect "record prune options" "--actions|--before|--help|--no-record|--record|--site" idevuva-cli record prune --
expect "report options" "--date|--format|--help|--no-record|--output|--plan|--record|--since|--site|--technician" \
    idevuva-cli report --
expect "report: the formats" "csv|html|json|pdf" idevuva-cli report --format ""
expect "report: a plan file" "site.csv" idevuva-cli report --plan si
expect "report: the output file" "notes.txt" idevuva-cli report -o n
expect "report: no value after --technician" "" idevuva-cli report --technician ""
expect "record: a file" "site.csv" idevuva-cli list --record si
expect "no value after --site" "" idevuva-cli list --site ""

expect "interfaces, without loopback" "$hosts" idevuva-cli list --interface ""
expect "interfaces by prefix" "$SEG_HOST_IF2" idevuva-cli watch --interface "$SEG_HOST_IF2"
expect "interfaces after --interface=" "$hosts" idevuva-cli watch --interface =
expect "interfaces after --interface= by prefix" "$SEG_HOST_IF" \
    idevuva-cli check site.csv --interface = "$SEG_HOST_IF"
expect "no interface that does not exist" "" idevuva-cli list --interface nosuch

expect "apply: CSV files and folders" "OLD.CSV|plans|site.csv|two words.csv" idevuva-cli apply ""
expect "check: CSV files and folders" "OLD.CSV|plans|site.csv|two words.csv" idevuva-cli check ""
expect "check: CSV files by prefix" "site.csv" idevuva-cli check s
expect "check: in a folder" "plans/north.csv" idevuva-cli check plans/
expect "check after an option" "OLD.CSV|plans|site.csv|two words.csv" idevuva-cli check --json ""
expect "check after an option's value" "OLD.CSV|plans|site.csv|two words.csv" \
    idevuva-cli check --interface "$SEG_HOST_IF" ""
expect "apply: one file only" "" idevuva-cli apply site.csv ""
expect "firmware: no address to complete" "" idevuva-cli firmware ""
expect "firmware: any file for the image" \
    "OLD.CSV|card-2.1.bin|notes.txt|plans|site.csv|two words.csv" idevuva-cli firmware 10.1.0.11 ""
expect "firmware --all: the image first" \
    "OLD.CSV|card-2.1.bin|notes.txt|plans|site.csv|two words.csv" idevuva-cli firmware --all ""
expect "firmware: no value after --parallel" "" idevuva-cli firmware --parallel ""
expect "password file: any file" "notes.txt" idevuva-cli set UPS-A --user admin --password-file n
expect "login password file: any file" "card-2.1.bin" \
    idevuva-cli reboot UPS-A --login tecnico --login-password-file c
expect "no card is searched for" "" idevuva-cli set ""
expect "no value for --interval" "" idevuva-cli watch --interval ""
expect "no value for --ip" "" idevuva-cli set UPS-A --ip ""
if [ -e "$standin/called" ]; then
    echo "FAIL no card is searched for: the program was run: $(paste -sd '|' "$standin/called")"
    failures=$((failures + 1))
else
    echo "ok   the program was never run"
fi

if [ "$failures" -gt 0 ]; then
    echo "FAIL: $failures case(s)" >&2
    exit 1
fi
echo "every case completes as expected"
