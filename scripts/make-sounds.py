#!/usr/bin/env python3
"""Writes the console's sounds into install/sounds/ (16-bit mono PCM WAV, 8 kHz):
alarm.wav, two falling tones; reminder.wav, three short soft beeps.
    scripts/make-sounds.py [output folder]"""
import math
import os
import struct
import sys
import wave

RATE = 8000


def tone(freq, seconds, volume):
    n = int(RATE * seconds)
    fade = int(RATE * 0.01)  # 10 ms ramps: no clicks at the edges
    out = []
    for i in range(n):
        ramp = min(1.0, i / fade, (n - 1 - i) / fade)
        out.append(int(volume * ramp * 32767 * math.sin(2 * math.pi * freq * i / RATE)))
    return out


def silence(seconds):
    return [0] * int(RATE * seconds)


def write(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "install", "sounds")
    os.makedirs(folder, exist_ok=True)
    alarm = (tone(1200, 0.25, 0.8) + tone(800, 0.25, 0.8)) * 2
    reminder = []
    for _ in range(3):
        reminder += tone(660, 0.12, 0.5) + silence(0.1)
    write(os.path.join(folder, "alarm.wav"), alarm)
    write(os.path.join(folder, "reminder.wav"), reminder)


if __name__ == "__main__":
    main()
