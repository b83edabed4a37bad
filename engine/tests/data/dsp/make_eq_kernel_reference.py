#!/usr/bin/env python3
"""Writes eq_kernel_reference.json: linear-phase EQ kernels computed straight from their
definition with plain Python floats, independently of the engine's code:
- RBJ cookbook biquads evaluated as complex ratios on the bin grid, the response summed in dB,
  clipped to -120 .. +24 dB and converted back;
- the zero-phase impulse response as an explicit cosine sum (no FFT);
- the Tukey window written with its two one-sided tapers.
Run once; the output is committed. Usage: python3 make_eq_kernel_reference.py > eq_kernel_reference.json
"""
import cmath
import json
import math


def bounded(fs, f0, gain, q):
    rate = max(8000.0, fs)
    return rate, min(max(f0, 10.0), 0.49 * rate), min(max(gain, -24.0), 24.0), min(max(q, 0.05), 100.0)


def rbj(kind, fs, f0, gain, q):
    rate, f0, gain, q = bounded(fs, f0, gain, q)
    A = 10 ** (gain / 40)
    w0 = 2 * math.pi * f0 / rate
    c, s = math.cos(w0), math.sin(w0)
    al = s / (2 * q)
    sa = 2 * math.sqrt(A) * al
    table = {
        "peak": (1 + al * A, -2 * c, 1 - al * A, 1 + al / A, -2 * c, 1 - al / A),
        "lowshelf": (A * ((A + 1) - (A - 1) * c + sa), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - sa),
                     (A + 1) + (A - 1) * c + sa, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - sa),
        "highshelf": (A * ((A + 1) + (A - 1) * c + sa), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - sa),
                      (A + 1) - (A - 1) * c + sa, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - sa),
        "highpass": ((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + al, -2 * c, 1 - al),
        "lowpass": ((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + al, -2 * c, 1 - al),
    }
    b0, b1, b2, a0, a1, a2 = table[kind]
    return (b0 / a0, b1 / a0, b2 / a0), (1.0, a1 / a0, a2 / a0)


def kernel(fs, bands, n, m):
    rate = max(8000.0, fs)
    active = []
    for kind, f0, gain, q in bands:
        _, bf, bg, bq = bounded(fs, f0, gain, q)
        if kind in ("highpass", "lowpass") or abs(bg) > 0.001:
            active.append((rbj(kind, fs, f0, gain, q), max(0.2, bf / max(0.3, bq))))
    mags = []
    for k in range(m // 2 + 1):
        f = min(k * rate / m, 0.499999 * rate)
        z1 = cmath.exp(-1j * 2 * math.pi * f / rate)
        total = 0.0
        for (b, a), _ in active:
            h = (b[0] + b[1] * z1 + b[2] * z1 * z1) / (a[0] + a[1] * z1 + a[2] * z1 * z1)
            total += 20 * math.log10(max(abs(h), 1e-6))
        mags.append(10 ** (min(max(total, -120.0), 24.0) / 20))
    span = 512
    for _, bw in active:
        span = max(span, 2 ** math.ceil(math.log2(8 * rate / bw)))
    span = min(span, n - 1)
    centre = n // 2
    first = centre - span // 2
    e = 0.03125 if span > 262144 else 0.125
    half = m // 2
    taps = []
    for i in range(first, first + span + 1):
        lag = abs(i - centre)
        acc = mags[0] + (-1) ** lag * mags[half]
        for k in range(1, half):
            acc += 2 * mags[k] * math.cos(2 * math.pi * k * lag / m)
        p = (i - first) / span
        if p < e:
            w = 0.5 * (1 + math.cos(math.pi * (p / e - 1)))
        elif p > 1 - e:
            w = 0.5 * (1 + math.cos(math.pi * ((p - 1) / e + 1)))
        else:
            w = 1.0
        taps.append(acc / m * w)
    return {"first": first, "taps": taps}


def main():
    cases = [
        {"fs": 8000.0, "bands": [["peak", 1000.0, 6.0, 1.0]], "tap_count": 2049, "fft_size": 8192},
        {"fs": 44100.0, "bands": [["lowshelf", 100.0, -4.0, 0.707], ["highpass", 30.0, 0.0, 0.707],
                                  ["peak", 3000.0, 3.0, 2.0], ["highshelf", 30000.0, 40.0, 0.707]],
         "tap_count": 1025, "fft_size": 4096},
    ]
    for c in cases:
        c.update(kernel(c["fs"], [tuple(b) for b in c["bands"]], c["tap_count"], c["fft_size"]))
    print(json.dumps({"kernels": cases}))


if __name__ == "__main__":
    main()
