#!/usr/bin/python3
"""Builds the announcer voices and the sound effects under assets/sound/se/.

Voices: espeak-ng speaks each line, sox lowers and thickens it into a big
arena voice. Effects: synthesised here with numpy (noise, damped partials,
envelopes) and filtered or echoed by sox. Every file starts on its first
audible sample (no leading silence) and peaks at -1 dBFS.

Run with Debian's python3 (it has numpy):
    /usr/bin/python3 tools/assets/make_sounds.py [output-root]
It needs espeak-ng, sox and lame. The output is byte-for-byte the same on
every run: noise comes from a hash of the sample index, sox runs with -R
(fixed seeds) and -D (no dither), and lame is given fixed settings.
"""
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 44100
PEAK_DB = -1.0
# Where a sound starts: 0.5 ms before its first sample within 30 dB of its
# peak, so the first sample above -40 dBFS comes well inside 5 ms.
ONSET_DB = -30.0
LEAD_IN = int(0.0005 * RATE)
TAIL_DB = -60.0
VOICE_TAIL_DB = -42.0  # the hall rings on, but not into the next call

VOICE = "en-us+m3"
VOICE_LINES = {
    "finalround": "Final round!",
    "round1": "Round one!",
    "round2": "Round two!",
    "round3": "Round three!",
    "round4": "Round four!",
    "round5": "Round five!",
    "round6": "Round six!",
    "round7": "Round seven!",
    "round8": "Round eight!",
    "bluewin": "Blue wins!",
    "doubleKO": "Double kay oh!",
    "fight": "Fight!",
    "KO": "Kay oh!",
    "perfect": "Perfect!",
    "redwin": "Red wins!",
    "timeup": "Time up!",
}

# The arena: a lower, heavier voice, a touch of overdrive, hard compression
# so every syllable lands loud, a presence lift, and a large hall. The notch
# tames the synthesiser's fixed high formant, which whistles once lowered.
VOICE_EFFECTS = [
    "highpass", "70",
    "pitch", "-250",
    "equalizer", "6100", "2q", "-12",
    "lowpass", "7000",
    "overdrive", "4", "20",
    "compand", "0.004,0.12", "-80,-80,-45,-24,-20,-9,0,-6", "-2", "-90", "0.004",
    "equalizer", "180", "1.2q", "3",
    "equalizer", "2800", "1.5q", "4",
    "pad", "0", "0.6",
    "reverb", "55", "45", "100", "60", "18", "-5",
]

SOX = ["sox", "-R", "-D", "-V1"]
RAW = ["-t", "raw", "-e", "floating-point", "-b", "32", "-c", "1"]


# ---------------------------------------------------------------- output

def sox(signal, *effects, rate=RATE):
    """Runs a mono float signal through sox effects; returns the result at
    RATE (the effect list may change the rate, e.g. with "rate")."""
    out = subprocess.run(
        SOX + RAW + ["-r", str(rate), "-"] + RAW + ["-r", str(RATE), "-"] + [str(e) for e in effects],
        input=np.asarray(signal, dtype="<f4").tobytes(), capture_output=True, check=True)
    return np.frombuffer(out.stdout, dtype="<f4").astype(np.float64)


def finish(signal, tail_db=TAIL_DB):
    """Trims silence at both ends, fades the last few ms and normalises."""
    x = np.asarray(signal, dtype=np.float64)
    peak = np.max(np.abs(x))
    loud = np.nonzero(np.abs(x) >= peak * 10 ** (ONSET_DB / 20))[0]
    start = max(0, int(loud[0]) - LEAD_IN)
    heard = np.nonzero(np.abs(x) >= peak * 10 ** (tail_db / 20))[0]
    end = int(heard[-1]) + 1
    x = x[start:end].copy()
    fade = min(len(x) // 4, int(0.010 * RATE))
    x[len(x) - fade:] *= np.linspace(1.0, 0.0, fade)
    return x * (10 ** (PEAK_DB / 20) / np.max(np.abs(x)))


def write_wav(path, signal):
    pcm = np.clip(np.round(signal * 32767.0), -32768, 32767).astype("<i2")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(pcm.tobytes())


def write_mp3(path, signal):
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "in.wav")
        write_wav(wav, signal)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        # The LAME tag stays: it tells decoders how many priming samples to
        # skip, so the click still starts at once.
        subprocess.run(["lame", "--quiet", "--noreplaygain", "-m", "m", "-b", "128", "-q", "2",
                        wav, path], check=True)


# ---------------------------------------------------------------- voices

def voice(text):
    raw = subprocess.run(["espeak-ng", "-v", VOICE, "-s", "118", "-p", "28", "-a", "90", "-g", "1",
                          "--stdout", text], capture_output=True, check=True).stdout
    with tempfile.TemporaryDirectory() as tmp:
        spoken = os.path.join(tmp, "spoken.wav")
        with open(spoken, "wb") as f:
            f.write(raw)
        out = subprocess.run(SOX + [spoken] + RAW + ["-r", str(RATE), "-"] + VOICE_EFFECTS,
                             capture_output=True, check=True).stdout
    return finish(np.frombuffer(out, dtype="<f4").astype(np.float64), VOICE_TAIL_DB)


# ---------------------------------------------------------------- synthesis

def seconds(n):
    return int(round(n * RATE))


def noise(n, seed):
    """Uniform noise in [-1, 1) from a splitmix64 hash of the sample index:
    the same on every machine and every numpy."""
    offset = (seed * 0x9E3779B97F4A7C15) & 0xFFFFFFFFFFFFFFFF
    z = np.arange(n, dtype=np.uint64) + np.uint64(offset)
    z = (z ^ (z >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
    z = (z ^ (z >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
    z = z ^ (z >> np.uint64(31))
    return (z >> np.uint64(11)).astype(np.float64) / float(1 << 52) - 1.0


def pick(seed, count):
    """A few deterministic numbers in [0, 1)."""
    return (noise(count, seed) + 1.0) / 2.0


def decay(n, tau, attack=0.0005):
    t = np.arange(n) / RATE
    env = np.exp(-t / tau)
    a = max(1, seconds(attack))
    env[:a] *= np.linspace(0.0, 1.0, a, endpoint=False) + 1.0 / a
    return env


def partials(n, freqs, taus, gains):
    """A struck metal or body: damped sine partials."""
    t = np.arange(n) / RATE
    out = np.zeros(n)
    for f, tau, g in zip(freqs, taus, gains):
        out += g * np.sin(2 * np.pi * f * t) * np.exp(-t / tau)
    return out


def place(track, sound, at, gain=1.0):
    """Mixes sound into track at a time, ending it with a short fade so a
    cut-off ring does not click."""
    i = seconds(at)
    end = min(len(track), i + len(sound))
    part = gain * sound[:end - i]
    fade = min(len(part), seconds(0.004))
    part[len(part) - fade:] *= np.linspace(1.0, 0.0, fade)
    track[i:end] += part


def click(seed, bright=3500.0, ring=0.012):
    """A small metal-on-metal click: a tick of noise and a few short rings."""
    n = seconds(0.01 + 6 * ring)
    r = pick(seed, 3)
    tick = noise(n, seed) * decay(n, 0.0015, attack=0.0001)
    tick = sox(tick, "highpass", 1500)
    f = bright * np.array([1.0, 1.53 + 0.1 * r[0], 2.31 + 0.2 * r[1]])
    rings = partials(n, f, [ring, ring * 0.7, ring * 0.5], [0.5, 0.35, 0.25])
    return tick + rings * decay(n, 1.0, attack=0.0002)


def thud(seed, freq=90.0, length=0.15, tau=0.04):
    """A soft heavy impact: a falling low tone and a puff of dull noise."""
    n = seconds(length)
    t = np.arange(n) / RATE
    f = freq * (1.0 + 0.6 * np.exp(-t / 0.01))
    body = np.sin(2 * np.pi * np.cumsum(f) / RATE) * decay(n, tau, attack=0.001)
    puff = sox(noise(n, seed) * decay(n, tau * 0.6, attack=0.001), "lowpass", 500, "lowpass", 500)
    return body + 1.5 * puff


def empty():
    # The trigger's release, then the hammer falling on nothing: dry.
    out = np.zeros(seconds(0.14))
    place(out, click(11, bright=5200, ring=0.006), 0.0, 0.35)
    place(out, click(12, bright=3100, ring=0.018), 0.012, 1.0)
    place(out, thud(13, freq=220, length=0.06, tau=0.012), 0.012, 0.25)
    return out


def fake():
    # A quick swish of a sleeve, then the hammer cocked in two clicks.
    n = seconds(0.42)
    out = np.zeros(n)
    m = seconds(0.22)
    t = np.arange(m) / m
    env = np.sin(np.pi * t) ** 2 * (0.3 + 0.7 * t)
    low = sox(noise(m, 21), "bandpass", 900, "1.2q")
    high = sox(noise(m, 22), "bandpass", 2600, "1.0q")
    swish = env * ((1.0 - t) * low + t * high)
    swish[:seconds(0.002)] += noise(seconds(0.002), 23) * 0.2  # the cloth's first brush
    place(out, swish, 0.0, 0.9)
    place(out, click(24, bright=2700, ring=0.015), 0.245, 0.8)
    place(out, click(25, bright=3300, ring=0.02), 0.29, 1.0)
    return out


def reload():
    n = seconds(1.05)
    out = np.zeros(n)
    # The cylinder swings out with a click and spins a little.
    place(out, click(31, bright=2400, ring=0.03), 0.0, 1.0)
    for i, at in enumerate((0.07, 0.11, 0.145, 0.175, 0.2)):
        place(out, click(32 + i, bright=4200, ring=0.005), at, 0.35 - 0.05 * i)
    # Spent shells drop and bounce on the ground.
    r = pick(40, 24)
    for shell in range(3):
        base = 0.28 + 0.07 * shell + 0.02 * r[shell]
        gap = 0.05 + 0.02 * r[shell + 3]
        for b in range(3):
            f = 3000 + 1500 * r[6 + shell * 3 + b]
            tink = partials(seconds(0.08), [f, f * 2.1], [0.02, 0.01], [0.5, 0.3])
            place(out, tink, base + gap * (1.0 - 0.45 ** b) / 0.55, 0.6 * 0.5 ** b)
    # Fresh rounds slid in, then the cylinder snapped home.
    for i, at in enumerate((0.6, 0.66, 0.72)):
        place(out, click(50 + i, bright=2000, ring=0.008), at, 0.3)
    place(out, click(55, bright=2200, ring=0.04), 0.86, 1.0)
    place(out, thud(56, freq=160, length=0.1, tau=0.02), 0.86, 0.6)
    return out


def rolling():
    n = seconds(0.55)
    out = np.zeros(n)
    # Shoulder, back, hip and feet meet the ground in turn.
    for i, (at, g) in enumerate(((0.0, 1.0), (0.12, 0.8), (0.24, 0.65), (0.37, 0.75))):
        place(out, thud(60 + i, freq=70 + 12 * i, length=0.16, tau=0.045), at, g)
    # Dirt scuffed all the way through.
    env = np.minimum(1.0, np.arange(n) / seconds(0.02)) * np.exp(-np.arange(n) / seconds(0.3))
    scuff = sox(noise(n, 69), "lowpass", 1400, "highpass", 200) * env
    grains = (noise(n, 68) > 0.995) * noise(n, 67)
    place(out, scuff * 0.5 + sox(grains, "bandpass", 2500, "2q") * 0.4 * env, 0.0)
    return out


def shot():
    n = seconds(0.85)
    t = np.arange(n) / RATE
    # The crack: a few samples of full-scale noise.
    crack = noise(n, 71) * decay(n, 0.0012, attack=0.00005)
    # The blast: broadband noise dying over tens of ms.
    blast = sox(noise(n, 72), "lowpass", 7000) * decay(n, 0.035, attack=0.0003)
    # The boom: a low tone falling in pitch.
    f = 45 + 110 * np.exp(-t / 0.04)
    boom = np.sin(2 * np.pi * np.cumsum(f) / RATE) * decay(n, 0.12, attack=0.001)
    dry = 1.0 * crack + 0.9 * blast + 1.1 * boom
    dry = np.tanh(1.8 * dry) / np.tanh(1.8)
    # Echoes off the far buildings, darker than the shot.
    wet = sox(dry, "lowpass", 2500, "echos", 0.8, 0.7, 140, 0.3, 260, 0.18, 410, 0.1,
              "reverb", 40, 60, 80, 0, 10, -6)
    return dry + 0.8 * wet[:n]


def step():
    n = seconds(0.2)
    out = np.zeros(n)
    place(out, thud(81, freq=95, length=0.12, tau=0.025), 0.0, 0.9)
    # Gravel: short grains crunching under the sole, thinning out.
    env = np.exp(-np.arange(n) / seconds(0.05))
    grains = (noise(n, 82) > 0.985) * noise(n, 83) * env
    crunch = sox(grains, "highpass", 1800, "lowpass", 7000)
    scrape = sox(noise(n, 84), "bandpass", 1200, "0.8q") * env * 0.25
    place(out, crunch * 1.6 + scrape, 0.004)
    return out


def decide():
    n = seconds(0.42)
    out = np.zeros(n)
    # Two bright notes a fifth apart, like a small bell.
    for at, f in ((0.0, 1318.5), (0.07, 1975.5)):
        m = n - seconds(at)
        tone = partials(m, [f, 2 * f, 3 * f, 4.2 * f], [0.12, 0.07, 0.04, 0.02], [1.0, 0.5, 0.25, 0.12])
        place(out, tone * decay(m, 10.0, attack=0.001), at, 0.8)
    return out + 0.25 * sox(out, "reverb", 30, 50, 40, 0, 0, -8)[:n]


EFFECTS = {
    "attack/empty.mp3": empty,
    "attack/fake.mp3": fake,
    "attack/reload.wav": reload,
    "attack/rolling.wav": rolling,
    "attack/shot.wav": shot,
    "attack/step.wav": step,
    "select/decide.wav": decide,
}


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "assets")
    se = os.path.join(root, "sound", "se")
    for name, text in VOICE_LINES.items():
        write_wav(os.path.join(se, "voice", name + ".wav"), voice(text))
    for name, make in EFFECTS.items():
        path = os.path.join(se, name)
        signal = finish(make())
        (write_mp3 if name.endswith(".mp3") else write_wav)(path, signal)


if __name__ == "__main__":
    main()
