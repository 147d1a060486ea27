# bash completion for veltrix, veltrix-lookup, veltrix-build, qvn and
# veltrix-dde; installed once (as veltrix-lookup) and linked under the other
# names. Options come from each program's --help, so the completion follows
# the programs; headwords come from veltrix-lookup --complete, so a headword
# with blanks completes whether it is typed with backslashes (Whale\ bi) or in
# quotes ('Whale bi).

# _veltrix_dequote TEXT: prints TEXT with its backslashes and quotes taken
# off, as the shell would read it; never evaluates it (bash-completion's own
# dequote runs eval, which would run a $(...) typed on the line).
_veltrix_dequote() {
  local in=$1 out= c quote= i
  for ((i = 0; i < ${#in}; i++)); do
    c=${in:i:1}
    if [[ $quote == "'" ]]; then
      if [[ $c == "'" ]]; then quote=; else out+=$c; fi
    elif [[ $c == '\' ]]; then
      ((i++))
      out+=${in:i:1}
    elif [[ -n $quote ]]; then
      if [[ $c == '"' ]]; then quote=; else out+=$c; fi
    elif [[ $c == "'" || $c == '"' ]]; then
      quote=$c
    else
      out+=$c
    fi
  done
  printf '%s' "$out"
}

# _veltrix_headwords WORD [DATA...]: COMPREPLY := the headwords that begin with
# WORD as typed (quotes and backslashes taken off), in the dictionary that the
# options DATA... name (none: the one veltrix-lookup finds itself). Readline
# puts the quoting back around what it inserts.
_veltrix_headwords() {
  local typed=$1 lookup
  shift
  lookup=veltrix-lookup
  # The veltrix-lookup beside the program being completed, if it is not on PATH.
  if ! type -P veltrix-lookup >/dev/null && [[ ${words[0]} == */* ]]; then
    lookup=${words[0]%/*}/veltrix-lookup
  fi
  local prefix
  prefix=$(_veltrix_dequote "$typed")
  [[ -z $prefix ]] && return
  local IFS=$'\n'
  COMPREPLY+=($("$lookup" "$@" --complete "$prefix" --limit 200 2>/dev/null))
  compopt -o filenames 2>/dev/null
}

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
  COMPREPLY=()
  _veltrix_headwords "$cur" "${data[@]}"
  if [[ ${#data[@]} -eq 0 && $cword -eq 1 ]]; then
    local IFS=$'\n'
    COMPREPLY+=($(compgen -d -- "$cur"))
  fi
}
complete -F _veltrix_lookup veltrix-lookup

_veltrix() {
  local cur prev words cword
  _init_completion || return
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
    return
  fi
  if [[ $cur == /* && $cur != */*/* && ${#cur} -le 2 ]]; then
    COMPREPLY=($(compgen -W '/8 /M' -- "$cur"))
  fi
  # A word to look up (in the dictionary veltrix-lookup finds), or the data
  # directory.
  [[ -n $cur && $cur != */* ]] && _veltrix_headwords "$cur"
  _filedir -d
}
complete -F _veltrix veltrix

_veltrix_build() {
  local cur prev words cword
  _init_completion || return
  case $prev in
    -o | --check | --lint) _filedir -d; return ;;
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
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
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

_veltrix_dde() {
  local cur prev words cword
  _init_completion || return
  local commands='execute request poke word-search index-to-string topics'
  # The command is the first word that is not an option.
  local i command=
  for ((i = 1; i < cword; i++)); do
    if [[ ${words[i]} != -* ]]; then
      command=${words[i]}
      break
    fi
  done
  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W '--raw --help --version' -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    fi
    return
  fi
  case $command in
    word-search)
      # The one argument: a headword of the dictionary the reader shows.
      ((cword == i + 1)) && [[ -n $cur ]] && { COMPREPLY=(); _veltrix_headwords "$cur"; }
      ;;
    request | poke)
      ((cword == i + 1)) && COMPREPLY=($(compgen -W 'Viewer System' -- "$cur"))
      ;;
  esac
}
complete -F _veltrix_dde veltrix-dde
