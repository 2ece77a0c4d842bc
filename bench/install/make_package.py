# Writes the files of one benchmark package below a folder; `zip` packs them.
#   many:  2,000 files in 40 folders, 200 MB: random files of 175 KB, text files of about 100 KB
#   one:   one random file of 1.2 GB (stored: it does not compress) and a small program
#   mixed: about 4 GB: two random files of 1.4 GB, 1,040 random files of 1 MB and 3,920
#          text files of 100 KB (slices of one text, which is quicker to make) in 80 folders
# Random files end in .bin, so `zip -n .bin` stores them as real packages do.
import os, random, sys

kind, root = sys.argv[1], sys.argv[2]
rng = random.Random(7)
words = "stream gift like follow vote crowd quiz key jam arena launcher relay webhook score round".split()


def random_file(name, size):
    with open(name, "wb") as f:
        piece = 1 << 24
        for start in range(0, size, piece):
            f.write(rng.randbytes(min(piece, size - start)))


def text_file(name, size):
    out = []
    written = 0
    while written < size:
        line = " ".join(rng.choice(words) for _ in range(12)) + f" {rng.randrange(10**6)}\n"
        out.append(line)
        written += len(line)
    with open(name, "w") as f:
        f.write("".join(out))


def small_program(name):
    with open(name, "w") as f:
        f.write("#!/bin/sh\necho started\n")
    os.chmod(name, 0o755)


def folders(count, files_per_folder, make):
    for folder in range(count):
        path = os.path.join(root, f"dir{folder:02d}")
        os.makedirs(path, exist_ok=True)
        for i in range(files_per_folder):
            make(os.path.join(path, f"file{i:02d}"), i)


os.makedirs(root, exist_ok=True)
if kind == "many":
    folders(40, 50, lambda name, i: random_file(name + ".bin", 175_000) if i % 2 == 0 else text_file(name + ".txt", 100_000))
elif kind == "one":
    random_file(os.path.join(root, "data.bin"), 1_200_000_000)
    small_program(os.path.join(root, "run.sh"))
elif kind == "mixed":
    random_file(os.path.join(root, "level1.bin"), 1_400_000_000)
    random_file(os.path.join(root, "level2.bin"), 1_400_000_000)
    text_file(os.path.join(root, "text.pool"), 4_000_000)
    with open(os.path.join(root, "text.pool")) as f:
        pool = f.read()
    os.remove(os.path.join(root, "text.pool"))

    def mixed_file(name, i):
        if i % 5 == 0:
            random_file(name + ".bin", 1_000_000)
        else:
            start = rng.randrange(len(pool) - 100_000)
            with open(name + ".txt", "w") as f:
                f.write(pool[start : start + 100_000])

    folders(80, 62, mixed_file)
    small_program(os.path.join(root, "run.sh"))
else:
    sys.exit(f"unknown package kind {kind}")
