#!/usr/bin/env python3
"""Prints the expected band levels and temporal dynamics of the measurement test mix
(reference/dsp/spectral_reference_test.cpp, MeasurementReference) as C++ table rows.

Plain Python floats, written from the measurement rules and deliberately in a different way
from the engine's code:
- the test mix rebuilt sample for sample (the same linear-congruential noise and sines);
- a textbook recursive radix-2 FFT instead of FFTW;
- Welch segments, STFT framing and padding spelled out as lists;
- percentiles by sorting and interpolating between order statistics;
- moving averages as explicit window sums.
Run once; the printed rows are committed in the test. Takes about a minute.
Usage: python3 make_measurement_reference.py
"""
import cmath
import math

BANDS = [("sub", 20.0, 60.0), ("low", 60.0, 150.0), ("low_mid", 150.0, 400.0), ("mid", 400.0, 1000.0),
         ("high_mid", 1000.0, 3000.0), ("presence", 3000.0, 8000.0), ("air", 8000.0, 20000.0)]
FLOOR = 1e-12


def measurement_mix(fs, n, edge_tone):
    """Left and right channels of the test mix."""
    state = 12345

    def uniform():
        nonlocal state
        state = (state * 1664525 + 1013904223) % 2 ** 32
        return state / 4294967296.0 - 0.5

    left, right = [], []
    for i in range(n):
        t = i / fs
        swell = 0.5 + 0.5 * math.sin(2 * math.pi * 0.7 * t)
        burst = 1.0 if math.fmod(t, 0.37) < 0.05 else 0.0
        n1, n2, n3 = uniform(), uniform(), uniform()
        mid = 0.2 * math.sin(2 * math.pi * 700 * t)
        bass = 0.3 * swell * math.sin(2 * math.pi * 55 * t + 0.3)
        edge = 0.05 * math.sin(2 * math.pi * 3000 * t) if edge_tone else 0.0
        left.append(mid + bass + edge + burst * n1 * 0.4 + 0.01 * n2)
        right.append(0.5 * mid + bass + edge + burst * n3 * 0.4 + 0.01 * n2)
    return left, right


def fft(values):
    """Recursive radix-2 decimation in time; len(values) is a power of two."""
    n = len(values)
    if n == 1:
        return [complex(values[0])]
    even = fft(values[0::2])
    odd = fft(values[1::2])
    out = [0j] * n
    for k in range(n // 2):
        twiddle = cmath.exp(-2j * math.pi * k / n) * odd[k]
        out[k] = even[k] + twiddle
        out[k + n // 2] = even[k] - twiddle
    return out


def hann(n):
    return [0.5 - 0.5 * math.cos(2 * math.pi * i / n) for i in range(n)]


def percentile(values, q):
    s = sorted(values)
    pos = q / 100.0 * (len(s) - 1)
    lo = math.floor(pos)
    hi = min(lo + 1, len(s) - 1)
    return s[lo] + (pos - lo) * (s[hi] - s[lo])


def band_levels_db(mono, fs):
    """Welch density (periodic Hann, half overlap, mean removed) summed over each band."""
    size = min(8192, len(mono))
    hop = size - size // 2
    window = hann(size)
    energy = sum(w * w for w in window)
    bins = size // 2 + 1
    density = [0.0] * bins
    segments = 0
    start = 0
    while start + size <= len(mono):
        segment = mono[start:start + size]
        mean = sum(segment) / size
        spectrum = fft([(v - mean) * w for v, w in zip(segment, window)])
        for j in range(bins):
            factor = 1.0 if j == 0 or (size % 2 == 0 and j == size // 2) else 2.0
            density[j] += factor * abs(spectrum[j]) ** 2 / (fs * energy)
        segments += 1
        start += hop
    density = [d / segments for d in density]
    bin_hz = fs / size
    levels = []
    for _, lo, hi in BANDS:
        picked = [density[j] for j in range(bins) if lo <= j * bin_hz < hi]
        total = sum(picked) * bin_hz if picked else FLOOR
        levels.append(10 * math.log10(total + FLOOR))
    return levels


def moving_average(x, k):
    back = k // 2
    forward = k - 1 - back
    return [sum(x[j] for j in range(max(0, i - back), min(len(x) - 1, i + forward) + 1)) / k for i in range(len(x))]


def temporal_dynamics(mono, fs):
    window_size, hop = 2048, 512
    window = hann(window_size)
    w_sum = sum(window)
    padded = [0.0] * (window_size // 2) + mono + [0.0] * (window_size // 2)
    while (len(padded) - window_size) % hop != 0:
        padded.append(0.0)
    frames = (len(padded) - window_size) // hop + 1
    bins = window_size // 2 + 1
    bin_hz = fs / window_size

    def bin_list(lo, hi):
        return [j for j in range(bins) if lo <= j * bin_hz < hi]

    band_bins = [bin_list(lo, hi) for _, lo, hi in BANDS]
    low_bins = bin_list(20.0, 180.0)
    frame_level, low_power, mix_power, flux = [], [], [], []
    band_level = [[] for _ in BANDS]
    previous = None
    for k in range(frames):
        spectrum = fft([padded[k * hop + i] * window[i] for i in range(window_size)])[:bins]
        power = [abs(z / w_sum) ** 2 for z in spectrum]
        magnitude = [math.sqrt(p) for p in power]
        total = sum(power)
        frame_level.append(math.sqrt(total / bins))
        mix_power.append(total)
        low_power.append(sum(power[j] for j in low_bins))
        for b, chosen in enumerate(band_bins):
            if chosen:
                band_level[b].append(math.sqrt(sum(power[j] for j in chosen) / len(chosen)))
        if previous is not None:
            flux.append(sum(max(0.0, m - p) for m, p in zip(magnitude, previous)))
        previous = magnitude

    # Band dynamics: 95th percentile over median of each band's frame level.
    presence_floor = percentile(frame_level, 95.0) * 10 ** (-45.0 / 20.0)
    dynamics = []
    for b, series in enumerate(band_level):
        value = 0.0
        if band_bins[b] and len(series) >= 4:
            p95 = percentile(series, 95.0)
            if p95 > FLOOR and p95 >= presence_floor:
                median = max(percentile(series, 50.0), 0.01 * p95)
                value = round(20 * math.log10((p95 + FLOOR) / (median + FLOOR)), 2)
        dynamics.append(value)

    # Onsets: local peaks of the normalised flux 0.1 above its 9-frame centred mean.
    largest = max(flux)
    if largest > FLOOR:
        flux = [v / largest for v in flux]
    local = moving_average(flux, 9)
    onsets = sum(1 for t in range(1, len(flux) - 1)
                 if flux[t] > local[t] + 0.1 and flux[t] >= flux[t - 1] and flux[t] > flux[t + 1])
    onset_rate = round(onsets / (len(mono) / fs), 2)

    # Low-end variation: half-second smoothed low-band level and share, 85th minus 15th percentile.
    k = max(1, round(0.5 * fs / hop))
    low_smooth = moving_average(low_power, k)[k // 2:len(low_power) - k // 2]
    mix_smooth = moving_average(mix_power, k)[k // 2:len(mix_power) - k // 2]
    active_floor = max(FLOOR, 0.016 * max(mix_smooth))
    active = [(lo, mx) for lo, mx in zip(low_smooth, mix_smooth) if mx > active_floor]
    low_peak = percentile([lo for lo, _ in active], 90.0)
    low_floor = max(FLOOR, 1e-4 * low_peak)
    low_db = [10 * math.log10(max(lo, low_floor)) for lo, _ in active]
    share_db = [l_db - 10 * math.log10(max(mx, FLOOR)) for l_db, (_, mx) in zip(low_db, active)]
    variation = round(min(percentile(low_db, 85.0) - percentile(low_db, 15.0),
                          percentile(share_db, 85.0) - percentile(share_db, 15.0)), 2)
    return dynamics, onset_rate, variation


def row(values):
    return "{" + ", ".join(repr(round(v, 2)) for v in values) + "}"


def main():
    for fs, frames, edge_tone in [(22050.0, 88200, False), (48000.0, 192000, True)]:
        left, right = measurement_mix(fs, frames, edge_tone)
        mono = [(a + b) / 2 for a, b in zip(left, right)]
        levels = band_levels_db(mono, fs)
        mean = sum(levels) / len(levels)
        dynamics, onset_rate, variation = temporal_dynamics(mono, fs)
        print("{%s, %d, %s," % (repr(fs), frames, "true" if edge_tone else "false"))
        print(" " + row(levels) + ",")
        print(" " + row([v - mean for v in levels]) + ",")
        print(" " + row(dynamics) + ",")
        print(" %r, %r}," % (onset_rate, variation))


if __name__ == "__main__":
    main()
