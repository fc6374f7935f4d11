# bash completion for varnok. The commands, their options and the values an option takes are read from
# the program's own help, so they never fall behind it.

_varnok() {
    local cur=${COMP_WORDS[COMP_CWORD]} program=${COMP_WORDS[0]}
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        local commands
        commands=$("$program" --help 2>/dev/null | sed -n '/^commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
        mapfile -t COMPREPLY < <(compgen -W "$commands --help --version" -- "$cur")
        return 0
    fi

    local help
    help=$("$program" "${COMP_WORDS[1]}" --help 2>/dev/null) || return 0

    # The option whose value is being typed: "--name value", or "--name=value" split at "=" by readline.
    local option="" at=$((COMP_CWORD - 1))
    if [[ $cur == "=" ]]; then
        option=${COMP_WORDS[at]} cur=""
    elif [[ ${COMP_WORDS[at]} == "=" ]] && ((at > 0)); then
        option=${COMP_WORDS[at - 1]}
    elif [[ ${COMP_WORDS[at]} == --* ]]; then
        option=${COMP_WORDS[at]}
    fi
    if [[ -n $option ]]; then
        # An option line: two blanks, the name, its value (none for a switch), then the help or a line end.
        local value
        value=$(sed -n "s/^  ${option} \([^ ]*\)\(  .*\)\{0,1\}\$/\1/p" <<<"$help" | head -n 1)
        if [[ $value == *"|"* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "${value//|/ }" -- "$cur")
            return 0
        elif [[ $value == FILE ]]; then
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return 0
        elif [[ $value == DIR ]]; then
            compopt -o dirnames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return 0
        elif [[ -n $value ]]; then
            return 0
        fi
    fi

    if [[ $cur == -* || -z $cur ]]; then
        local options
        options=$(sed -n 's/^  \(--[a-z0-9][a-z0-9-]*\).*/\1/p' <<<"$help")
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    fi
    return 0
}

complete -F _varnok varnok
