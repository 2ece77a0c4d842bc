# 2,000 files in 40 folders, random files of 175 KB, text files of about 100 KB: half random bytes, half text.
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
words = "stream gift like follow vote crowd quiz key jam arena launcher relay webhook score round".split()
for folder in range(40):
    path = os.path.join(root, f"dir{folder:02d}")
    os.makedirs(path, exist_ok=True)
    for i in range(50):
        name = os.path.join(path, f"file{i:02d}")
        if i % 2 == 0:
            with open(name + ".bin", "wb") as f:
                f.write(rng.randbytes(175_000))
        else:
            with open(name + ".txt", "w") as f:
                line_count = 0
                out = []
                size = 0
                while size < 100_000:
                    line = " ".join(rng.choice(words) for _ in range(12)) + f" {rng.randrange(10**6)}\n"
                    out.append(line)
                    size += len(line)
                f.write("".join(out))
