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
font=/usr/share/sounds/sf2/default-GM.sf2
install() {
    if [ "$(id -u)" = 0 ]; then apt-get install -y "$@" >/dev/null 2>&1; else sudo apt-get install -y "$@" >/dev/null 2>&1; fi
}
# Debian's Python, where the python3-mido package installs.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
command -v fluidsynth >/dev/null 2>&1 || install fluidsynth
"$py" -c 'import mido' 2>/dev/null || install python3-mido
cmake --build "$build" --target bench_synth_render >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

ours=$("$build/bench/bench_synth_render" 2>/dev/null | awk '/SynthRender243s/ { for (i = 1; i <= NF; i++) if ($i ~ /^x_realtime=/) { sub("x_realtime=", "", $i); sub("/s", "", $i); print $i } }')

# The same notes as a MIDI file: 480 ticks a quarter, eighths of 240 ticks, end of track at 243 s.
"$py" - "$work/notes.mid" <<'PY'
import sys
import mido
scale = [60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62]
def note(voice, e):
    return scale[e % 14] if voice == 0 else (43 if e % 2 else 36) + 5 * ((e // 8) % 2)
events = [(0, mido.Message('program_change', channel=0, program=0)),
          (0, mido.Message('program_change', channel=1, program=33))]
for e in range(120 * 8):
    t = e * 240
    for v in range(2):
        if e > 0:
            events.append((t, mido.Message('note_off', channel=v, note=note(v, e - 1), velocity=0)))
        events.append((t, mido.Message('note_on', channel=v, note=note(v, e), velocity=90)))
end = 120 * 8 * 240
for v in range(2):
    events.append((end, mido.Message('note_off', channel=v, note=note(v, 120 * 8 - 1), velocity=0)))
track = mido.MidiTrack()
track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
last = 0
for t, m in events:
    track.append(m.copy(time=t - last))
    last = t
track.append(mido.MetaMessage('end_of_track', time=end + 6 * 480 - last))  # 3 s of decay
f = mido.MidiFile(ticks_per_beat=480)
f.tracks.append(track)
f.save(sys.argv[1])
PY

command="fluidsynth -ni -q -g 0.2 -r 44100 -F $work/out.wav -T wav $font $work/notes.mid"
start=$(date +%s.%N)
$command >/dev/null 2>&1
stop=$(date +%s.%N)
theirs=$(echo "$start $stop" | awk '{ printf "%.1f", 243 / ($2 - $1) }')
seconds=$("$py" -c "import wave; w = wave.open('$work/out.wav'); print('%.2f' % (w.getnframes() / w.getframerate()))")

printf '%-58s %s\n' "renderer (243 s stream, $(basename "$font"))" "x real time"
printf '%-58s %s\n' "Kantorel GM Synth into the null sink, virtual clock" "$ours"
printf '%-58s %s   (%s s of audio)\n' "fluidsynth -ni -q -g 0.2 -r 44100 -F out.wav -T wav" "$theirs" "$seconds"
