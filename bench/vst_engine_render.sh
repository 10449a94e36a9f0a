#!/bin/sh
# piano.mid (bench/piano_mid.py: the synthesizer benchmarks' 243 s stream of two voices of eighths)
# rendered through the VST render engine and Debian's Kars plug-in offline, on the virtual clock
# into the null sink (bench/playback/vst_engine_render.cpp; the file's messages are queued at their
# times, taken from the file with python3-mido), beside FluidSynth's command line rendering the same
# file with the GM sound font as fast as it can into /dev/null (its loading of the font included).
# Goal: ours >= 100x real time.
#
#   bench/vst_engine_render.sh [BUILD_DIR]
#
# BUILD_DIR: a Release build configured with -DKANTOREL_BENCH=ON (default build-release).
# Installs the fluidsynth program and python3-mido with apt when they are missing.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-release}
. bench/synth_peer.sh  # font, py, and fluidsynth and python3-mido installed when missing
cmake --build "$build" --target bench_vst_engine_render >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
"$py" bench/piano_mid.py "$work/piano.mid"
# The file's short messages at their times in milliseconds (tempo changes followed).
"$py" - "$work/piano.mid" "$work/piano.txt" <<'PY'
import sys
import mido
t = 0.0
with open(sys.argv[2], 'w') as out:
    for m in mido.MidiFile(sys.argv[1]):
        t += m.time
        if m.is_meta or m.type == 'sysex':
            continue
        b = m.bytes() + [0, 0]
        out.write('%d %06X\n' % (round(t * 1000), b[0] | b[1] << 8 | b[2] << 16))
PY

out=$("$build/bench/bench_vst_engine_render" "$work/piano.txt" 2>/dev/null)
line=$(echo "$out" | grep 'BM_PianoThroughKars/')
counter() { echo "$line" | tr ' ' '\n' | sed -n "s/^$1=//p" | sed 's,/s$,,'; }
speed() { echo "$out" | grep "$1" | tr ' ' '\n' | sed -n "s/^x_realtime=//p" | sed 's,/s$,,'; }
ours=$(printf '%.1f' "$(counter x_realtime)")
thread=$(printf '%.1f' "$(speed BM_PianoThroughKarsOnTheRenderThread)")
timed=$(printf '%.1f' "$(speed BM_PianoThroughKarsOnTheBlockTimer)")
seconds=$(counter song_s)
notes=$(counter note_ons)
blocks=$(counter blocks)
due=$(counter blocks_due)

command="fluidsynth -ni -q -r 44100 -T raw -F /dev/null $font $work/piano.mid"
start=$(date +%s.%N)
$command >/dev/null 2>&1
stop=$(date +%s.%N)
theirs=$(echo "$start $stop" | awk '{ printf "%.1f", 243 / ($2 - $1) }')

printf 'piano.mid, %s s of sound with the tail, %s note-ons; blocks %s of %s due; load %s on %s cores\n' \
    "$seconds" "$notes" "$blocks" "$due" "$(cut -d' ' -f1 /proc/loadavg)" "$(nproc)"
printf '%-72s %s\n' "renderer" "x real time"
printf '%-72s %s\n' "Kantorel: VST render engine, Kars, null sink, virtual clock, offline" "$ours"
printf '%-72s %s\n' "Kantorel: the same, each block handed to the render thread" "$thread"
printf '%-72s %s\n' "Kantorel: the same, blocks handed over by the block timer's 2 ms ticks" "$timed"
printf '%-72s %s\n' "fluidsynth -ni -q -r 44100 -T raw -F /dev/null default-GM.sf2 piano.mid" "$theirs"
