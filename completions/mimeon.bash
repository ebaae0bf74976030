# bash completion for mimeon                                   -*- shell-script -*-

_mimeon()
{
    local cur prev words cword split
    _init_completion -s || return

    # mimeon serve: the server's own options, and no others.
    if ((cword > 1)) && [[ ${words[1]} == serve ]]; then
        case $prev in
            --page)
                _filedir -d
                return
                ;;
            --listen | --host | --threads | -j | --cors | --data | --timeout | --header-timeout | --min-rate | --drain | \
                --max-connections | --max-per-client)
                return
                ;;
        esac
        $split && return
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--listen --host --threads --cors --log --page --data --timeout
                --header-timeout --min-rate --drain --max-connections --max-per-client --help' -- "$cur"))
        fi
        return
    fi

    local formats='csv tsv ndjson json card sql sqlite'
    local fields='first_name last_name street_address city state zip phone birth_date id uuid email username age full_name sex county latitude longitude time_zone'

    case $prev in
        --format | -f)
            COMPREPLY=($(compgen -W "$formats" -- "$cur"))
            return
            ;;
        --fields)
            # A comma-separated list: complete the name after the last comma.
            local done= word=$cur
            if [[ $cur == *,* ]]; then
                done=${cur%,*},
                word=${cur##*,}
            fi
            COMPREPLY=($(compgen -P "$done" -W "$fields" -- "$word"))
            compopt -o nospace
            return
            ;;
        --output | -o)
            _filedir
            return
            ;;
        --color)
            # The value is optional and only taken as --color=WHEN.
            if $split; then
                COMPREPLY=($(compgen -W 'always never auto' -- "$cur"))
                return
            fi
            ;;
        --data)
            COMPREPLY=($(compgen -W 'us card' -- "$cur"))
            return
            ;;
        --sex)
            COMPREPLY=($(compgen -W 'F M' -- "$cur"))
            return
            ;;
        --as-of)
            COMPREPLY=($(compgen -W 'today' -- "$cur"))
            return
            ;;
        --count | -n | --seed | -s | --start | --shard | --threads | -j | --table | --state | --min-age | --max-age)
            return
            ;;
    esac

    $split && return

    if ((cword == 1)) && [[ $cur != -* ]]; then
        COMPREPLY=($(compgen -W 'serve' -- "$cur"))
    elif [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--count --format --fields --state --sex --min-age --max-age --as-of --seed --start --shard --standalone --threads
            --unique --stats --no-header --crlf --color --output --table --replace --data --safe-phones --quiet
            --help --version' -- "$cur"))
    fi
} &&
    complete -F _mimeon mimeon

# ex: filetype=sh
