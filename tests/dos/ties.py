"""Why a pixel can differ between a PC and DOSBox: DOSBox emulates the x87 with binary64, so a
formula whose inside should carry a 64-bit significand is rounded to 53 bits at every step.
That changes a sample value only where the exact real result of the blend is a whole number,
which truncation then meets from one side or the other: a tie.

For one pixel this module works out its 16 samples twice, once as a PC does (every operation
rounded to a 64-bit significand, the named quantities to binary64) and once as DOSBox does
(binary64 throughout), from the programs' own constants and lens tables. Python's float is
binary64 with a correctly rounded square root, and the lens tables come out the same in either
precision, so they are built here in binary64."""

import math
import struct
from fractions import Fraction


def binary32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def from_bits(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


PROFILES = {
    "sphere640": dict(half_width=1280, half_height=960, radius=800,
                      inverse_index=from_bits(0x3F36DB6E), dark=3, light=15, rule="LinearMix",
                      mix_divisor=1280000.0, mix_base="0.1"),
    "sphere320": dict(half_width=640, half_height=400, radius=396,
                      inverse_index=from_bits(0x3F2AAAAB), dark=0, light=255, rule="WeightedSum",
                      mix_divisor=156816.0, transmit_gain="0.9", mirror_offset="0.5",
                      mirror_gain="1.5"),
}


def lens_tables(profile):
    radius = profile["radius"]
    d = 1.0
    epsilon = from_bits(0x358637BD)
    refraction, mirror = [], []
    for i in range(radius):
        r = i / radius
        r_squared = r * r
        cos_alpha = math.sqrt(1 - r_squared)
        sin_beta = profile["inverse_index"] * r
        w = 1 - sin_beta * sin_beta
        cos_beta = math.sqrt(w) if w > 0 else 0.0
        a = r * cos_beta - sin_beta * cos_alpha
        b = cos_alpha * cos_beta + r * sin_beta
        k = 2 * cos_beta
        z = cos_alpha - k * b
        v = 1 - k * a
        deviation = ((((d + z) * 2) * a) * b) / r if r > epsilon else 0.0
        refraction.append(binary32(v + deviation))
        if r_squared > 0.5:
            e = 2 * r * cos_alpha
            f = cos_alpha * cos_alpha - r * r
            mirror.append(binary32(1 - (((d + cos_alpha) * e) / f) / r))
        else:
            mirror.append(0.0)
    return refraction, mirror


def truncate(value):
    return int(value)  # toward zero, for a float or a Fraction


def rounded(value, bits):
    """value (a Fraction) rounded to a significand of bits bits, to nearest, ties to even."""
    if value == 0:
        return value
    sign = -1 if value < 0 else 1
    magnitude = abs(value)
    exponent = magnitude.numerator.bit_length() - magnitude.denominator.bit_length()
    if Fraction(2) ** exponent > magnitude:
        exponent -= 1
    scale = Fraction(2) ** (bits - 1 - exponent)
    scaled = magnitude * scale
    whole = scaled.numerator // scaled.denominator
    rest = scaled - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    return sign * whole / scale


def extended(value):
    return rounded(value, 64)


def double(value):
    return rounded(value, 53)


def checker(profile, u, v):
    def quarter(c):
        return -((-c) // 4) if c < 0 else c // 4
    a = quarter(u) + 10
    b = quarter(v) + 15
    return profile["light"] if (a ^ b) & 0x40 else profile["dark"]


def scaled(factor, coordinate):
    # the product of a binary32 factor and a 16-bit coordinate is exact in binary64
    return (truncate(factor * coordinate) + 0x8000) % 0x10000 - 0x8000


class Pixels:
    def __init__(self, program):
        self.profile = PROFILES[program]
        self.refraction, self.mirror = lens_tables(self.profile)

    def colours(self, x, y):
        """The refracted and mirrored colour of a sample on the disc."""
        index = math.isqrt(x * x + y * y)
        refraction, mirror = self.refraction[index], self.mirror[index]
        c1 = checker(self.profile, scaled(refraction, x), scaled(refraction, y))
        c2 = 0 if mirror == 0 else checker(self.profile, scaled(mirror, x), scaled(mirror, y))
        return c1, c2

    def sample(self, x, y):
        """(PC value, DOSBox value, exact real blend) of the sample at (x, y); the exact blend
        is None off the disc, where both take the board's value."""
        p = self.profile
        r_squared = x * x + y * y
        if r_squared >= p["radius"] ** 2:
            value = checker(p, x, y)
            return value, value, None
        c1, c2 = self.colours(x, y)
        q = Fraction(r_squared) / Fraction(p["mix_divisor"])
        if p["rule"] == "LinearMix":
            base = Fraction(float(p["mix_base"]))
            t = double(extended(extended(q) + base))
            pc = truncate(extended((c2 - c1) * t + c1))
            ratio = r_squared / p["mix_divisor"]
            dosbox = truncate((c2 - c1) * (ratio + float(p["mix_base"])) + c1)
            exact = (c2 - c1) * (q + Fraction(p["mix_base"])) + c1
        else:
            gain, offset, mirror_gain = (Fraction(float(p[k])) for k in
                                         ("transmit_gain", "mirror_offset", "mirror_gain"))
            ratio_pc = extended(q)
            w1 = double(extended(extended(1 - ratio_pc) * gain))
            w2 = double(extended(extended(ratio_pc - offset) * mirror_gain))
            pc = truncate(extended(extended(c1 * w1) + extended(c2 * w2)))
            ratio = r_squared / p["mix_divisor"]
            w1f = (1 - ratio) * float(p["transmit_gain"])
            w2f = (ratio - float(p["mirror_offset"])) * float(p["mirror_gain"])
            dosbox = truncate(c1 * w1f + c2 * w2f)
            exact = (c1 * (1 - q) * Fraction(p["transmit_gain"])
                     + c2 * (q - Fraction(p["mirror_offset"])) * Fraction(p["mirror_gain"]))
        return pc, dosbox, exact

    def pixel(self, column, row):
        """(PC value, DOSBox value, [exact blends of the samples that differ])."""
        p = self.profile
        x0 = -p["half_width"] + 4 * column
        y0 = -p["half_height"] + 4 * row
        pc_sum = dosbox_sum = 0
        differing = []
        for sx in range(x0, x0 + 4):
            for sy in range(y0, y0 + 4):
                pc, dosbox, exact = self.sample(sx, sy)
                pc_sum += pc
                dosbox_sum += dosbox
                if pc != dosbox:
                    differing.append(exact)
        return pc_sum // 16, dosbox_sum // 16, differing


def explain(program, column, row, reference_value, captured_values):
    """None when the pixel at (column, row) differs by ties alone: the PC model gives
    sphere-render's value, the binary64 model gives a value that shows the captured colour, and
    every sample in which the two differ has a whole-number exact blend. Otherwise the reason."""
    pc, dosbox, differing = Pixels(program).pixel(column, row)
    if pc != reference_value:
        return f"the PC model gives {pc}, sphere-render {reference_value}"
    if dosbox not in captured_values:
        return f"binary64 gives {dosbox}, but the capture shows one of {captured_values}"
    if not differing:
        return "no sample differs between the two precisions"
    for exact in differing:
        if exact is None or exact.denominator != 1:
            return f"a differing sample's exact blend is {exact}, not a whole number"
    return None
