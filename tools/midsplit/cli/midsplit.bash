# bash completion for midsplit: its long options (from its --help), the
# values of --bits, --layout and --type, file names otherwise.
_midsplit() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  case $prev in
    --bits) mapfile -t COMPREPLY < <(compgen -W "8 16 24 32 float" -- "$cur"); return ;;
    --layout) mapfile -t COMPREPLY < <(compgen -W "3.0 5.1 7.1" -- "$cur"); return ;;
    -t | --type) mapfile -t COMPREPLY < <(compgen -W "wav flac aiff ogg opus mp3" -- "$cur"); return ;;
  esac
  if [[ $cur == -* ]]; then
    local options
    options=$("${COMP_WORDS[0]}" --help 2> /dev/null | grep -o -E -- '--[a-z][a-z-]*' | sort -u)
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  else
    compopt -o default 2> /dev/null
    COMPREPLY=()
  fi
}
complete -F _midsplit midsplit
