# bash completion for veltrix-lookup, veltrix-build and qvn; installed once
# under each program's name. Options come from each program's --help, so the
# completion follows the programs; veltrix-lookup completes headwords through
# its own --complete.

_veltrix_lookup() {
  local cur prev words cword
  _init_completion || return
  case $prev in
    --data) _filedir -d; return ;;
    -d | --dictionary)
      local IFS=$'\n'
      COMPREPLY=($(compgen -W "$("$1" --list-dictionaries 2>/dev/null | cut -c3- | cut -f1)" \
        -- "$cur"))
      return
      ;;
    --png) _filedir png; return ;;
    --pdf) _filedir pdf; return ;;
    --position | --limit | --width | --search | --occurrences) return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
    return
  fi
  # Headwords of the dictionary this command line would read.
  local i data=()
  for ((i = 1; i < cword; i++)); do
    if [[ ${words[i]} == --data || ${words[i]} == -d || ${words[i]} == --dictionary ]]; then
      data=("${words[i]}" "${words[i + 1]}")
    elif [[ ${words[i]} == --data=* || ${words[i]} == --dictionary=* ]]; then
      data=("${words[i]}")
    fi
  done
  [[ -z $cur ]] && return
  local IFS=$'\n'
  COMPREPLY=($("$1" "${data[@]}" --complete "$cur" --limit 200 2>/dev/null))
  if [[ ${#data[@]} -eq 0 && $cword -eq 1 ]]; then
    COMPREPLY+=($(compgen -d -- "$cur"))
  fi
}
complete -F _veltrix_lookup veltrix-lookup

_veltrix_build() {
  local cur prev words cword
  _init_completion || return
  case $prev in
    -o | --check) _filedir -d; return ;;
    --level) COMPREPLY=($(compgen -W '1 2 3 4 5 6 7 8 9' -- "$cur")); return ;;
    --from-dictd) _filedir index; return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
    return
  fi
  if ((cword >= 3)) && [[ ${words[cword - 2]} == --from-dictd ]]; then
    _filedir '@(dict|dz)'
    return
  fi
  _filedir vsrc
}
complete -F _veltrix_build veltrix-build

_qvn() {
  local cur prev words cword
  _init_completion || return
  local commands='create list cat extract add delete compact verify'
  if ((cword == 1)); then
    COMPREPLY=($(compgen -W "$commands --help" -- "$cur"))
    return
  fi
  local command=${words[1]}
  case $prev in
    -o) _filedir; return ;;
    --compress) COMPREPLY=($(compgen -W '1 2 3 4 5 6 7 8 9' -- "$cur")); return ;;
    --kind) return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '$(_parse_help "$1" "$command --help")' -- "$cur"))
    return
  fi
  case $command in
    --help | -h | help) COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
    *) _filedir ;;
  esac
}
complete -F _qvn qvn
