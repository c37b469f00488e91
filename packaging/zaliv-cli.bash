# bash completion for zaliv-cli: its commands, each command's options, and files where a file goes.

_zaliv_cli() {
    local cur prev
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev="${COMP_WORDS[COMP_CWORD-1]}"

    local commands="voices list build label picture glyph preview devices wave play write"
    if [ "$COMP_CWORD" -eq 1 ]; then
        mapfile -t COMPREPLY < <(compgen -W "$commands --help --version" -- "$cur")
        return
    fi

    local options=""
    case "${COMP_WORDS[1]}" in
        list) options="--output" ;;
        build) options="--model --output --list --max-volume" ;;
        label) options="--model --number --name --framed --output" ;;
        picture) options="--model --output" ;;
        glyph) options="--model --code --width --height --rotated --size --output" ;;
        preview) options="--model --row --list --scale --output" ;;
        devices) options="--long --disks" ;;
        wave) options="--output" ;;
        write) options="--device --yes --force --verbose --disks" ;;
    esac

    case "$prev" in
        --model)
            local models="6 56"
            [ "${COMP_WORDS[1]}" = build ] && models="5m 6 56"
            mapfile -t COMPREPLY < <(compgen -W "$models" -- "$cur")
            return
            ;;
        --disks)
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return
            ;;
        --number | --name | --code | --width | --height | --size | --row | --scale | --max-volume | --device)
            return
            ;;
        --output | --list)
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
            ;;
    esac

    if [[ "$cur" == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi
    # Sound files for the commands that take voices, images for write, any file elsewhere.
    local pattern='!*'
    case "${COMP_WORDS[1]}" in
        voices | list | build | preview | wave | play) pattern='!*.@(tlm|TLM)' ;;
        write) pattern='!*.@(bix|bie|bin|BIX|BIE|BIN)' ;;
    esac
    mapfile -t COMPREPLY < <(compgen -f -X "$pattern" -- "$cur"; compgen -d -S / -- "$cur")
    compopt -o filenames 2>/dev/null
} &&
    complete -F _zaliv_cli zaliv-cli
