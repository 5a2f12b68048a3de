#!/usr/bin/env python3
"""Prints the folding constants of the library's seven CRCs with the power of x behind each one,
so that no reader has to trust a hex value: the build computes the same values at compile time
(make_fold_constants in vesk/hash), and this script shows where they come from.

    tools/crc-fold/derive.py [--values] [NAME...]
        NAME: crc16, crc16c, crc16d, crc32, crc32c, crc32k, crc64 (none: all seven)
        --values: one line "NAME j lead trail" per constant pair, in hex, for the test that holds
        the compiled constants against these

A CRC is the remainder of the message, as a polynomial over GF(2), times x^width, modulo the
generator P. Folding moves a 128-bit lane of the message on by 128*j bits in one step: the lane is
H*x^64 + L (H its leading 64 bits, L its trailing ones), and

    (H*x^64 + L) * x^(128j)  ==  H * (x^(128j+64) mod P)  +  L * (x^(128j) mod P)   (mod P)

so two carry-less products by precomputed remainders replace 128*j steps of the bitwise loop, and
the result still has at most 128 bits. The library keeps bits reflected (bit i of a 64-bit word is
the coefficient of x^(63-i), as the CRC's little-endian bytes give them), and the carry-less
product of two reflected 64-bit words comes out one place short; so each constant is the remainder
of one power of x less: x^(128j+63) for the leading half and x^(128j-1) for the trailing half.
"""

import sys

# name: (width, reflected polynomial as in vesk/hash/crc.hpp, what it is)
CRCS = {
    "crc16": (16, 0xA001, "CRC-16/USB"),
    "crc16c": (16, 0x8408, "CCITT polynomial, X-25 form"),
    "crc16d": (16, 0x91A0, "DECT polynomial"),
    "crc32": (32, 0xEDB88320, "the common CRC-32"),
    "crc32c": (32, 0x82F63B78, "Castagnoli"),
    "crc32k": (32, 0xEB31D82E, "Koopman"),
    "crc64": (64, 0xC96C5795D7870F42, "CRC-64/XZ"),
}
# Lanes folded side by side (carryless_fold_lanes).
LANES = 8


def reflect(value, bits):
    return int(format(value, "0%db" % bits)[::-1], 2)


def x_powers_mod(highest, width, low_terms):
    """[x^e mod P for e in 0..highest], P = x^width + low_terms, each an integer with bit d the
    coefficient of x^d: one power of x more is a shift, and x^width is replaced by low_terms."""
    powers = [1]
    for _ in range(highest):
        remainder = powers[-1]
        carry = remainder >> (width - 1) & 1
        remainder = (remainder << 1) & ((1 << width) - 1)
        powers.append(remainder ^ low_terms if carry else remainder)
    return powers


def polynomial_text(width, low_terms):
    terms = ["x^%d" % width] + ["x^%d" % d if d > 1 else ("x" if d == 1 else "1")
                                for d in range(width - 1, -1, -1) if low_terms >> d & 1]
    return " + ".join(terms)


def constants(name):
    """[(j, leading-half constant, trailing-half constant)] as the library stores them."""
    width, reflected, _ = CRCS[name]
    powers = x_powers_mod(128 * LANES + 63, width, reflect(reflected, width))
    return [(j, reflect(powers[128 * j + 63], 64), reflect(powers[128 * j - 1], 64))
            for j in range(1, LANES + 1)]


def derive(name):
    width, reflected, what = CRCS[name]
    low_terms = reflect(reflected, width)
    print("%s (%s): P = %s" % (name, what, polynomial_text(width, low_terms)))
    print("  distance[j-1] moves a lane on by j lanes (128*j bits); words as reflected 64-bit values")
    for j, lead, trail in constants(name):
        print("  j=%d  [0] = x^%-4d mod P = 0x%016x   [1] = x^%-4d mod P = 0x%016x"
              % (j, 128 * j + 63, lead, 128 * j - 1, trail))
    print()


def main():
    args = sys.argv[1:]
    values = "--values" in args
    names = [a for a in args if a != "--values"] or list(CRCS)
    for name in names:
        if name not in CRCS:
            sys.exit("unknown CRC %r; known: %s" % (name, ", ".join(CRCS)))
        if values:
            for j, lead, trail in constants(name):
                print("%s %d %016x %016x" % (name, j, lead, trail))
        else:
            derive(name)


if __name__ == "__main__":
    main()
