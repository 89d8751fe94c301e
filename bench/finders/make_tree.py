#!/usr/bin/env python3
# Builds the benchmark tree: 200 000 files in four directory levels, a mix of real archives
# (made by the tools installed here), pictures, programs and plain files, from templates.
import os
import random
import sys

templates, out, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
random.seed(13)
kinds = []
for name in sorted(os.listdir(templates)):
    with open(os.path.join(templates, name), "rb") as f:
        kinds.append((os.path.splitext(name)[1] or ".dat", f.read()))
# Plain files outnumber the archives on a real disk: a third of the tree is text and data.
plain = [(".txt", b"Ein Brief.\r\n" * 40), (".dat", bytes(random.getrandbits(8) for _ in range(2000))),
         (".doc", b"x" * 5000), (".c", b"int main(void) { return 0; }\n" * 10)]
mix = kinds + plain * max(1, len(kinds) // (2 * len(plain)))
per_leaf = 100
made = 0
level = 0
while made < count:
    a, b, c = level // 200, (level // 20) % 10, level % 20
    leaf = os.path.join(out, "a%02d" % a, "b%d" % b, "ordner%02d" % c)
    os.makedirs(leaf, exist_ok=True)
    for i in range(min(per_leaf, count - made)):
        ext, data = mix[(made + i) % len(mix)]
        with open(os.path.join(leaf, "f%03d%s" % (i, ext)), "wb") as f:
            f.write(data)
    made += per_leaf
    level += 1
