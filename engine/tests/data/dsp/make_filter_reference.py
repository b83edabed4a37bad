#!/usr/bin/env python3
"""Writes filter_reference.json: independent reference vectors for the zero-phase filters,
the polyphase resampler and the Kaiser low-pass design.

Plain Python floats, written straight from the textbook definitions and deliberately in a
different way from the engine's code:
- IIR filtering in direct form I; the steady-state start is expressed as an input history
  held at the first sample and an output history held at DC gain times it (no state solve).
- Odd extension, forward pass, reversal and backward pass spelled out.
- Resampling by literally inserting zeros, convolving with the whole filter and picking every
  down-th sample after the filter delay.
- The Kaiser window's I0 from its power series.
Run once; the output is committed. Usage: python3 make_filter_reference.py > filter_reference.json
"""
import json
import math


def signal(n, seed):
    """Deterministic test signal: two sinusoids plus linear-congruential noise."""
    state = seed
    out = []
    for i in range(n):
        state = (1103515245 * state + 12345) % (2 ** 31)
        noise = state / 2 ** 31 - 0.5
        out.append(math.sin(0.3 * i + seed) + 0.5 * math.cos(1.7 * i + 0.2) + 0.3 * noise)
    return out


def poly_from_roots(roots):
    c = [1 + 0j]
    for r in roots:
        nxt = [0j] * (len(c) + 1)
        for i, v in enumerate(c):
            nxt[i] += v
            nxt[i + 1] -= v * r
        c = nxt
    return [v.real for v in c]


def direct_form_1(b, a, x, x_hist, y_hist):
    """y[n] = (sum b[k] x[n-k] - sum_{k>=1} a[k] y[n-k]) / a[0], with x[n<0] = x_hist and
    y[n<0] = y_hist."""
    y = []
    for n in range(len(x)):
        acc = 0.0
        for k in range(len(b)):
            acc += b[k] * (x[n - k] if n - k >= 0 else x_hist)
        for k in range(1, len(a)):
            acc -= a[k] * (y[n - k] if n - k >= 0 else y_hist)
        y.append(acc / a[0])
    return y


def dc_gain(b, a):
    return sum(b) / sum(a)


def odd_extend(x, edge):
    left = [2 * x[0] - x[edge - j] for j in range(edge)]
    right = [2 * x[-1] - x[-2 - j] for j in range(edge)]
    return left + list(x) + right


def filtfilt_ref(b, a, x):
    edge = 3 * max(len(a), len(b))
    g = dc_gain(b, a)
    ext = odd_extend(x, edge)
    fwd = direct_form_1(b, a, ext, ext[0], g * ext[0])
    rev = fwd[::-1]
    bwd = direct_form_1(b, a, rev, rev[0], g * rev[0])
    return bwd[::-1][edge:edge + len(x)]


def cascade(sos, x):
    """Sections in order; each starts in the steady state of a constant input x[0] fed
    through the whole cascade."""
    level = x[0]
    y = x
    for s in sos:
        b, a = s[:3], s[3:]
        g = dc_gain(b, a)
        y = direct_form_1(b, a, y, level, g * level)
        level *= g
    return y


def sosfiltfilt_ref(sos, x):
    n_sec = len(sos)
    ntaps = 2 * n_sec + 1 - min(sum(1 for s in sos if s[2] == 0), sum(1 for s in sos if s[5] == 0))
    edge = 3 * ntaps
    ext = odd_extend(x, edge)
    fwd = cascade(sos, ext)
    bwd = cascade(sos, fwd[::-1])
    return bwd[::-1][edge:edge + len(x)]


def bessel_i0(x):
    total, term, k = 1.0, 1.0, 1
    while True:
        term *= (x / (2.0 * k)) ** 2
        total += term
        if term < 1e-17 * total:
            return total
        k += 1


def kaiser_lowpass(taps, cutoff, beta):
    m = (taps - 1) / 2.0
    h = []
    for i in range(taps):
        t = i - m
        ideal = cutoff if t == 0 else math.sin(math.pi * cutoff * t) / (math.pi * t)
        r = t / m if m > 0 else 0.0
        w = bessel_i0(beta * math.sqrt(max(0.0, 1 - r * r))) / bessel_i0(beta)
        h.append(ideal * w)
    s = sum(h)
    return [v / s for v in h]


def resample_ref(x, up, down, taps=None, beta=5.0):
    g = math.gcd(up, down)
    up, down = up // g, down // g
    m = max(up, down)
    if taps is None:
        taps = 20 * m + 1
    h = [v * up for v in kaiser_lowpass(taps, 1.0 / m, beta)]
    half = (taps - 1) // 2
    stuffed = []
    for v in x:
        stuffed.append(v)
        stuffed.extend([0.0] * (up - 1))
    full = [0.0] * (len(stuffed) + len(h) - 1)
    for i, v in enumerate(stuffed):
        if v != 0.0:
            for j, c in enumerate(h):
                full[i + j] += v * c
    n_out = -(-len(x) * up // down)
    return [full[k * down + half] if k * down + half < len(full) else 0.0 for k in range(n_out)]


def main():
    x = signal(64, 1)
    short = signal(23, 2)
    biquad = [0.0200833656, 0.0401667312, 0.0200833656], [1.0, -1.5610180758, 0.6413515381]
    quartic_a = poly_from_roots([0.5 + 0.4j, 0.5 - 0.4j, 0.7, -0.3])
    ba_cases = [
        {"b": biquad[0], "a": biquad[1], "x": x},
        {"b": [0.1, 0.1], "a": [1.0, -0.8], "x": short},
        {"b": [0.2, 0.3, 0.2, 0.1, 0.05], "a": quartic_a, "x": x},
        {"b": [0.3, -0.1], "a": [2.0, -1.0, 0.32], "x": x},  # unequal lengths, a[0] != 1
    ]
    for c in ba_cases:
        c["y"] = filtfilt_ref(c["b"], c["a"], c["x"])

    sos_cases = [
        {"sos": [[0.0200833656, 0.0401667312, 0.0200833656, 1.0, -1.5610180758, 0.6413515381]], "x": x},
        {"sos": [[0.25, 0.5, 0.25, 1.0, -0.6, 0.2], [0.5, -0.5, 0.0, 1.0, -0.9, 0.0]], "x": x},
        {"sos": [[0.1, 0.2, 0.1, 1.0, -1.2, 0.5], [1.0, -2.0, 1.0, 1.0, -1.7, 0.75],
                 [1.0, 0.0, -1.0, 1.0, -0.4, 0.6]], "x": x},
    ]
    for c in sos_cases:
        c["y"] = sosfiltfilt_ref(c["sos"], c["x"])

    resample_cases = []
    for up, down, n in [(3, 2, 40), (2, 3, 40), (1, 4, 50), (4, 1, 12), (5, 7, 60), (160, 147, 30)]:
        xs = signal(n, up + down)
        resample_cases.append({"up": up, "down": down, "x": xs, "y": resample_ref(xs, up, down)})
    saturation_cases = []
    for up, down, n in [(4, 1, 16), (1, 2, 40)]:
        xs = signal(n, 7 * up + down)
        m = max(up, down)
        saturation_cases.append({"up": up, "down": down, "x": xs,
                                 "y": resample_ref(xs, up, down, taps=48 * m + 1, beta=10.0)})

    kaiser_cases = []
    for taps, cutoff, beta in [(21, 0.5, 5.0), (49, 0.25, 10.0), (61, 1.0 / 3.0, 5.0)]:
        kaiser_cases.append({"taps": taps, "cutoff": cutoff, "beta": beta, "h": kaiser_lowpass(taps, cutoff, beta)})

    print(json.dumps({"filtfilt": ba_cases, "sosfiltfilt": sos_cases, "resample_poly": resample_cases,
                      "resample_saturation": saturation_cases, "kaiser_lowpass": kaiser_cases}))


if __name__ == "__main__":
    main()
