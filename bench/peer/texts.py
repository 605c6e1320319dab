#!/usr/bin/env python3
"""texts.py KIND OUT: writes a benchmark history's texts to OUT, one JSON string a line, newest
first. KIND "mixed": 5,000 texts, mostly short, a tenth of 1-12 KB, one percent of 10-100 KB.
KIND "large": 500 texts of 1-100 KB (a 25 MB history file). The same KIND gives the same texts."""
import json
import random
import sys

WORDS = ("the quick brown fox jumps over lazy dog meeting invoice deadline project release "
         "review server client config update account budget report draft final monday friday "
         "coffee address phone number please thanks error warning build pipeline kernel module "
         "network Berlin London Tokyo Alice Bob Carol Dave Eve").split()


def text(rng, index, size):
    parts, length = ["entry %d:" % index], 0
    while length < size:
        word = rng.choice(WORDS)
        parts.append(word)
        length += len(word) + 1
        if rng.random() < 0.02:
            parts.append("\n")
    return " ".join(parts)[:size]


def main():
    kind, out = sys.argv[1], sys.argv[2]
    rng = random.Random(kind)
    with open(out, "w") as f:
        if kind == "mixed":
            for i in range(5000):
                size = (rng.randint(10_000, 100_000) if i % 100 == 50 else
                        rng.randint(1_000, 12_000) if i % 10 == 5 else rng.randint(12, 200))
                f.write(json.dumps(text(rng, i, size)) + "\n")
        elif kind == "large":
            for i in range(500):
                f.write(json.dumps(text(rng, i, rng.randint(1_000, 100_000))) + "\n")
        else:
            sys.exit("unknown kind " + kind)


main()
