# Sourced by the scripts that set the built-in synthesizer beside FluidSynth's command line
# (midi_file_play.sh, synth_render.sh), from the source root: the sound font both use, Debian's
# Python, and the peers installed with apt when they are missing (fluidsynth, python3-mido).
font=/usr/share/sounds/sf2/default-GM.sf2  # the built-in synthesizer's sound font
install() {
    if [ "$(id -u)" = 0 ]; then apt-get install -y "$@" >/dev/null 2>&1; else sudo apt-get install -y "$@" >/dev/null 2>&1; fi
}
# Debian's Python, where the python3-mido package installs.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
command -v fluidsynth >/dev/null 2>&1 || install fluidsynth
"$py" -c 'import mido' 2>/dev/null || install python3-mido
