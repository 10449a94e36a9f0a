#!/bin/sh
# The built-in synthesizer's render speed beside FluidSynth's own command line on the same notes
# and sound font: a 243 s stream (two voices of eighths, 120 bars at 120 bpm, 3 s of decay). Ours
# renders into the null sink on the virtual clock (bench/audio/synth_render.cpp, the sound font
# loaded beforehand); the command line renders a MIDI file of the same notes to a WAV file as fast
# as it can, its loading of the font included.
#
#   bench/synth_render.sh [BUILD_DIR]
#
# BUILD_DIR: a Release build configured with -DKANTOREL_BENCH=ON (default build-release).
# Installs the fluidsynth program and python3-mido with apt when they are missing.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-release}
. bench/synth_peer.sh  # font, py, and fluidsynth and python3-mido installed when missing
cmake --build "$build" --target bench_synth_render >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

ours=$("$build/bench/bench_synth_render" 2>/dev/null | awk '/SynthRender243s/ { for (i = 1; i <= NF; i++) if ($i ~ /^x_realtime=/) { sub("x_realtime=", "", $i); sub("/s", "", $i); print $i } }')

# The same notes as a MIDI file (bench/piano_mid.py): 480 ticks a quarter, end of track at 243 s.
"$py" bench/piano_mid.py "$work/notes.mid"

command="fluidsynth -ni -q -g 0.2 -r 44100 -F $work/out.wav -T wav $font $work/notes.mid"
start=$(date +%s.%N)
$command >/dev/null 2>&1
stop=$(date +%s.%N)
theirs=$(echo "$start $stop" | awk '{ printf "%.1f", 243 / ($2 - $1) }')
seconds=$("$py" -c "import wave; w = wave.open('$work/out.wav'); print('%.2f' % (w.getnframes() / w.getframerate()))")

printf '%-58s %s\n' "renderer (243 s stream, $(basename "$font"))" "x real time"
printf '%-58s %s\n' "Kantorel GM Synth into the null sink, virtual clock" "$ours"
printf '%-58s %s   (%s s of audio)\n' "fluidsynth -ni -q -g 0.2 -r 44100 -F out.wav -T wav" "$theirs" "$seconds"
