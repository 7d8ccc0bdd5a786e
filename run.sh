#!/usr/bin/env bash
# Installs what is missing, builds a Release tree and runs the game: in its
# window when a display is available, otherwise headless (then it says where
# the outputs went).
# Usage: ./run.sh [ROM] [options]   (default ROM: the demo cartridge)
set -euo pipefail

# A stop signal (a task manager, kill of this script's PID, a closed
# terminal, Ctrl+C) ends whatever the script has started at that moment:
# the process group of the install, the build or the display probe, the game
# (which ends with its saves), the passers of its lines. It leaves no temporary
# folder behind, says where it stopped, and the script ends with the
# signal's code (128 + N). The handler is set before anything is started.
stop_signals="INT TERM HUP QUIT USR1 USR2 ALRM"
# Where the start is, for the line a stop says.
phase="the start before the build"
tmp=""        # the script's own temporary folder
passers=()    # what passes the script's lines on (see open_passers)
sentinel=""   # without python3: the process whose end ends the followers
group=""      # the process group of the step that runs (install, build, game)
group_is_game=0
held=""       # a stop signal that came before the step's group was known
stopped_by="" # the first stop signal handed to a step
closing=0     # the script is ending: a further stop signal gives its lines up

say() { printf '%s\n' "$@" 2>/dev/null || true; }

# A name as the programs write it in their lines (runtime/files/shown_text.cpp),
# so that a name never splits a line nor drives the terminal: a byte that is
# no part of a well-formed UTF-8 character as \xNN, a line feed, carriage
# return and tab as \n, \r, \t, the other control characters as \xNN, the C1
# controls and the invisible line, paragraph and direction marks as \uNNNN,
# the rest as it is. Into the variable named $1.
spell() {
  local LC_ALL=C
  local sp_in=$2 sp_out="" sp_at=0 sp_end=${#2} sp_b sp_c sp_k sp_len sp_low sp_high sp_code
  case $sp_in in *[!\ -~]*) ;; *)
    printf -v "$1" '%s' "$sp_in"
    return 0
    ;;
  esac
  while ((sp_at < sp_end)); do
    printf -v sp_b '%d' "'${sp_in:sp_at:1}"
    if ((sp_b < 128)); then
      case $sp_b in
        10) sp_out+='\n' ;;
        13) sp_out+='\r' ;;
        9) sp_out+='\t' ;;
        *)
          if ((sp_b < 32 || sp_b == 127)); then
            printf -v sp_c '\\x%02X' "$sp_b"
            sp_out+=$sp_c
          else
            sp_out+=${sp_in:sp_at:1}
          fi
          ;;
      esac
      sp_at=$((sp_at + 1))
      continue
    fi
    # The lead byte's length, and the second byte's range where a sequence
    # could be overlong, a surrogate or past U+10FFFF.
    sp_len=0 sp_low=128 sp_high=191 sp_code=0
    if ((sp_b >= 194 && sp_b <= 223)); then
      sp_len=2 sp_code=$((sp_b & 31))
    elif ((sp_b >= 224 && sp_b <= 239)); then
      sp_len=3 sp_code=$((sp_b & 15))
      ((sp_b != 224)) || sp_low=160
      ((sp_b != 237)) || sp_high=159
    elif ((sp_b >= 240 && sp_b <= 244)); then
      sp_len=4 sp_code=$((sp_b & 7))
      ((sp_b != 240)) || sp_low=144
      ((sp_b != 244)) || sp_high=143
    fi
    if ((sp_len == 0 || sp_at + sp_len > sp_end)); then sp_len=0; fi
    for ((sp_k = 1; sp_k < sp_len; sp_k++)); do
      printf -v sp_c '%d' "'${sp_in:sp_at+sp_k:1}"
      if ((sp_c < 128 || sp_c > 191 || (sp_k == 1 && (sp_c < sp_low || sp_c > sp_high)))); then
        sp_len=0
        break
      fi
      sp_code=$((sp_code << 6 | (sp_c & 63)))
    done
    if ((sp_len == 0)); then
      printf -v sp_c '\\x%02X' "$sp_b"
      sp_out+=$sp_c
      sp_at=$((sp_at + 1))
    elif ((sp_code <= 0x9F || sp_code == 0x2028 || sp_code == 0x2029 || sp_code == 0x200E || sp_code == 0x200F ||
      (sp_code >= 0x202A && sp_code <= 0x202E) || (sp_code >= 0x2066 && sp_code <= 0x2069))); then
      printf -v sp_c '\\u%04X' "$sp_code"
      sp_out+=$sp_c
      sp_at=$((sp_at + sp_len))
    else
      sp_out+=${sp_in:sp_at:sp_len}
      sp_at=$((sp_at + sp_len))
    fi
  done
  printf -v "$1" '%s' "$sp_out"
}

# The script's lines and the build's never wait for their reader (a pager
# left on its first page, a stalled log collector, a terminal that stops
# background writers or is held with Ctrl+S): they go through a passer of
# their own that drops and counts what nobody takes, as the programs' line
# writer does. Descriptors 8 and 9 keep the script's own stdout and stderr
# for the game. A passer that ends with lines it could not say leaves their
# count in the temporary folder for the next one on the same output.
# Without python3 (deps.sh installs it) the lines go into a file that tail
# shows: the install and the build never write to the terminal, and the
# script's lines wait for their reader before the game starts.
straight_said=0
draining=0 # close_passers waits for the passers to finish
open_passers() {
  [ ${#passers[@]} -eq 0 ] || return 0
  if [ -f "$here/scripts/pass_lines.py" ] && command -v python3 >/dev/null 2>&1; then
    exec 1> >(exec python3 "$here/scripts/pass_lines.py" "$tmp/out" >&8 2>&9 8>&- 9>&-)
    passers+=($!)
    # Both to one place (2>&1): one passer, so the lines keep their order.
    if [ /dev/fd/8 -ef /dev/fd/9 ]; then
      exec 2>&1
    else
      exec 2> >(exec python3 "$here/scripts/pass_lines.py" "$tmp/err" >&9 2>&9 8>&- 9>&-)
      passers+=($!)
    fi
    return 0
  fi
  # tail follows its file until the sentinel ends (close_passers ends it; it
  # ends by itself once the script has gone).
  tail --pid=$$ -f /dev/null </dev/null >/dev/null 2>&1 8>&- 9>&- &
  sentinel=$!
  : >"$tmp/out.lines"
  tail -n +1 -s 0.1 -f --pid="$sentinel" "$tmp/out.lines" </dev/null >&8 2>&9 8>&- 9>&- &
  passers+=($!)
  exec 1>>"$tmp/out.lines"
  if [ /dev/fd/8 -ef /dev/fd/9 ]; then
    exec 2>&1
  else
    : >"$tmp/err.lines"
    tail -n +1 -s 0.1 -f --pid="$sentinel" "$tmp/err.lines" </dev/null >&9 2>&9 8>&- 9>&- &
    passers+=($!)
    exec 2>>"$tmp/err.lines"
  fi
  if [ $straight_said -eq 0 ]; then
    # One line, so that a log searched for "[run.sh]" finds it whole.
    local note="[run.sh] python3 is not on PATH: lines go straight to their reader, the build's through a file,"
    say "$note so the build never waits for the terminal"
    straight_said=1
  fi
}
# Hands the script's own streams back and lets the passers finish: what
# waits goes out while its reader takes it (given up after a second of
# nothing taken), before the game's lines.
close_passers() {
  [ ${#passers[@]} -gt 0 ] || return 0
  draining=1
  exec 1>&8 2>&9
  if [ -n "$sentinel" ]; then
    kill "$sentinel" 2>/dev/null || true
    wait "$sentinel" 2>/dev/null || true
    sentinel=""
  fi
  wait "${passers[@]}" 2>/dev/null || true
  passers=()
  draining=0
}

# Ends the script for stop signal $1 (INT, TERM...), with what it started.
stop_now() {
  local sig=$1 k
  closing=1
  if [ $draining -eq 1 ]; then
    # Come while the passers finish what they hold: the line goes after
    # theirs, through passers of its own (the terminal may be held).
    wait "${passers[@]}" 2>/dev/null || true
    passers=()
    draining=0
    open_passers
  fi
  if [ -n "$sentinel" ]; then
    # Without python3: the file's followers show what is left for a second
    # at most (the terminal may be held), and the line below goes straight.
    kill "$sentinel" 2>/dev/null || true
    for ((k = 0; k < 20; k++)); do
      kill -0 "${passers[@]}" 2>/dev/null || break
      sleep 0.05
    done
    kill "${passers[@]}" 2>/dev/null || true
    close_passers
    rm -rf "$tmp"
  fi
  if [ "$phase" = after ]; then
    say "SIG$sig stopped run.sh after the game ended, before it listed all of its outputs" >&2
  else
    say "SIG$sig stopped $phase; no game was started" >&2
  fi
  close_passers
  [ -z "$tmp" ] || rm -rf "$tmp"
  trap - EXIT
  exit $((128 + $(kill -l "$sig")))
}
# A stop signal: handed to the step that runs (the build ends, then the
# script stops; the game ends with its saves, then its outputs are listed),
# or the script stops now.
on_stop() {
  if [ $closing -eq 1 ]; then
    # Its lines are given up: the passers go now.
    [ ${#passers[@]} -eq 0 ] || kill -s KILL "${passers[@]}" 2>/dev/null || true
    return 0
  fi
  if [ -n "$group" ]; then
    [ -n "$stopped_by" ] || stopped_by=$1
    hand_on "$1"
    return 0
  fi
  stop_now "$1"
}
# The signal to the step's whole group. The build's tools stop cleanly on
# INT, TERM and HUP (ninja stops its compilers and links); the others end
# them as TERM does.
hand_on() {
  local sig=$1
  if [ -z "$group" ] || [ "$group" = starting ]; then
    held=$sig
    return 0
  fi
  if [ $group_is_game -eq 0 ]; then
    case $sig in INT | TERM | HUP) ;; *) sig=TERM ;; esac
  fi
  kill -s "$sig" -- "-$group" 2>/dev/null || true
}
# Suspended (Ctrl+Z, SIGTSTP), the script holds the step's group with it, and
# lets it go on when it is continued itself (fg, bg): a job shown as stopped
# is one whose build or game is stopped too.
suspend_with_step() {
  [ -z "$group" ] || [ "$group" = starting ] || kill -s TSTP -- "-$group" 2>/dev/null || true
  kill -s STOP $$
  [ -z "$group" ] || [ "$group" = starting ] || kill -s CONT -- "-$group" 2>/dev/null || true
}
at_exit() {
  closing=1
  close_passers
  [ -z "$tmp" ] || rm -rf "$tmp"
}
for sig in $stop_signals; do trap "on_stop $sig" "$sig"; done
trap at_exit EXIT
# A reader of this script's output that leaves early (`./run.sh | head -1`)
# must not stop the game from starting: a write to it fails instead, and the
# game gets SIGPIPE's default back (it keeps its lines from waiting itself).
trap '' PIPE
# Started in the background of a terminal that stops the writers of background
# jobs (`stty tostop`), the start is not stopped by its lines: they go to the
# terminal as a foreground job's do.
trap '' TTOU
tmp=$(mktemp -d "${TMPDIR:-/tmp}/run.sh.XXXXXX")
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
exec 8>&1 9>&2
open_passers

# Whether process group $1 has a process that has not ended (an orphan that
# has ended stays a zombie in the group until its new parent reaps it).
group_running() {
  local f line fields
  kill -0 -- "-$1" 2>/dev/null || return 1
  for f in /proc/[0-9]*/stat; do
    read -r line 2>/dev/null <"$f" || continue
    # After the command's name: the state, the parent, the group.
    fields=(${line##*) })
    [ "${fields[2]:-}" != "$1" ] || [ "${fields[0]}" = Z ] || return 0
  done
  return 1
}
# Runs "$@" in a process group of its own, which the stop signals and a
# suspend reach through the script (a terminal's Ctrl+C and Ctrl+Z reach the
# script's group only), and waits for it; its exit code is left in $code. A
# shell of its own waits for the command and writes down how it ended, since
# the script's own wait, cut short by a signal handed on, can find it already
# taken (and read -1). Once the step has ended, what is left of its group
# (a tool that ignored the signal) is ended too.
run_step() {
  group=starting
  held="" stopped_by=""
  local sig status=1 ticks
  rm -f "$tmp/status"
  trap suspend_with_step TSTP
  set -m
  (
    # A signal handed on before the command runs ends this shell (the
    # command is not started); once it runs, the signals reach it, in this
    # group, and this shell stays to write down how it ended.
    set +m
    for sig in $stop_signals; do trap 'exit $((128 + $(kill -l '"$sig"')))' "$sig"; done
    trap - PIPE TSTP
    status=0
    for sig in $stop_signals; do trap : "$sig"; done
    # The shell's own note of a command a signal ended ("Terminated") is
    # not said: the script says where it stopped.
    exec 7>&2 2>/dev/null
    "$@" 2>&7 7>&- 8>&- 9>&- || status=$?
    echo "$status" >"$tmp/status"
  ) &
  group=$!
  set +m
  [ -z "$held" ] || hand_on "$held"
  # A signal handed on ends the wait early: wait again while the step's shell
  # runs. An install or a build handed a stop has its whole group ended: it
  # stops in a moment (ninja stops its compilers and links), and what stays
  # (a tool that ignores the signal) is ended with TERM after 2 s, then
  # killed after 10 s. (Their shell's note of it is not said.)
  ticks=0
  while :; do
    if [ -n "$stopped_by" ] && [ $group_is_game -eq 0 ]; then
      group_running "$group" || break
      ticks=$((ticks + 1))
      case $ticks in
        40) kill -s TERM -- "-$group" 2>/dev/null || true ;;
        200) kill -s KILL -- "-$group" 2>/dev/null || true ;;
      esac
      sleep 0.05
    else
      kill -0 "$group" 2>/dev/null || break
      set +e
      wait "$group"
      status=$?
      set -e
      [ $status -ne 127 ] || break
    fi
  done 2>/dev/null
  group=""
  trap - TSTP
  code=""
  [ ! -f "$tmp/status" ] || read -r code <"$tmp/status" || true
  case $code in
    '' | *[!0-9]*) [ $status -ge 0 ] && [ $status -le 255 ] && code=$status || code=1 ;;
  esac
}

# The programs run in the caller's folder, so a relative game path and the
# paths of any options mean what they meant there; only the build happens in
# the project's folder, and scripts/build.sh takes CINDERFIST2_ROM from this
# folder before it moves there.
# A symbolic link to the script (on PATH, on the desktop) finds the project
# through the link (see $here above).
rom=""
if [ $# -gt 0 ] && [ -z "$1" ]; then
  # An empty first word (`./run.sh "$GAME"` with GAME empty) names no file;
  # the default game was not asked for.
  say "run.sh: the game path is empty; name the game's file, or nothing for the default game" >&2
  exit 2
elif [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  rom=$1
  shift
elif [ $# -gt 0 ] && { [ -e "$1" ] || [ -L "$1" ]; }; then
  # A first word that begins with a dash is one of the program's options;
  # a file of that name is not played for it, nor the demo instead.
  spell name "$1"
  say "run.sh: $name begins with - and is read as an option; to play the file of that name, write ./$name" >&2
  exit 2
fi
# Only the two programs it may run: the test suite is ./test.sh's to build.
# The install and the build read nothing (a background job that read the
# terminal would be stopped), and write into the passers only.
phase="the start while it installed packages (scripts/deps.sh)"
run_step "$here/scripts/deps.sh" </dev/null
[ -z "$stopped_by" ] || stop_now "$stopped_by"
[ "$code" -eq 0 ] || exit "$code"
# deps.sh may just have installed python3: its passers take over.
if [ -n "$sentinel" ] && [ -f "$here/scripts/pass_lines.py" ] && command -v python3 >/dev/null 2>&1; then
  close_passers
  open_passers
fi
phase="the start while it built the programs (scripts/build.sh)"
run_step "$here/scripts/build.sh" cyc_interp cinderfist2 </dev/null
[ -z "$stopped_by" ] || stop_now "$stopped_by"
[ "$code" -eq 0 ] || exit "$code"
phase="the start after the build"

# Asked for the usage, the program prints it and nothing runs.
usage=0
for a in "$@"; do
  case $a in --help | -h) usage=1 ;; esac
done
if [ -z "$rom" ]; then
  rom=$here/build/demo/demo.nes
  if [ ! -f "$rom" ] && [ $usage -eq 0 ]; then
    spell name "$rom"
    say "No ROM given, and the demo cartridge ($name) has not been built." \
      "Run an image with: ./run.sh path/to/game.nes [options]" \
      "or directly:       build/cyc_interp path/to/game.nes --frames 600 --screenshot shot.png"
    exit 0
  fi
fi

# cinderfist2 accepts only the ROM its native code was generated from (the demo
# cartridge unless the build was configured with CINDERFIST2_ROM); every other
# image runs on cyc_interp. Only a regular file is compared (a FIFO would hold
# the comparison; the program refuses it).
program=$here/build/cyc_interp
own_rom=$(sed -n 's/^CINDERFIST2_ROM:[A-Z]*=//p' "$here/build/CMakeCache.txt" 2>/dev/null || true)
[ -n "$own_rom" ] || own_rom=$here/build/demo/demo.nes
case $own_rom in /*) ;; *) own_rom=$here/$own_rom ;; esac
if [ -f "$rom" ] && [ -f "$own_rom" ] && cmp -s "$rom" "$own_rom"; then
  program=$here/build/cinderfist2
fi
spell program_shown "$program"
spell rom_shown "$rom"

# A display the window can open on: an X server that answers, or Wayland.
# The probe is a step of its own, which a stop signal ends too, and it has
# probe_seconds to answer: a server that takes the connection and never
# answers (one that is stopped, a hung remote desktop, a dead forwarded
# display) would hold the start for ever. timeout stays in the step's
# group (--foreground), where the stop signals reach it.
probe_seconds=5
probe_timed_out=0
has_display() {
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then return 0; fi
  [ -n "${DISPLAY:-}" ] || return 1
  command -v xdpyinfo >/dev/null 2>&1 || return 0
  run_step timeout --foreground --kill-after=2 "$probe_seconds" xdpyinfo </dev/null >/dev/null 2>&1
  [ -z "$stopped_by" ] || stop_now "$stopped_by"
  # 124: timed out; 137: killed after it ignored the end.
  case $code in 124 | 137) probe_timed_out=1 ;; esac
  return "$code"
}
# The script becomes the game: a signal sent to it, by whatever sends it,
# reaches the game once, which ends with its saves. The game has the script's
# own streams (its line writer keeps them from waiting).
become_game() {
  close_passers
  rm -rf "$tmp"
  tmp=""
  trap - PIPE EXIT
  exec "$program" "$rom" "$@" >&8 2>&9 8>&- 9>&-
}
[ $usage -eq 0 ] || become_game "$@"
if has_display; then
  say "playing $rom_shown in a window ($program_shown); keys: arrows, Z = A, X = B, Backslash = Select," \
    "Return = Start, Escape = menu, Tab = fast-forward, F12 = screenshot, Alt+Return = fullscreen"
  become_game "$@"
fi
if [ -n "${DISPLAY:-}" ]; then
  spell name "$DISPLAY"
  if [ $probe_timed_out -eq 1 ]; then
    why="DISPLAY $name did not answer within $probe_seconds seconds"
  else
    why="DISPLAY $name is not answering"
  fi
else
  why="DISPLAY is not set"
fi
say "no display available ($why): running headless instead"

# The outputs' folder is named after the game's file, without its folder
# and extension.
name=${rom##*/}
case ${name%.*} in '' | . | ..) ;; *) name=${name%.*} ;; esac
out=$here/out/$name
spell out_shown "$out"
mkdir -p "$out"
# The default outputs, each unless the options after the game name it
# themselves (an output option is given once).
given() {
  local a
  for a in "${args[@]}"; do [ "$a" = "$1" ] && return 0; done
  return 1
}
args=("$@")
defaults=()
given --frames || defaults+=(--frames 600)
shots=0
if ! given --screenshot && ! given --shot-every; then
  defaults+=(--screenshot "$out/last.png" --shot-every 60)
  shots=1
fi
given --hash-out || defaults+=(--hash-out "$out/hashes.txt")
given --wav-out || defaults+=(--wav-out "$out/audio.wav")
# A headless run has its outputs listed after it, so the script stays: the
# game runs in a process group of its own, and a signal that ends the game
# (docs/ending-a-session.md) sent to the script, by a task manager, kill or Ctrl+C in the
# terminal (which reaches the script's group only), is handed to the game
# once, which then ends with its saves and outputs; the script waits for it.
start=$(date +%s.%N)
# The script's lines go out before the game's, and after them again.
close_passers
# From the game on, a stop that is not handed to it finds the game ended.
phase=after
group_is_game=1
run_step "$program" "$rom" "${defaults[@]}" "$@" >&8 2>&9
group_is_game=0
open_passers
say ""
# 128 + N for a signal that ends the game: it ended as asked, after its frame,
# with its outputs written.
stopped=""
if [ $code -gt 128 ]; then
  case " $stop_signals " in
    *" $(kill -l $code 2>/dev/null) "*) stopped=SIG$(kill -l $code) ;;
  esac
fi
# Only what this run wrote there is listed, also after a run that failed.
written() { [ -n "$(find "$out/$1" -maxdepth 0 -newermt "@$start" 2>/dev/null)" ]; }
if [ $code -ne 0 ] && [ -z "$stopped" ]; then
  say "$program_shown $rom_shown failed (exit code $code); see the messages above." >&2
  say "what it wrote in $out_shown/:"
elif [ -n "$stopped" ]; then
  say "$stopped stopped $program_shown $rom_shown (headless; exit code $code); outputs in $out_shown/:"
else
  say "ran $program_shown $rom_shown (headless); outputs in $out_shown/:"
fi
listed=0
if [ $shots -eq 1 ] && written last.png; then
  say "  last.png (final picture)"
  listed=1
fi
numbered=0
if [ $shots -eq 1 ]; then
  # Counted by files, whatever their folder's name holds.
  numbered=$(find "$out" -maxdepth 1 -name 'last_*.png' -newermt "@$start" -printf x | wc -c)
fi
if [ "$numbered" -gt 0 ]; then
  [ "$numbered" -eq 1 ] && pictures="1 picture" || pictures="$numbered pictures"
  say "  last_NNNNN.png ($pictures, one every 60 frames)"
  listed=1
fi
if ! given --hash-out && written hashes.txt; then
  say "  hashes.txt (one machine hash line per frame)"
  listed=1
fi
if ! given --wav-out && written audio.wav; then
  say "  audio.wav"
  listed=1
fi
if [ $listed -eq 0 ]; then
  if [ $shots -eq 0 ] && given --hash-out && given --wav-out; then
    say "  none (the options given named the outputs)"
  else
    say "  none"
  fi
fi
exit $code
