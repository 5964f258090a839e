# bash completion for tvx: commands, each command's options, and .code files where a container
# is expected.
_tvx() {
  local cur prev words cword
  _init_completion || return

  local command="" i
  for ((i = 1; i < cword; i++)); do
    case "${words[i]}" in
      encrypt | list | decrypt | delete) command=${words[i]}; break ;;
    esac
  done

  case "$prev" in
    --password-file) _filedir; return ;;
    -o | --output) _filedir code; return ;;
    -C | --directory) _filedir -d; return ;;
  esac

  local common="--password-file --quiet --help"
  case "$command" in
    "")
      COMPREPLY=($(compgen -W "encrypt list decrypt delete --help --version" -- "$cur"))
      return ;;
    encrypt)
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--compress --force --output $common" -- "$cur"))
      else
        _filedir
      fi
      return ;;
    list) [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--json $common" -- "$cur")) ;;
    decrypt) [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--directory --force --ask --stdout $common" -- "$cur")) ;;
    delete) [[ $cur == -* ]] && COMPREPLY=($(compgen -W "$common" -- "$cur")) ;;
  esac
  [[ $cur == -* ]] && return

  # The first operand is the container; INDEXes follow it.
  local operands=0
  for ((i = i + 1; i < cword; i++)); do
    case "${words[i]}" in
      --password-file | -o | --output | -C | --directory) ((i++)) ;;
      -*) ;;
      *) ((operands++)) ;;
    esac
  done
  ((operands == 0)) && _filedir code
}
complete -F _tvx tvx
