#!/bin/sh
# piano.mid (bench/piano_mid.py: the synthesizer benchmarks' 243 s stream of two voices of eighths,
# written as a MIDI file with python3-mido) read and played by this program's player through the
# engine module into the built-in synthesizer and the null sink on the virtual clock
# (bench/playback/midi_file_play.cpp), beside FluidSynth's command line rendering the same file
# with the same sound font as fast as it can into /dev/null (its loading of the font included).
# Goal: ours >= 100x real time.
#
#   bench/midi_file_play.sh [BUILD_DIR]
#
# BUILD_DIR: a Release build configured with -DKANTOREL_BENCH=ON (default build-release).
# Installs the fluidsynth program and python3-mido with apt when they are missing.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-release}
. bench/synth_peer.sh  # font, py, and fluidsynth and python3-mido installed when missing
cmake --build "$build" --target bench_midi_file_play >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
"$py" bench/piano_mid.py "$work/piano.mid"

line=$("$build/bench/bench_midi_file_play" "$work/piano.mid" 2>/dev/null | grep BM_MidiFilePlayIntoSynth)
counter() { echo "$line" | tr ' ' '\n' | sed -n "s/^$1=//p" | sed 's,/s$,,'; }
ours=$(printf '%.1f' "$(counter x_realtime)")
seconds=$(counter song_s)
notes=$(counter note_ons)

command="fluidsynth -ni -q -r 44100 -T raw -F /dev/null $font $work/piano.mid"
start=$(date +%s.%N)
$command >/dev/null 2>&1
stop=$(date +%s.%N)
theirs=$(echo "$start $stop" | awk '{ printf "%.1f", 243 / ($2 - $1) }')

printf 'piano.mid, %s s of sound, %s note-ons; load %s on %s cores\n' "$seconds" "$notes" "$(cut -d' ' -f1 /proc/loadavg)" "$(nproc)"
printf '%-66s %s\n' "player (sound font $(basename "$font"))" "x real time"
printf '%-66s %s\n' "Kantorel: file read, played into GM Synth, null sink, virtual clock" "$ours"
printf '%-66s %s\n' "fluidsynth -ni -q -r 44100 -T raw -F /dev/null default-GM.sf2 piano.mid" "$theirs"
