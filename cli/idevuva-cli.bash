# Bash completion for idevuva-cli: its commands, each command's options, the interfaces
# of this machine after --interface, files after the password-file options, CSV files
# for apply and check, and the image file of firmware (after its first target). Installed as
# /usr/share/bash-completion/completions/idevuva-cli.
#
# It never runs idevuva-cli: completing a card would need a search, and pressing Tab
# must not send frames.

# The options of one command, and those of them that take a value.
_idevuva_cli_options() {
    case $1 in
    list) echo "--json --csv --as-plan --interface --wait" ;;
    show) echo "--json --interface" ;;
    set) echo "--dhcp --ip --mask --gateway --user --password-file --no-protection --login" \
        "--login-password-file --interface --json" ;;
    apply) echo "--dry-run --json --interface --timings --skip-missing --login --login-password-file" ;;
    check) echo "--json --interface" ;;
    address) echo "--needing-address --from --mask --gateway --order --skip --json --interface" ;;
    reboot) echo "--login --login-password-file --interface" ;;
    factory-reset) echo "--yes --login --login-password-file --interface" ;;
    firmware) echo "--all --expect-version --parallel --max-failures --wait --interface --json" ;;
    watch) echo "--format --interval --interface" ;;
    history) echo "--since --json" ;;
    diff) echo "--since --interface --json" ;;
    record) echo "--before --actions" ;;
    report) echo "--since --plan --format --technician --date --output" ;;
    esac
}

_idevuva_cli_takes_value() {
    case $1 in
    --interface | --wait | --interval | --format | --ip | --mask | --gateway | --user | --login | \
        --password-file | --login-password-file | --expect-version | --parallel | \
        --max-failures | --from | --order | --skip | --record | --site | --since | --before | \
        --plan | --technician | --date | --output | -o) return 0 ;;
    esac
    return 1
}

# The interfaces a search can use (loopback never carries card frames).
_idevuva_cli_interfaces() {
    local path name
    for path in /sys/class/net/*; do
        [[ -e $path ]] || continue
        name=${path##*/}
        [[ $name == lo ]] && continue
        [[ $name == "$1"* ]] && COMPREPLY+=("$name")
    done
}

# Files (and folders, to go into) starting with $1; with $2 = csv, only CSV files.
_idevuva_cli_files() {
    local file
    compopt -o filenames 2>/dev/null
    while IFS= read -r file; do
        if [[ -d $file ]]; then
            COMPREPLY+=("$file")
        elif [[ ${2:-} != csv || ${file,,} == *.csv ]]; then
            COMPREPLY+=("$file")
        fi
    done < <(compgen -f -- "$1")
}

_idevuva_cli() {
    COMPREPLY=()
    local cword=$COMP_CWORD
    local cur=${COMP_WORDS[cword]}
    local prev=
    ((cword > 0)) && prev=${COMP_WORDS[cword - 1]}
    # "--interface=e": bash gives "--interface" "=" "e" (or "=" alone when nothing is
    # typed after it).
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]] && ((cword > 1)); then
        prev=${COMP_WORDS[cword - 2]}
    fi

    if ((cword == 1)); then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "--help --version" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "list show set apply check address reboot factory-reset firmware watch history diff record report help" -- "$cur")
        fi
        return 0
    fi

    local command=${COMP_WORDS[1]}
    case $prev in
    --interface)
        _idevuva_cli_interfaces "$cur"
        return 0
        ;;
    --password-file | --login-password-file | --record | --plan | --output | -o)
        _idevuva_cli_files "$cur"
        return 0
        ;;
    --format)
        [[ $command == watch ]] && mapfile -t COMPREPLY < <(compgen -W "json text" -- "$cur")
        [[ $command == report ]] && mapfile -t COMPREPLY < <(compgen -W "pdf html csv json" -- "$cur")
        return 0
        ;;
    --order)
        [[ $command == address ]] && mapfile -t COMPREPLY < <(compgen -W "serial mac listed" -- "$cur")
        return 0
        ;;
    esac
    _idevuva_cli_takes_value "$prev" && return 0

    # The words before this one: options given (offered no more) and positional
    # arguments (how many).
    local i word given=" " positional=0
    for ((i = 2; i < cword; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == -* ]]; then
            given+="${word%%=*} "
            if _idevuva_cli_takes_value "$word" && [[ ${COMP_WORDS[i + 1]:-} != = ]]; then
                ((i++))
            fi
        elif [[ $word == = ]]; then
            ((i++)) # the value after "--option="
        else
            ((positional++))
        fi
    done

    if [[ $cur == -* ]]; then
        local option options=()
        # Every command takes the site record's options and --help.
        local shared=
        [[ -n $(_idevuva_cli_options "$command") ]] && shared="--record --no-record --site"
        for option in $(_idevuva_cli_options "$command") $shared --help; do
            [[ $given == *" $option "* ]] || options+=("$option")
        done
        mapfile -t COMPREPLY < <(compgen -W "${options[*]}" -- "$cur")
        return 0
    fi
    case $command in
    apply | check) ((positional == 0)) && _idevuva_cli_files "$cur" csv ;;
    record) ((positional == 0)) && mapfile -t COMPREPLY < <(compgen -W "check prune" -- "$cur") ;;
    # The image comes last: after a card (or with --all), any word may be it.
    firmware) { ((positional >= 1)) || [[ $given == *" --all "* ]]; } && _idevuva_cli_files "$cur" ;;
    esac
    return 0
}

complete -F _idevuva_cli idevuva-cli
