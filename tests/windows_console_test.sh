#!/usr/bin/env bash
# Runs the Windows program under Wine in a console, as a double click gives it one: Wine draws
# that console in a pseudo-terminal of tmux, and the test reads the screen as tmux renders it.
# Usage: windows_console_test.sh PROGRAM.exe EMULATOR [EMULATOR ARGUMENT...]
set -uo pipefail

readonly skipped=77
if ! command -v tmux >/dev/null; then
  echo "skipped: tmux is not installed, so nothing renders Wine's console"
  exit "${skipped}"
fi
# tmux and Wine take and draw the console's characters in UTF-8, whatever the caller's locale.
export LC_ALL=C.UTF-8
program=$(basename "$1")
cd "$(dirname "$1")" || exit 1
shift
emulator=("$@")

# Only guards against a hang: Wine can take seconds to start. Nothing here measures time.
readonly patience_tenths=300
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT
mkdir -m 700 "${work}/runtime"
failures=0
server=""
screen=""

fail() {
  echo "  FAILED: $*"
  echo "  screen:"
  sed 's/^/    | /' <<<"${screen}"
  failures=$((failures + 1))
}

read_screen() {
  # Trailing blanks are not shown, and the substitution drops the empty lines below the text.
  screen=$(tmux -L "${server}" capture-pane -p -t 0)
}

running() {
  [[ ! -e "${work}/status" ]]
}

# Starts the program alone in a fresh console; with no-command-processor, COMSPEC names a
# missing one, set inside the command processor so that only the program inherits it. With
# reader-leaves too, its output is a pipe whose reader takes the first prompt and leaves.
launch() {
  local command=("${emulator[@]}" "${program}")
  if [[ "$1" == no-command-processor* ]]; then
    command=("${emulator[@]}" cmd /c "set COMSPEC=C:\\nowhere\\cmd.exe&& ${program}")
  fi
  rm -f "${work}/status" "${work}/reader-gone"
  # Wine looks for a runtime folder of the user's own, as a desktop session gives one, and says so
  # in the console where there is none.
  printf 'export XDG_RUNTIME_DIR=%q\n' "${work}/runtime" >"${work}/run"
  # Wine leaves the terminal's signals on, so its suspend character would take Ctrl-Z: without it,
  # Ctrl-Z reaches the console as a key, as Windows' console takes it.
  echo "stty susp undef" >>"${work}/run"
  printf '%q ' "${command[@]}" >>"${work}/run"
  if [[ "$1" == *reader-leaves ]]; then
    # The first prompt is 27 bytes with its CR LF.
    printf '| { head -c 27 >/dev/null; touch %q; }' "${work}/reader-gone" >>"${work}/run"
  fi
  printf '\necho ${PIPESTATUS[0]} >%q\n' "${work}/status" >>"${work}/run"
  # The pane stays after the program ends, so that its last screen can still be read.
  echo "set-option -g remain-on-exit on" >"${work}/tmux.conf"
  tmux -L "${server}" -f "${work}/tmux.conf" new-session -d -x 100 -y 30 "bash ${work}/run"
}

# Each step: a verb and its argument.
#   screen LINES   the whole screen reads LINES (separated by |; a glob each) within patience
#   waiting        the program is still running
#   reader-gone    the output's reader has left, within patience
#   hold SECONDS   it is still running that much later, with no key pressed
#   type TEXT      TEXT, then Enter
#   key K          one key, no Enter
#   control K      K with Ctrl held, no Enter
#   status N       the program ends with status N within patience
step() {
  local verb=$1 argument=$2 tenths
  case "${verb}" in
    screen)
      local want=${argument//|/$'\n'}
      for ((tenths = 0; tenths < patience_tenths; ++tenths)); do
        read_screen
        # Unquoted: the expected lines are globs.
        [[ "${screen}" == ${want} ]] && return 0
        sleep 0.1
      done
      fail "the screen never read: ${argument}"
      ;;
    waiting) running || fail "the program ended while it should wait" ;;
    reader-gone)
      for ((tenths = 0; tenths < patience_tenths; ++tenths)); do
        [[ -e "${work}/reader-gone" ]] && return 0
        sleep 0.1
      done
      fail "the output's reader never left"
      ;;
    hold)
      sleep "${argument}"
      running || fail "the program ended without a key"
      ;;
    type) tmux -L "${server}" send-keys -t 0 -l "${argument}" \; send-keys -t 0 Enter ;;
    key) tmux -L "${server}" send-keys -t 0 -l "${argument}" ;;
    control) tmux -L "${server}" send-keys -t 0 "C-${argument}" ;;
    status)
      for ((tenths = 0; tenths < patience_tenths; ++tenths)); do
        running || break
        sleep 0.1
      done
      read_screen
      if running; then
        fail "the program did not end"
      elif [[ "$(<"${work}/status")" != "${argument}" ]]; then
        fail "status $(<"${work}/status"), not ${argument}"
      fi
      ;;
    *) fail "no such step: ${verb}" ;;
  esac
  return 0
}

# One case: its name, how it is launched, and its steps on standard input.
run_case() {
  echo "case: $1"
  server="distance-console-$$-${RANDOM}"
  launch "$2"
  local verb argument before=${failures}
  while read -r verb argument; do
    [[ -z "${verb}" ]] && continue
    step "${verb}" "${argument}"
    ((failures > before)) && break
  done
  tmux -L "${server}" kill-server 2>/dev/null
}

# The host's pause text is the command processor's own words, in whatever form it gives them.
run_case "sample run, each value followed by Enter" host <<'STEPS'
screen  Enter a coordinate set|x:
waiting
type    0
screen  Enter a coordinate set|x: 0|y:
waiting
type    0
screen  Enter a coordinate set|x: 0|y: 0|Enter a coordinate set|x:
waiting
type    3
screen  Enter a coordinate set|x: 0|y: 0|Enter a coordinate set|x: 3|y:
waiting
type    4
screen  Enter a coordinate set|x: 0|y: 0|Enter a coordinate set|x: 3|y: 4|The distance between the two points is: 5.00|Press any key to continue*
hold    2
key     k
status  0
STEPS

run_case "bad input" host <<'STEPS'
screen  Enter a coordinate set|x:
type    0
screen  Enter a coordinate set|x: 0|y:
type    abc
screen  Enter a coordinate set|x: 0|y: abc|error: y of the first coordinate set is not a whole number: 'abc'|Press any key to continue*
hold    2
key     k
status  1
STEPS

# A console read in line mode ends at Enter, and the runtime's text mode takes the line as far as
# its Ctrl-Z: the value ended there, so nothing went on. Enter has put the cursor on a line of its
# own.
run_case "letters ended by Ctrl-Z" host <<'STEPS'
screen  Enter a coordinate set|x:
key     abc
control z
screen  Enter a coordinate set|x: abc^Z
waiting
type
screen  Enter a coordinate set|x: abc^Z|error: x of the first coordinate set is not a whole number: 'abc'|Press any key to continue*
key     k
status  1
STEPS

# The prompt beside the error line is escaped, as a glob allows, so that the texts' test reads the
# two apart.
run_case "a number, then letters ended by Ctrl-Z" host <<'STEPS'
screen  Enter a coordinate set|x:
key     5 abc
control z
type
screen  Enter a coordinate set|x: 5 abc^Z|y:\ error: y of the first coordinate set is not a whole number: 'abc'|Press any key to continue*
key     k
status  1
STEPS

# A letter typed in the console reaches the program in the console's code page, 437 here as in
# English Windows, where é is 0x82, as README.txt says.
run_case "an accented letter typed" host <<'STEPS'
screen  Enter a coordinate set|x:
type    é
screen  Enter a coordinate set|x: é|error: x of the first coordinate set is not a whole number: '\\x82'|Press any key to continue*
key     k
status  1
STEPS

# The program's own pause: its text exactly, then one key read from the console.
run_case "no command processor" no-command-processor <<'STEPS'
screen  Enter a coordinate set|x:
type    0 0
screen  Enter a coordinate set|x: 0 0|y: Enter a coordinate set|x:
type    3 4
screen  Enter a coordinate set|x: 0 0|y: Enter a coordinate set|x: 3 4|y: The distance between the two points is: 5.00|Press any key to continue . . .
hold    2
key     k
status  0
STEPS

# The program's own pause, its text lost: it waits for no key, and the lost output decides the
# status.
run_case "pause text lost after a bad value, no command processor" \
  no-command-processor-reader-leaves <<'STEPS'
reader-gone
waiting
type    abc
screen  *error: x of the first coordinate set is not a whole number: 'abc'|error: the output could not be written: *
status  2
STEPS

if ((failures)); then
  echo "${failures} case(s) failed"
  exit 1
fi
echo "all cases passed"
