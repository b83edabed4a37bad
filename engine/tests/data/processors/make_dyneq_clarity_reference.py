#!/usr/bin/env python3
"""Writes dyneq_clarity_reference.json: the six-band dynamic EQ and Clarity run on short test
signals, transcribed from their rules with plain Python floats and deliberately in a
different form from the engine's code:
- biquads in direct form I, the whole signal at once (no chunks);
- the dynamic EQ's 32-bit detector emulated by rounding every operation's result to a
  32-bit float (struct pack/unpack; exact for + - * / on 32-bit operands);
- the gliding shelf written sample by sample from its coefficient formulas;
- Clarity with a recursive radix-2 FFT, neighbourhood means summed bin by bin, each input
  sample's output assembled from the frames that hold it.
Run once; the output is committed. Usage:
  python3 make_dyneq_clarity_reference.py > dyneq_clarity_reference.json
"""
import cmath
import json
import math
import struct


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def lcg(seed):
    state = seed
    while True:
        state = (1664525 * state + 1013904223) % 2 ** 32
        yield (state >> 8) / 16777216.0 - 0.5


# ----------------------------------------------------------------------------------------
# Biquads (RBJ cookbook, bounded design).

def rbj(kind, fs, f0, q):
    rate = max(8000.0, fs)
    f0 = min(max(f0, 10.0), 0.49 * rate)
    q = min(max(q, 0.05), 100.0)
    w0 = 2 * math.pi * f0 / rate
    c, s = math.cos(w0), math.sin(w0)
    al = s / (2 * q)
    if kind == "bandpass":
        b, a = (al, 0.0, -al), (1 + al, -2 * c, 1 - al)
    elif kind == "lowpass":
        b, a = ((1 - c) / 2, 1 - c, (1 - c) / 2), (1 + al, -2 * c, 1 - al)
    else:
        b, a = ((1 + c) / 2, -(1 + c), (1 + c) / 2), (1 + al, -2 * c, 1 - al)
    return [v / a[0] for v in b], [1.0, a[1] / a[0], a[2] / a[0]]


def df1(b, a, x):
    y = []
    x1 = x2 = y1 = y2 = 0.0
    for v in x:
        out = b[0] * v + b[1] * x1 + b[2] * x2 - a[1] * y1 - a[2] * y2
        x2, x1, y2, y1 = x1, v, y1, out
        y.append(out)
    return y


# ----------------------------------------------------------------------------------------
# Six-band dynamic EQ.

CIRCUITS = [  # floor, trigger, maximum, attack, release, baseline rise, baseline fall
    (0.018, 1.32, 0.369, 0.032, 0.24, 1.2, 2.8),
    (0.012, 1.30, 0.369, 0.018, 0.17, 1.0, 2.4),
    (0.010, 1.28, 0.369, 0.012, 0.14, 0.92, 2.2),
    (0.008, 1.27, 0.369, 0.008, 0.11, 0.85, 2.0),
    (0.006, 1.25, 0.369, 0.0055, 0.09, 0.78, 1.8),
    (0.005, 1.24, 0.369, 0.0035, 0.075, 0.7, 1.6),
]
CENTRES = [100.0, 300.0, 1500.0, 3000.0, 5000.0, 10000.0]
CENTRE_RANGES = [(20, 200), (80, 800), (400, 3000), (1500, 7000), (2500, 12000), (5000, 20000)]
TYPES = ["low_shelf", "bell", "bell", "bell", "bell", "high_shelf"]
RESPONSE = {"smooth": 1.65, "balanced": 1.0, "fast": 0.58}


def coeff32(fs, t):
    return f32(math.exp(-1.0 / max(1.0, fs * t)))


def smooth32(values, a):
    """One-pole smoother y = (1 - a) x + a y in 32-bit arithmetic, from 0."""
    ia = f32(1.0 - a)
    y = 0.0
    out = []
    for v in values:
        y = f32(f32(ia * v) + f32(a * y))
        out.append(y)
    return out


def shelf_glide(y, fs, centre, high, reductions, route):
    """The gliding RBJ shelf over the whole output y (two channels), in place."""
    rate = max(8000.0, fs)
    centre = min(max(centre, 10.0), 0.49 * rate)
    step = 1.0 - math.exp(-1.0 / (0.004 * rate))
    ident = [1.0, 0.0, 0.0, 0.0, 0.0]
    cur, tgt, tgt_ident = ident[:], ident[:], True
    hist = [[0.0] * 4, [0.0] * 4]
    counter = 0
    for n in range(len(y[0])):
        if counter == 0:
            g = min(max(1.0 - reductions[n], 0.251188643150958), 1.4125375446227544)
            if abs(g - 1.0) <= 1e-12:
                tgt, tgt_ident = ident[:], True
            else:
                A = math.sqrt(g)
                w = 2 * math.pi * centre / rate
                c = math.cos(w)
                k = math.sqrt(2 * A) * math.sin(w)
                if not high:
                    a0 = A + 1 + (A - 1) * c + k
                    tgt = [A * (A + 1 - (A - 1) * c + k) / a0, 2 * A * (A - 1 - (A + 1) * c) / a0,
                           A * (A + 1 - (A - 1) * c - k) / a0, -2 * (A - 1 + (A + 1) * c) / a0,
                           (A + 1 + (A - 1) * c - k) / a0]
                else:
                    a0 = A + 1 - (A - 1) * c + k
                    tgt = [A * (A + 1 + (A - 1) * c + k) / a0, -2 * A * (A - 1 + (A + 1) * c) / a0,
                           A * (A + 1 + (A - 1) * c - k) / a0, 2 * (A - 1 - (A + 1) * c) / a0,
                           (A + 1 - (A - 1) * c - k) / a0]
                tgt_ident = False
        counter = (counter + 1) % 16
        cur = [cu + step * (t - cu) for cu, t in zip(cur, tgt)]
        if tgt_ident and all(abs(cu - i) <= 1e-12 for cu, i in zip(cur, ident)):
            cur = ident[:]
        work = [(y[0][n] + y[1][n]) / 2, (y[0][n] - y[1][n]) / 2]
        out = []
        for ch in range(2):
            x1, x2, y1, y2 = hist[ch]
            v = cur[0] * work[ch] + cur[1] * x1 + cur[2] * x2 - cur[3] * y1 - cur[4] * y2
            hist[ch] = [work[ch], x1, v, y1]
            out.append(v)
        mid = work[0] if route == "side" else out[0]
        side = work[1] if route == "mid" else out[1]
        y[0][n], y[1][n] = mid + side, mid - side


def dynamic_eq(x, fs, s):
    rev = s.get("revision", 1)
    amounts = [min(max(v, 0.0), 1.0) for v in s["amounts"]]
    sens_in = s.get("sensitivities", [0.5] * 6)
    ranges = [min(max(v, 1.0), 12.0) for v in s.get("ranges_db", [4.0] * 6)]
    responses = s.get("responses", ["balanced"] * 6)
    qs = [min(max(v, 0.3), 100.0) for v in s.get("qs", [0.7] * 6)]
    types = s.get("types", TYPES)
    centres = [min(max(c, lo), hi) for c, (lo, hi) in zip(s.get("centers", CENTRES), CENTRE_RANGES)]
    modes = [m.lower() for m in s.get("modes", ["dynamic"] * 6)]
    directions = s.get("directions", ["cut"] * 6)
    routing = s.get("routing", ["stereo"] * 6)
    balance = "balance" in modes
    n = len(x[0])
    y = [list(x[0]), list(x[1])]
    bands, env, base = {}, {}, {}
    for i in range(6):
        if amounts[i] <= 0 and not balance:
            continue
        kind = {"low_shelf": "lowpass", "high_shelf": "highpass"}.get(types[i], "bandpass")
        b, a = rbj(kind, fs, centres[i], qs[i] if kind == "bandpass" else 0.70710678118)
        l, r = df1(b, a, x[0]), df1(b, a, x[1])
        if routing[i] == "mid":
            l = [(p + q) / 2 for p, q in zip(l, r)]
            r = list(l)
        elif routing[i] == "side":
            l = [(p - q) / 2 for p, q in zip(l, r)]
            r = [-v for v in l]
        bands[i] = (l, r)
        floor, trigger, maximum, att, rel, rise, fall = CIRCUITS[i]
        factor = RESPONSE.get(responses[i].lower(), 1.0)
        d = [f32(max(abs(p), abs(q))) for p, q in zip(l, r)]
        e = [max(u, v) for u, v in zip(smooth32(d, coeff32(fs, att * factor)), smooth32(d, coeff32(fs, rel * factor)))]
        env[i] = e
        base[i] = [max(u, v) for u, v in zip(smooth32(e, coeff32(fs, rise)), smooth32(e, coeff32(fs, fall)))]

    def movement(j, t):
        return f32(env[j][t] / max(base[j][t], f32(CIRCUITS[j][0])))

    peaks = [0.0] * 6
    shelf_work = []
    for i in range(6):
        if amounts[i] <= 0:
            continue
        floor, trigger, maximum = (f32(v) for v in CIRCUITS[i][:3])
        a32 = f32(amounts[i])
        sens = f32(10 ** ((0.5 - min(max(sens_in[i], 0.0), 1.0)) * 12 / 20))
        cap = f32(min(maximum, f32(1 - 10 ** (-ranges[i] / 20))) * a32)
        shares = []
        for t in range(n):
            if modes[i] == "fixed":
                cut = min(max(amounts[i] * ranges[i], 0.0), 12.0)
                share = min(maximum, f32(1 - 10 ** (-cut / 20)))
            else:
                if modes[i] == "balance":
                    own = movement(i, t)
                    if i == 0:
                        nb = movement(1, t)
                    elif i == 5:
                        nb = movement(4, t)
                    else:
                        nb = f32(f32(movement(i - 1, t) + movement(i + 1, t)) / 2)
                    thr = f32(f32(nb * f32(1.18)) * sens)
                    level = own
                else:
                    level = env[i][t]
                    thr = f32(max(f32(base[i][t] * trigger), floor) * sens)
                share = f32(f32(f32(max(f32(level - thr), 0.0) / max(level, f32(1e-12))) * a32) * f32(0.82))
                share = min(share, cap)
            shares.append(share)
        top = max(shares)
        if directions[i] == "boost":
            def boost_db(sh):
                return min(3.0, -20 * math.log10(max(0.001, 1 - sh)))
            peaks[i] = min(0.0, -boost_db(top))
            applied = [-(10 ** (boost_db(sh) / 20) - 1) if sh != 0 else 0.0 for sh in shares]
        else:
            peaks[i] = max(0.0, -20 * math.log10(max(1e-6, 1 - top)))
            applied = shares
        is_shelf = rev >= 3 and types[i] in ("low_shelf", "high_shelf")
        if is_shelf:
            shelf_work.append((i, applied))
            continue
        l, r = bands[i]
        for t in range(n):
            y[0][t] -= l[t] * applied[t]
            y[1][t] -= r[t] * applied[t]
    for i, applied in shelf_work:
        shelf_glide(y, fs, centres[i], types[i] == "high_shelf", applied, routing[i])
    return y, peaks


def dyneq_signal(fs, n):
    noise = lcg(77)
    x = [[], []]
    for t in range(n):
        s = t / fs
        swell = 0.02 + 0.5 * max(0.0, math.sin(2 * math.pi * 7.0 * s)) ** 3
        bed = sum(0.04 * math.sin(2 * math.pi * f * s + f) for f in CENTRES)
        z = next(noise)
        x[0].append(bed + swell * math.sin(2 * math.pi * 1400 * s) + 0.3 * swell * z)
        x[1].append(0.7 * bed - 0.6 * swell * math.sin(2 * math.pi * 2900 * s) + 0.2 * z
                    + 0.3 * swell * math.sin(2 * math.pi * 95 * s))
    return x


DYNEQ_CASES = [
    {"name": "dynamic, routed and boosted", "amounts": [0.8, 0.6, 1.0, 0.7, 0.9, 0.5],
     "sensitivities": [0.5, 0.8, 0.3, 1.0, 0.6, 0.2], "ranges_db": [4, 6, 9, 2, 12, 5],
     "responses": ["fast", "smooth", "balanced", "fast", "other", "smooth"],
     "qs": [0.7, 1.5, 2.0, 0.9, 3.0, 0.7], "centers": [120, 350, 1400, 2900, 6000, 9000],
     "modes": ["dynamic", "dynamic", "dynamic", "fixed", "dynamic", "dynamic"],
     "directions": ["cut", "boost", "cut", "cut", "boost", "cut"],
     "routing": ["stereo", "mid", "side", "stereo", "stereo", "mid"], "revision": 1},
    {"name": "balance with idle bands", "amounts": [0.0, 0.9, 1.0, 0.0, 0.7, 0.8],
     "sensitivities": [0.5, 0.4, 0.9, 0.5, 0.7, 0.5], "ranges_db": [6, 8, 10, 6, 4, 3],
     "modes": ["balance", "balance", "balance", "dynamic", "fixed", "balance"],
     "directions": ["cut", "cut", "boost", "cut", "cut", "cut"], "revision": 2},
    {"name": "revision 3 shelves", "amounts": [0.9, 0.0, 0.5, 0.0, 0.0, 1.0],
     "ranges_db": [8, 4, 4, 4, 4, 6], "modes": ["dynamic", "dynamic", "fixed", "dynamic", "dynamic", "dynamic"],
     "directions": ["cut", "cut", "cut", "cut", "cut", "boost"],
     "routing": ["side", "stereo", "stereo", "stereo", "stereo", "mid"], "revision": 3},
]


# ----------------------------------------------------------------------------------------
# Clarity.

def fft(a):
    n = len(a)
    if n == 1:
        return [complex(a[0])]
    even, odd = fft(a[0::2]), fft(a[1::2])
    out = [0j] * n
    for k in range(n // 2):
        t = cmath.exp(-2j * math.pi * k / n) * odd[k]
        out[k], out[k + n // 2] = even[k] + t, even[k] - t
    return out


def irfft(half, n):
    """Real inverse of a one-sided spectrum (divided by n)."""
    full = list(half) + [half[n - k].conjugate() for k in range(n // 2 + 1, n)]
    full[0] = complex(full[0].real, 0.0)
    full[n // 2] = complex(full[n // 2].real, 0.0)
    conj = fft([v.conjugate() for v in full])
    return [v.conjugate().real / n for v in conj]


def clarity(x, fs, amount, tilt, boost, cut, low, high, curve, revision):
    rate = min(max(fs, 8000.0), 768000.0)
    n_frame = 512
    while n_frame < 0.04 * rate:
        n_frame *= 2
    n_frame = min(max(n_frame, 512), 8192)
    hop = n_frame // 4
    bins = n_frame // 2 + 1
    high = max(high, 1.25 * low)
    window = [math.sqrt(0.5 - 0.5 * math.cos(2 * math.pi * i / n_frame)) for i in range(n_frame)]
    dt = hop / rate

    def c(t):
        return math.exp(-dt / t)

    pts = [math.log(20.0) + j / 63 * (math.log(20000.0) - math.log(20.0)) for j in range(64)]

    def target(f):
        if f < 20 or f > 20000:
            return 0.0
        lf = math.log(max(f, 20.0))
        if lf <= pts[0]:
            return curve[0]
        if lf >= pts[63]:
            return curve[63]
        j = max(i for i in range(63) if pts[i] <= lf)
        return curve[j] + (curve[j + 1] - curve[j]) * (lf - pts[j]) / (pts[j + 1] - pts[j])

    freqs = [k * rate / n_frame for k in range(bins)]
    ff = [max(f, 1e-9) for f in freqs]
    edge = [min(max(4 * min(math.log2(f / low), math.log2(high / f)), 0.0), 1.0) for f in ff]
    tilt_db = [tilt * math.log2(f / 1000) * 0.65 for f in ff]
    match_target = [target(f) for f in freqs]
    lo = [max(1, int(math.floor(k / math.sqrt(2)))) for k in range(bins)]
    hi = [min(n_frame // 2, max(lo[k], int(math.floor(k * math.sqrt(2))))) for k in range(bins)]
    band = [min(23, int(math.floor(math.log(max(f, 80.0) / 80.0) / math.log(250.0) * 24))) for f in freqs]

    n = len(x[0])
    channels = len(x)
    corr = [[0.0] * (n + 2 * n_frame + hop) for _ in range(channels)]  # index = sample + n_frame
    envl = [0.0] * bins
    gain = [0.0] * bins
    match = [0.0] * bins
    floor_p = [0.0] * bins
    prev_energy, hold = 0.0, 0
    prev_band, band_hold = [0.0] * 24, [0] * 24
    e, frame_no = hop, 0
    while e < n + n_frame + hop:
        first = e - n_frame
        frames = [[x[ch][i] if 0 <= i < n else 0.0 for i in range(first, e)] for ch in range(channels)]
        energy = sum(v * v for fr in frames for v in fr)
        spectra = [fft([v * w for v, w in zip(fr, window)])[:bins] for fr in frames]
        power = [max(abs(sp[k]) ** 2 for sp in spectra) * 4 / n_frame ** 2 for k in range(bins)]
        envl = [c(0.1) * ev + (1 - c(0.1)) * p for ev, p in zip(envl, power)]
        level = [10 * math.log10(max(1e-16, ev)) for ev in envl]
        peak = max(level)
        local = [sum(level[lo[k]:hi[k] + 1]) / (hi[k] - lo[k] + 1) for k in range(bins)]
        protected = [False] * bins
        wanted = [0.0] * bins
        if revision < 2:
            if prev_energy > 1e-9 and energy > 1.8 * prev_energy:
                hold = 3
            prev_energy = energy
            held = 0.0 if hold > 0 else 1.0
            for k in range(bins):
                w = amount * edge[k] * held * (0.35 * (local[k] - level[k]) + tilt_db[k])
                w = min(max(w, -cut), boost)
                if level[k] <= -65 or level[k] <= peak - 36:
                    w = 0.0
                if w > 0 and (local[k] < peak - 45 or level[k] < local[k] - 18):
                    w = 0.0
                wanted[k] = w
            hold = max(0, hold - 1)
        else:
            bp = [0.0] * 24
            for k in range(bins):
                bp[band[k]] += power[k]
            for b in range(24):
                if prev_band[b] > 1e-12 and bp[b] > 1.8 * prev_band[b]:
                    band_hold[b] = 3
            prev_band = bp
            for k in range(bins):
                if frame_no < 8:
                    floor_p[k] = power[k]
                else:
                    cc = c(0.2) if power[k] < floor_p[k] else c(1.5)
                    floor_p[k] = cc * floor_p[k] + (1 - cc) * power[k]
                protected[k] = band_hold[band[k]] > 0
                w = min(max(amount * edge[k] * (0.35 * (local[k] - level[k]) + tilt_db[k]), -cut), boost)
                if level[k] <= -65 or level[k] <= peak - 36 or protected[k]:
                    w = 0.0
                if w > 0:
                    snr = 10 * math.log10(max(envl[k], 1e-16) / max(floor_p[k], 1e-16))
                    ev = max(min(max((snr - 3) / 9, 0.0), 1.0), min(max((level[k] - local[k] - 4) / 8, 0.0), 1.0))
                    w *= ev
                    if local[k] < peak - 45 or level[k] < local[k] - 18:
                        w = 0.0
                wanted[k] = w

            def sign(v):
                return (v > 0) - (v < 0)

            sm = []
            for k in range(bins):
                w = wanted[k]
                left = wanted[k - 1] if k > 0 and sign(wanted[k - 1]) == sign(w) else w
                right = wanted[k + 1] if k + 1 < bins and sign(wanted[k + 1]) == sign(w) else w
                sm.append(0.5 * w + 0.25 * left + 0.25 * right)
            wanted = sm
            band_hold = [max(0, h - 1) for h in band_hold]
        for k in range(bins):
            w = wanted[k]
            if protected[k]:
                t = 0.015
            elif abs(w) > abs(gain[k]):
                t = 0.08 if w < 0 else 0.16
            else:
                t = 0.22
            gain[k] = c(t) * gain[k] + (1 - c(t)) * w
            match[k] = c(0.08) * match[k] + (1 - c(0.08)) * match_target[k]
        fac = [10 ** ((g + m) / 20) - 1 for g, m in zip(gain, match)]
        for ch in range(channels):
            out = irfft([spectra[ch][k] * fac[k] for k in range(bins)], n_frame)
            for j in range(n_frame):
                corr[ch][first + j + n_frame] += out[j] * window[j] * 0.5
        e += hop
        frame_no += 1
    return [[x[ch][i] + corr[ch][i + n_frame] for i in range(n)] for ch in range(channels)]


def clarity_signal(fs, n):
    noise = lcg(5)
    x = [[], []]
    for t in range(n):
        s = t / fs
        hit = 0.6 if s >= 0.22 else 0.0
        v = (0.3 * math.sin(2 * math.pi * 440 * s) + 0.02 * math.sin(2 * math.pi * 1250 * s)
             + 0.1 * math.sin(2 * math.pi * 2300 * s) + hit * math.exp(-(s - 0.22) / 0.03) * math.sin(2 * math.pi * 700 * s))
        z = next(noise)
        x[0].append(v + 0.004 * z)
        x[1].append(0.8 * v - 0.05 * math.sin(2 * math.pi * 3100 * s) + 0.003 * next(noise))
    return x


CLARITY_CASES = [
    {"name": "revision 1", "amount": 0.8, "tilt": 0.25, "boost": 3.0, "cut": 3.0, "low": 300.0, "high": 20000.0,
     "curve": [0.0] * 64, "revision": 1},
    {"name": "revision 2 with Match EQ", "amount": 1.0, "tilt": -0.5, "boost": 2.0, "cut": 4.0, "low": 400.0,
     "high": 3500.0, "curve": [(j - 32) / 6.0 for j in range(64)], "revision": 2},
]


DYNEQ_FRAMES, DYNEQ_STEP = 16000, 40
CLARITY_FRAMES, CLARITY_STEP = 3000, 10


def main():
    # The inputs are rebuilt by the test from the same recipes (dyneq_signal, clarity_signal);
    # every STEP-th output frame is stored, with 12 significant digits.
    def every(v, step):
        return [float("%.12g" % u) for u in v[::step]]

    doc = {"dyneq": {"fs": 44100.0, "frames": DYNEQ_FRAMES, "step": DYNEQ_STEP, "cases": []},
           "clarity": {"fs": 8000.0, "frames": CLARITY_FRAMES, "step": CLARITY_STEP, "cases": []}}
    fs = doc["dyneq"]["fs"]
    x = dyneq_signal(fs, DYNEQ_FRAMES)
    for case in DYNEQ_CASES:
        y, peaks = dynamic_eq(x, fs, case)
        doc["dyneq"]["cases"].append({"settings": case, "left": every(y[0], DYNEQ_STEP),
                                      "right": every(y[1], DYNEQ_STEP), "reduction_db": peaks})
    fs = doc["clarity"]["fs"]
    x = clarity_signal(fs, CLARITY_FRAMES)
    for case in CLARITY_CASES:
        y = clarity(x, fs, case["amount"], case["tilt"], case["boost"], case["cut"], case["low"], case["high"],
                    case["curve"], case["revision"])
        doc["clarity"]["cases"].append({"settings": case, "left": every(y[0], CLARITY_STEP),
                                        "right": every(y[1], CLARITY_STEP)})
    print(json.dumps(doc))


if __name__ == "__main__":
    main()
