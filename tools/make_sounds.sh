#!/usr/bin/env bash
# Makes the game's sound clips into assets/audio/: eight short outcome sounds and a loopable tune.
# All mono 22050 Hz 16-bit WAV. Repeatable: running it again writes the same files.
# Needs sox and espeak-ng (scripts/install-deps.sh installs both).
set -euo pipefail
cd "$(dirname "$0")/.."

out=assets/audio
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fmt=(-r 22050 -c 1 -b 16)
# -R: fixed seeds and time stamps, so noise and dither come out the same on every run.
sx() { sox -R "$@"; }

# --- building blocks ---

# The bat on the ball: a short bright knock with a burst of wood noise.
sx -n "${fmt[@]}" "$work/knock_tone.wav" synth 0.09 sine 1150 fade q 0.001 0.09 0.085 gain -4
sx -n "${fmt[@]}" "$work/knock_noise.wav" synth 0.04 whitenoise band 2400 900 fade q 0.001 0.04 0.038 gain -8
sx -m -v 0.6 "$work/knock_tone.wav" -v 0.4 "$work/knock_noise.wav" "${fmt[@]}" "$work/tock.wav"

# A softer, lower knock (the ball off the pad).
sx -n "${fmt[@]}" "$work/thud.wav" synth 0.12 sine 420 fade q 0.001 0.12 0.11 gain -5

gap() { sx -n "${fmt[@]}" "$work/gap_$1.wav" trim 0 "$1"; }
gap 0.05
gap 0.08
gap 0.15

# One bell-like beep at a frequency, `$2` seconds long.
beep() { sx -n "${fmt[@]}" "$work/beep_$1_$2.wav" synth "$2" sine "$1" fade q 0.004 "$2" 0.05 gain -9; }

# A spoken word or two, levelled.
say() {
    espeak-ng -v en -s "${3:-150}" -p "${4:-55}" -w "$work/say_raw.wav" "$2"
    sx "$work/say_raw.wav" "${fmt[@]}" "$work/say_$1.wav" norm -3
}

# A cheering crowd: a few bands of noise, each swelling at its own rate.
crowd() {
    sx -n "${fmt[@]}" "$work/crowd_a.wav" synth 1.8 pinknoise band 700 900 tremolo 5.3 50 fade q 0.25 1.8 0.8
    sx -n "${fmt[@]}" "$work/crowd_b.wav" synth 1.8 brownnoise band 1500 1200 tremolo 7.9 40 fade q 0.4 1.8 0.9
    sx -n "${fmt[@]}" "$work/crowd_c.wav" synth 1.8 pinknoise band 3000 1500 tremolo 11.1 60 fade q 0.3 1.8 1.0
    sx -m -v 0.4 "$work/crowd_a.wav" -v 0.3 "$work/crowd_b.wav" -v 0.3 "$work/crowd_c.wav" "${fmt[@]}" "$work/crowd.wav" gain -n -12
}

finish() { # name, parts...: joins the parts into one clip at a steady level
    local name=$1
    shift
    sx "$@" "${fmt[@]}" "$out/$name.wav" norm -2
}

# --- the outcome sounds: a knock, rising beeps by runs, the call ---

for f in 523 659 784 1047 1319 1568; do beep "$f" 0.11; done
beep 1047 0.35
say one "one run"
say two "two runs"
say three "three runs"
say four "four!" 160 60
say six "six!" 150 65
say noball "no ball" 150 45
say wide "wide" 140 50
say legbye "leg bye" 150 52

b() { echo "$work/beep_$1_0.11.wav"; }
finish runs1 "$work/tock.wav" "$work/gap_0.05.wav" "$(b 523)" "$work/gap_0.05.wav" "$work/say_one.wav"
finish runs2 "$work/tock.wav" "$work/gap_0.05.wav" "$(b 523)" "$(b 659)" "$work/gap_0.05.wav" "$work/say_two.wav"
finish runs3 "$work/tock.wav" "$work/gap_0.05.wav" "$(b 523)" "$(b 659)" "$(b 784)" "$work/gap_0.05.wav" "$work/say_three.wav"
finish runs4 "$work/tock.wav" "$work/gap_0.05.wav" "$(b 523)" "$(b 659)" "$(b 784)" "$(b 1047)" "$work/gap_0.05.wav" "$work/say_four.wav"

# A six: the rising run of beeps topped by a long note and the word, over a cheering crowd.
crowd
sx "$work/tock.wav" "$work/gap_0.05.wav" "$(b 523)" "$(b 659)" "$(b 784)" "$(b 1047)" "$(b 1319)" "$(b 1568)" \
    "$work/beep_1047_0.35.wav" "$work/say_six.wav" "${fmt[@]}" "$work/six_front.wav"
sx -m -v 0.6 "$work/six_front.wav" -v 0.5 "$work/crowd.wav" "${fmt[@]}" "$work/six.wav"
finish runs6 "$work/six.wav"

# Extras: a low falling buzz for a no-ball, a falling whistle for a wide, a soft double knock for a leg-bye.
sx -n "${fmt[@]}" "$work/buzz.wav" synth 0.35 square 220-150 gain -14 lowpass 1200 fade q 0.005 0.35 0.08
finish noball "$work/buzz.wav" "$work/gap_0.05.wav" "$work/say_noball.wav"
sx -n "${fmt[@]}" "$work/whistle.wav" synth 0.45 sine 1400-500 fade q 0.02 0.45 0.1 gain -8
finish wide "$work/whistle.wav" "$work/gap_0.05.wav" "$work/say_wide.wav"
finish legbye "$work/thud.wav" "$work/gap_0.08.wav" "$work/thud.wav" "$work/gap_0.05.wav" "$work/say_legbye.wav"

# --- the music: four bars at 96 beats a minute (10 s), C, A minor, F, G, made to loop ---

eighth=0.3125
quarter=0.625
melody=(E4 G4 C5 G4 E4 G4 A4 G4  A4 C5 E5 C5 A4 G4 E4 G4  F4 A4 C5 A4 F4 A4 C5 D5  D5 B3 G4 B4 D5 C5 B4 G4)
melody[25]=B4
bass=(C3 G2 C3 G2  A2 E2 A2 E2  F2 C3 F2 C3  G2 D3 G2 B2)

voice() { # file, note length, notes...: one plucked note after another
    local file=$1 length=$2
    shift 2
    local chain=()
    for note in "$@"; do
        ((${#chain[@]})) && chain+=(:)
        chain+=(synth "$length" pluck "$note" fade q 0.004 "$length" 0.06)
    done
    sx -n "${fmt[@]}" "$file" "${chain[@]}"
}
voice "$work/melody.wav" "$eighth" "${melody[@]}"
voice "$work/bass.wav" "$quarter" "${bass[@]}"

# A soft hi-hat on every eighth and a kick on beats one and three.
hats=()
kicks=()
for ((i = 0; i < 32; i++)); do
    ((${#hats[@]})) && hats+=(:)
    hats+=(synth "$eighth" whitenoise gain "$( ((i % 2)) && echo -20 || echo -26)" highpass 7000 fade q 0.001 "$eighth" 0.28)
done
for ((i = 0; i < 8; i++)); do
    ((${#kicks[@]})) && kicks+=(:)
    kicks+=(synth 1.25 sine 90-40 fade q 0.002 1.25 1.15 gain -6)
done
sx -n "${fmt[@]}" "$work/hats.wav" "${hats[@]}"
sx -n "${fmt[@]}" "$work/kicks.wav" "${kicks[@]}"

# Exactly 10 s, so the loop keeps the beat.
sx -m -v 0.45 "$work/melody.wav" -v 0.35 "$work/bass.wav" -v 0.3 "$work/hats.wav" -v 0.4 "$work/kicks.wav" \
    "${fmt[@]}" "$out/music.wav" norm -4 trim 0 220500s

ls -l "$out"
