# bash completion for plenvik: options, long options, and the paths the options and
# arguments name (folders after -c, files after -u, -U, -l, --json= and --html=).

_plenvik() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]:-}
  local long_options="--help --version --json= --ids --problems --html= --jobs= --quiet --progress --no-progress --variants"
  local short_options="-* -1 -0 -= -m -b -t -i -T -E -d -D -n -N -c -C -u -U -l"
  local option="" value=""
  COMPREPLY=()

  # The value of a long option: "=" usually breaks words ("--json" "=" "ou"), but not
  # when the user's COMP_WORDBREAKS leaves it out ("--json=ou").
  if [[ $cur == "=" && $prev == --* ]]; then
    option=$prev
  elif [[ $prev == "=" && $COMP_CWORD -ge 2 && ${COMP_WORDS[COMP_CWORD - 2]} == --* ]]; then
    option=${COMP_WORDS[COMP_CWORD - 2]} value=$cur
  elif [[ $cur == --*=* ]]; then
    option=${cur%%=*} value=${cur#*=}
  fi
  if [[ -n $option ]]; then
    local prefix=""
    [[ $cur == --*=* ]] && prefix="$option="
    case $option in
      --json | --html)
        mapfile -t COMPREPLY < <(compgen -f -- "$value")
        ;;
      --variants)
        mapfile -t COMPREPLY < <(compgen -W "1 2 3 4 5 6 7 8" -- "$value")
        ;;
      --jobs)
        mapfile -t COMPREPLY < <(compgen -W "$(seq 1 "$(nproc 2> /dev/null || echo 2)")" -- "$value")
        ;;
    esac
    if [[ -n $prefix ]]; then
      COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
    fi
    return 0
  fi

  case $cur in
    --*)
      mapfile -t COMPREPLY < <(compgen -W "$long_options" -- "$cur")
      # No space after an option that takes its value behind "=".
      [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2> /dev/null
      ;;
    -c?* | -u?* | -U?* | -l?*)
      # The value follows the option letter without a space.
      local head=${cur:0:2} rest=${cur:2} name
      if [[ $head == -c ]]; then
        mapfile -t COMPREPLY < <(compgen -d -- "$rest")
      else
        mapfile -t COMPREPLY < <(compgen -f -- "$rest")
      fi
      local i
      for i in "${!COMPREPLY[@]}"; do
        name=${COMPREPLY[i]}
        [[ -d $name ]] && name+=/
        COMPREPLY[i]=$head$name
      done
      compopt -o nospace 2> /dev/null
      ;;
    -*)
      mapfile -t COMPREPLY < <(compgen -W "$short_options $long_options" -- "$cur")
      ;;
    *)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      ;;
  esac
  return 0
}

complete -o filenames -F _plenvik plenvik
