#!/usr/bin/env bash
# Installs what is missing, builds a Release tree and runs the game: in its
# window when a display is available, otherwise headless (then it says where
# the outputs went).
# Usage: ./run.sh [ROM] [options]   (default ROM: the demo cartridge)
set -euo pipefail
# A reader of this script's output that leaves early (`./run.sh | head -1`)
# must not stop the game from starting: a write to it fails instead, and the
# game gets SIGPIPE's default back (it keeps its lines from waiting itself).
trap '' PIPE
# Started in the background of a terminal that stops the writers of background
# jobs (`stty tostop`), the start is not stopped by its lines: they go to the
# terminal as a foreground job's do.
trap '' TTOU
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
# The script's lines and the build's never wait for their reader (a pager
# left on its first page, a stalled log collector, a terminal that stops
# background writers or is held with Ctrl+S): they go through a passer of
# their own that drops and counts what nobody takes, as the programs' line
# writer does. Descriptors 8 and 9 keep the script's own stdout and stderr
# for the game. Without python3 yet (deps.sh installs it) they go straight.
# A passer that ends with lines it could not say leaves their count in
# $counts for the next one on the same output.
exec 8>&1 9>&2
passers=()
counts=""
open_passers() {
  [ ${#passers[@]} -eq 0 ] && [ -f "$here/scripts/pass_lines.py" ] && command -v python3 >/dev/null 2>&1 || return 0
  [ -n "$counts" ] || counts=$(mktemp -d "${TMPDIR:-/tmp}/run.sh.XXXXXX") || return 0
  exec 1> >(exec python3 "$here/scripts/pass_lines.py" "$counts/out" >&8 2>&9 8>&- 9>&-)
  passers+=($!)
  # Both to one place (2>&1): one passer, so the lines keep their order.
  if [ /dev/fd/8 -ef /dev/fd/9 ]; then
    exec 2>&1
  else
    exec 2> >(exec python3 "$here/scripts/pass_lines.py" "$counts/err" >&9 2>&9 8>&- 9>&-)
    passers+=($!)
  fi
}
# Hands the script's own streams back and lets the passers finish: what
# waits goes out while its reader takes it (given up after a second of
# nothing taken), before the game's lines.
close_passers() {
  [ ${#passers[@]} -gt 0 ] || return 0
  exec 1>&8 2>&9
  wait "${passers[@]}" 2>/dev/null || true
  passers=()
}
status_file=""
at_exit() {
  close_passers
  rm -rf "$counts" ${status_file:+"$status_file"}
}
trap at_exit EXIT
open_passers
say() { printf '%s\n' "$@" 2>/dev/null || true; }
# The programs run in the caller's folder, so a relative game path and the
# paths of any options mean what they meant there; only the build happens in
# the project's folder, and scripts/build.sh takes CINDERFIST2_ROM from this
# folder before it moves there.
# A symbolic link to the script (on PATH, on the desktop) finds the project
# through the link (see $here above).
# Only the two programs it may run: the test suite is ./test.sh's to build.
# The build reads nothing: a background job that read the terminal would be
# stopped.
"$here/scripts/deps.sh" </dev/null 8>&- 9>&-
open_passers
"$here/scripts/build.sh" cyc_interp cinderfist2 </dev/null 8>&- 9>&-

rom=""
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  rom=$1
  shift
fi
# Asked for the usage, the program prints it and nothing runs.
usage=0
for a in "$@"; do
  case $a in --help | -h) usage=1 ;; esac
done
if [ -z "$rom" ]; then
  rom=$here/build/demo/demo.nes
  if [ ! -f "$rom" ] && [ $usage -eq 0 ]; then
    say "No ROM given, and the demo cartridge ($rom) has not been built." \
      "Run an image with: ./run.sh path/to/game.nes [options]" \
      "or directly:       build/cyc_interp path/to/game.nes --frames 600 --screenshot shot.png"
    exit 0
  fi
fi

# cinderfist2 accepts only the ROM its native code was generated from (the demo
# cartridge unless the build was configured with CINDERFIST2_ROM); every other
# image runs on cyc_interp.
program=$here/build/cyc_interp
own_rom=$(sed -n 's/^CINDERFIST2_ROM:[A-Z]*=//p' "$here/build/CMakeCache.txt" 2>/dev/null || true)
[ -n "$own_rom" ] || own_rom=$here/build/demo/demo.nes
case $own_rom in /*) ;; *) own_rom=$here/$own_rom ;; esac
if [ -f "$own_rom" ] && cmp -s "$rom" "$own_rom"; then
  program=$here/build/cinderfist2
fi

# A display the window can open on: an X server that answers, or Wayland.
has_display() {
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then return 0; fi
  [ -n "${DISPLAY:-}" ] || return 1
  if command -v xdpyinfo >/dev/null 2>&1; then xdpyinfo >/dev/null 2>&1; else return 0; fi
}
# The script becomes the game: a signal sent to it, by whatever sends it,
# reaches the game once, which ends with its saves. The game has the script's
# own streams (its line writer keeps them from waiting).
become_game() {
  at_exit
  trap - PIPE EXIT
  exec "$program" "$rom" "$@" >&8 2>&9 8>&- 9>&-
}
[ $usage -eq 0 ] || become_game "$@"
if has_display; then
  say "playing $rom in a window ($program); keys: arrows, Z = A, X = B, Backslash = Select," \
    "Return = Start, Escape = menu, Tab = fast-forward, F12 = screenshot, Alt+Return = fullscreen"
  become_game "$@"
fi
if [ -n "${DISPLAY:-}" ]; then why="DISPLAY $DISPLAY is not answering"; else why="DISPLAY is not set"; fi
say "no display available ($why): running headless instead"

out=$here/out/$(basename "${rom%.*}")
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
# (README) sent to the script, by a task manager, kill or Ctrl+C in the
# terminal (which reaches the script's group only), is handed to the game
# once, which then ends with its saves and outputs; the script waits for it.
# The game's exit code is left in $code: a shell of its own waits for the
# game and writes it down, since the script's own wait, cut short by a
# signal handed on, can find the game already taken (and read -1).
stop_signals="INT TERM HUP QUIT USR1 USR2 ALRM"
child=""
held=""
hand_on() {
  if [ -n "$child" ]; then kill -s "$1" -- "-$child" 2>/dev/null || true; else held=$1; fi
}
# Suspended (Ctrl+Z, SIGTSTP), the script holds the game with it, and lets
# it go on when it is continued itself (fg, bg): a job shown as stopped is
# one whose game is stopped too.
suspend_with_game() {
  [ -z "$child" ] || kill -s TSTP -- "-$child" 2>/dev/null || true
  kill -s STOP $$
  [ -z "$child" ] || kill -s CONT -- "-$child" 2>/dev/null || true
}
run_game() {
  local sig status=1
  for sig in $stop_signals; do trap "hand_on $sig" "$sig"; done
  trap suspend_with_game TSTP
  status_file=$(mktemp "${TMPDIR:-/tmp}/run.sh.XXXXXX")
  set -m
  (
    # The signals handed on reach the game, in this group; this shell stays to
    # write down how the game ended.
    set +m
    for sig in $stop_signals; do trap : "$sig"; done
    trap - PIPE
    status=0
    "$@" >&8 2>&9 8>&- 9>&- || status=$?
    echo "$status" >"$status_file"
  ) &
  child=$!
  set +m
  [ -z "$held" ] || hand_on "$held"
  # A signal handed on ends the wait early: wait again while the game's shell runs.
  while kill -0 "$child" 2>/dev/null; do
    set +e
    wait "$child"
    status=$?
    set -e
    [ $status -ne 127 ] || break
  done
  # The game has ended: a signal now ends the script at once (its lines
  # never hold it, but its sender need not wait for them either).
  for sig in $stop_signals TSTP; do trap - "$sig"; done
  code=$(cat "$status_file" 2>/dev/null || true)
  case $code in
    '' | *[!0-9]*) [ $status -ge 0 ] && [ $status -le 255 ] && code=$status || code=1 ;;
  esac
}

start=$(date +%s.%N)
# The script's lines go out before the game's, and after them again.
close_passers
run_game "$program" "$rom" "${defaults[@]}" "$@"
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
  say "$program $rom failed (exit code $code); see the messages above." >&2
  say "what it wrote in $out/:"
elif [ -n "$stopped" ]; then
  say "$stopped stopped $program $rom (headless; exit code $code); outputs in $out/:"
else
  say "ran $program $rom (headless); outputs in $out/:"
fi
listed=0
if [ $shots -eq 1 ] && written last.png; then
  say "  last.png (final picture)"
  listed=1
fi
numbered=0
if [ $shots -eq 1 ]; then
  numbered=$(find "$out" -maxdepth 1 -name 'last_*.png' -newermt "@$start" | wc -l)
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
  if [ $code -ne 0 ] && [ -z "$stopped" ]; then say "  none"; else say "  none (the options given named the outputs)"; fi
fi
exit $code
