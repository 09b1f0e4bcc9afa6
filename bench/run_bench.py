"""The benchmark behind `make bench`: whole unattended updates against a
download with curl plus an extraction with unzip or bsdtar.

For each archive the updater (the release build) and the two baselines run
in turn, several rounds, each into a fresh directory, against one local nginx
with HTTP/2 over TLS. The figures go to standard output and into
bench/results.md between the markers, so that a slowdown shows in review.

Nothing here fails on a time: the goals are reported as met or missed.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import datetime
import os
import pathlib
import platform
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from servers import Nginx, TestCA  # noqa: E402

MIB = 1 << 20
# Bumped whenever the generated content changes, so cached archives of an
# older generator are not taken for the new ones.
GENERATOR_VERSION = 1
SEED = 8
BLOCK_COUNT = 16
ENTRY_TIME = (2025, 3, 1, 10, 0, 0)
# The installed program is older than every entry (the run compares the
# archive's first entry with it).
INSTALLED_TIME = datetime.datetime(2024, 1, 5, 13, 45, 7, 250000)
SUCCESS = b" Programmupdate war erfolgreich."
MARK_BEGIN = "<!-- bench:begin (written by bench/run_bench.py) -->"
MARK_END = "<!-- bench:end -->"


# --- archives -----------------------------------------------------------------

def _vocabulary(rng: random.Random) -> list[str]:
    # Words of English-like letter frequencies and lengths: deflate gets
    # about 2.3 to 1 out of their text, like program data and resources.
    letters = "etaoinshrdlcumwfgypbvkjxqz"
    weights = [12, 9, 8, 7.5, 7, 6.7, 6.3, 6, 5.9, 4.3, 4, 2.8, 2.8, 2.4, 2.4,
               2.2, 2, 2, 1.9, 1.5, 1, 0.8, 0.15, 0.15, 0.1, 0.07]
    lengths = [1, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 9, 10, 11, 12]
    words: set[str] = set()
    while len(words) < 4000:
        words.add("".join(rng.choices(letters, weights, k=rng.choice(lengths))))
    return sorted(words)


def text_blocks() -> list[bytes]:
    """BLOCK_COUNT blocks of 1 MiB of pseudo-random words, fixed by SEED.
    Large contents are made of these blocks: deflate sees only 32 KiB back,
    so a repeated block compresses no better than a new one, and making
    text is the slow part."""
    rng = random.Random(SEED)
    vocabulary = _vocabulary(rng)
    blocks = []
    for _ in range(BLOCK_COUNT):
        words = rng.choices(vocabulary, k=190000)
        for i in range(0, len(words), 13):
            words[i] = words[i].capitalize() + rng.choice((".", ",", ";\n", ".\n"))
        blocks.append(" ".join(words).encode("ascii")[:MIB])
    return blocks


# Entries without their own level get zlib's default, which is level 6.
def _entry(name: str) -> zipfile.ZipInfo:
    info = zipfile.ZipInfo(name, date_time=ENTRY_TIME)
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def _add_main_program(archive: zipfile.ZipFile, blocks: list[bytes]) -> None:
    # The main program entry comes last, as the update run expects.
    archive.writestr(_entry("VXMain.exe"), b"Valdorinex bench build\n" + blocks[0],
                     compresslevel=6)


def write_big(path: pathlib.Path, blocks: list[bytes]) -> None:
    """One entry of 200 MiB, then the main program."""
    rng = random.Random(SEED + 1)
    with zipfile.ZipFile(path, "w") as archive:
        with archive.open(_entry("VXData.bin"), "w") as out:
            for _ in range(200):
                block = blocks[rng.randrange(len(blocks))]
                cut = rng.randrange(len(block))
                out.write(block[cut:] + block[:cut])
        _add_main_program(archive, blocks)


def _slices(blocks: list[bytes], rng: random.Random, count: int, low: int, high: int):
    for _ in range(count):
        size = rng.randint(low, high)
        block = blocks[rng.randrange(len(blocks))]
        at = rng.randrange(len(block) - size)
        yield block[at:at + size]


def write_many(path: pathlib.Path, blocks: list[bytes], count: int,
               low: int, high: int, seed: int) -> None:
    """`count` entries in all, sizes from `low` to `high` bytes, flat names
    (the run writes no directories), then the main program as the last."""
    rng = random.Random(seed)
    with zipfile.ZipFile(path, "w") as archive:
        for i, data in enumerate(_slices(blocks, rng, count - 1, low, high), 1):
            archive.writestr(_entry(f"VXRes{i:05d}.dat"), data, compresslevel=6)
        _add_main_program(archive, blocks)


ARCHIVES = {
    # name: (description, writer)
    "big": ("1 entry of 200 MiB (+ VXMain.exe)", write_big),
    "many": ("5,000 entries, about 100 MiB",
             lambda p, b: write_many(p, b, 5000, 1024, 40 * 1024, SEED + 2)),
    "small": ("20,000 small entries",
              lambda p, b: write_many(p, b, 20000, 64, 2048, SEED + 3)),
}


def _make_archive(name: str, path: pathlib.Path, blocks: list[bytes]) -> str:
    partial = path.with_suffix(".part")
    ARCHIVES[name][1](partial, blocks)
    partial.rename(path)
    return name


def prepare_archives(data_dir: pathlib.Path, names: list[str]) -> dict[str, pathlib.Path]:
    """The archives, generated once and kept in `data_dir`."""
    data_dir.mkdir(parents=True, exist_ok=True)
    paths = {n: data_dir / f"{n}-v{GENERATOR_VERSION}.zip" for n in names}
    missing = [n for n in names if not paths[n].exists()]
    if missing:
        started = time.monotonic()
        print(f"bench: generating {', '.join(missing)} in {data_dir} ...", flush=True)
        blocks = text_blocks()
        workers = max(1, min(len(missing), os.cpu_count() or 1))
        with concurrent.futures.ProcessPoolExecutor(workers) as pool:
            for done in pool.map(_make_archive, missing,
                                 [paths[n] for n in missing],
                                 [blocks] * len(missing)):
                print(f"bench:   {done} ready", flush=True)
        print(f"bench: generated in {time.monotonic() - started:.0f} s", flush=True)
    return paths


def archive_facts(path: pathlib.Path) -> dict:
    with zipfile.ZipFile(path) as archive:
        infos = archive.infolist()
    return {
        "entries": len(infos),
        "size": path.stat().st_size,
        "unpacked": sum(i.file_size for i in infos),
    }


# --- measuring ----------------------------------------------------------------

class Measure:
    def __init__(self, wall: float, cpu: float, rss_kib: int, ok: bool, note: str = ""):
        self.wall = wall
        self.cpu = cpu
        self.rss_kib = rss_kib
        self.ok = ok
        self.note = note


def run_measured(args, cwd, env) -> tuple[Measure, bytes]:
    """Runs a command under GNU time: wall time, CPU time (user + system, its
    children included) and peak resident memory from the kernel's
    accounting. The small `time` process stands between, because a program
    started straight from this one would report this interpreter's memory:
    the kernel carries the peak of the image it replaces into the new one."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as figures:
        started = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-q", "-o", figures.name, "-f", "%x %U %S %M",
                               *args], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wall = time.perf_counter() - started
        fields = figures.read().split()
    if len(fields) < 4:
        return Measure(wall, 0.0, 0, False, "no figures from /usr/bin/time"), proc.stderr
    status, user, system, rss_kib = int(fields[0]), float(fields[1]), float(fields[2]), \
        int(fields[3])
    return Measure(wall, user + system, rss_kib, status == 0 and proc.returncode == 0), \
        proc.stderr


def set_mtime(path: pathlib.Path, when: datetime.datetime) -> None:
    seconds = int(time.mktime(when.timetuple()))
    ns = seconds * 1_000_000_000 + when.microsecond * 1000
    os.utime(path, ns=(ns, ns))


class Bench:
    def __init__(self, updater: pathlib.Path, work: pathlib.Path, ca: TestCA,
                 nginx: Nginx, served: pathlib.Path):
        self.updater = updater
        self.work = work
        self.ca = ca
        self.nginx = nginx
        self.served = served
        self.base_env = {k: v for k, v in os.environ.items() if not k.startswith("VX_")}

    @property
    def url(self) -> str:
        return f"https://{self.nginx.host}/Update/Valdorinex/VXMain.zip"

    def publish(self, archive: pathlib.Path) -> None:
        if self.served.is_symlink() or self.served.exists():
            self.served.unlink()
        self.served.symlink_to(archive)

    def _fresh(self, label: str) -> pathlib.Path:
        directory = pathlib.Path(tempfile.mkdtemp(prefix=label + "-", dir=self.work))
        return directory

    def run_updater(self) -> Measure:
        run_dir = self._fresh("updater")
        install = run_dir / "Valdorinex"
        install.mkdir()
        shutil.copy2(self.updater, install / "updater")
        self.ca.install(install)
        (install / "VXMain.exe").write_bytes(b"Valdorinex 1.4\n")
        set_mtime(install / "VXMain.exe", INSTALLED_TIME)
        env = dict(self.base_env, VX_SCREEN="headless", VX_UPDATE_HOST=self.nginx.host)
        measure, stderr = run_measured([str(install / "updater"), "//AUTO"], run_dir, env)
        log = run_dir / "Updater.log"
        text = log.read_bytes() if log.exists() else b""
        main = install / "VXMain.exe"
        if SUCCESS not in text or not main.exists() or \
                not main.read_bytes().startswith(b"Valdorinex bench build"):
            measure.ok = False
            measure.note = (text.decode("cp437", "replace")[-300:] +
                            stderr.decode(errors="replace")[-300:]).strip()
        shutil.rmtree(run_dir)
        return measure

    def run_baseline(self, extract: str) -> Measure:
        run_dir = self._fresh(extract)
        target = run_dir / "out"
        target.mkdir()
        archive = run_dir / "VXMain.zip"
        fetch = f"curl -s --http2 --cacert {self.ca.cert} -o {archive} {self.url}"
        if extract == "unzip":
            command = f"{fetch} && unzip -o -q {archive} -d {target}"
        else:
            command = f"{fetch} && bsdtar -xf {archive} -C {target}"
        measure, stderr = run_measured(["/bin/sh", "-c", command], run_dir, self.base_env)
        if not (target / "VXMain.exe").exists():
            measure.ok = False
        if not measure.ok:
            measure.note = stderr.decode(errors="replace")[-300:].strip()
        shutil.rmtree(run_dir)
        return measure


CONTENDERS = ("updater", "unzip", "bsdtar")


def bench_archive(bench: Bench, archive: pathlib.Path, rounds: int) -> dict[str, list[Measure]]:
    bench.publish(archive)
    # One unmeasured fetch puts the archive into the page cache for every
    # contender alike.
    subprocess.run(["curl", "-s", "--http2", "--cacert", str(bench.ca.cert), "-o",
                    "/dev/null", bench.url], check=False)
    results: dict[str, list[Measure]] = {c: [] for c in CONTENDERS}
    for round_number in range(rounds):
        # The order turns each round, so that no contender always runs
        # after the same one.
        order = CONTENDERS[round_number % 3:] + CONTENDERS[:round_number % 3]
        for contender in order:
            if contender == "updater":
                measure = bench.run_updater()
            else:
                measure = bench.run_baseline(contender)
            results[contender].append(measure)
            state = "" if measure.ok else f"  FAILED: {measure.note}"
            print(f"bench:   {contender:8} round {round_number + 1}: "
                  f"{measure.wall:7.2f} s wall, {measure.cpu:7.2f} s cpu, "
                  f"{measure.rss_kib / 1024:7.1f} MiB peak{state}", flush=True)
    return results


def bench_listing(list_bench: pathlib.Path, archive: pathlib.Path, rounds: int) -> dict:
    """The listing: ListDetailed in one process (its own timing, and the
    whole process) against the whole `unzip -Z1` process."""
    inner: list[float] = []
    process: list[float] = []
    unzip: list[float] = []
    for _ in range(rounds):
        started = time.perf_counter()
        out = subprocess.run([str(list_bench), str(archive), "1"], capture_output=True,
                             text=True, check=True).stdout
        process.append(time.perf_counter() - started)
        inner.append(float(out.split()[3]) / 1000)
        started = time.perf_counter()
        subprocess.run(["unzip", "-Z1", str(archive)], stdout=subprocess.DEVNULL, check=True)
        unzip.append(time.perf_counter() - started)
    return {"inner": statistics.median(inner), "process": statistics.median(process),
            "unzip": statistics.median(unzip)}


# --- reporting ----------------------------------------------------------------

def _first_line(command: list[str]) -> str:
    try:
        out = subprocess.run(command, capture_output=True, text=True).stdout
        out = out or subprocess.run(command, capture_output=True, text=True).stderr
    except OSError:
        return "missing"
    return out.strip().splitlines()[0] if out.strip() else "?"


def machine() -> list[str]:
    cpu = "unknown"
    for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
    mem = "unknown"
    for line in pathlib.Path("/proc/meminfo").read_text().splitlines():
        if line.startswith("MemTotal:"):
            mem = f"{int(line.split()[1]) / 1024 / 1024:.1f} GiB"
    load = os.getloadavg()
    commit = subprocess.run(["git", "-C", str(ROOT), "rev-parse", "--short", "HEAD"],
                            capture_output=True, text=True).stdout.strip() or "?"
    return [
        f"- Date: {datetime.datetime.now().strftime('%Y-%m-%d %H:%M')}",
        f"- Commit: {commit} (working tree as built)",
        f"- CPU: {cpu}, {os.cpu_count()} logical CPUs (nproc)",
        f"- Memory: {mem}; kernel {platform.release()}",
        f"- Load average at start: {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} "
        "(above 0 means other work shared the machine)",
        f"- Tools: {_first_line(['curl', '--version'])}; "
        f"{_first_line(['unzip', '-v'])}; {_first_line(['bsdtar', '--version'])}; "
        f"{_first_line(['/usr/sbin/nginx', '-v'])}",
    ]


def _mib(size: float) -> str:
    return f"{size / MIB:.1f}"


def report(facts: dict, results: dict, listing: dict | None, rounds: dict) -> list[str]:
    lines = [
        "| Archive | Entries | Archive MiB | Unpacked MiB | Rounds | Updater s | "
        "unzip s | bsdtar s | Updater / faster | Updater CPU s | unzip CPU s | "
        "bsdtar CPU s | Updater peak MiB | Limit MiB | Time goal | Memory goal |",
        "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|---|---|",
    ]
    failures = []
    for name, per in results.items():
        fact = facts[name]
        med = {c: statistics.median(m.wall for m in per[c]) for c in CONTENDERS}
        cpu = {c: statistics.median(m.cpu for m in per[c]) for c in CONTENDERS}
        peak = max(m.rss_kib for m in per["updater"]) * 1024
        limit = fact["size"] + 32 * MIB
        faster = min(med["unzip"], med["bsdtar"])
        ratio = med["updater"] / faster
        for c in CONTENDERS:
            failures += [f"{name}/{c}: {m.note}" for m in per[c] if not m.ok]
        lines.append(
            f"| {name}: {ARCHIVES[name][0]} | {fact['entries']} | {_mib(fact['size'])} | "
            f"{_mib(fact['unpacked'])} | {rounds[name]} | {med['updater']:.2f} | "
            f"{med['unzip']:.2f} | {med['bsdtar']:.2f} | {ratio:.2f} | "
            f"{cpu['updater']:.2f} | {cpu['unzip']:.2f} | {cpu['bsdtar']:.2f} | "
            f"{_mib(peak)} | {_mib(limit)} | {'met' if ratio <= 1 else 'MISSED'} | "
            f"{'met' if peak <= limit else 'MISSED'} |")
    lines.append("")
    lines.append("Times are medians of wall time for the whole job: the updater's unattended "
                 "run (download, save, list, extract, report), or `curl` to a file then "
                 "`unzip -o -q` / `bsdtar -xf`. CPU is user + system of the job, children "
                 "included. Peak is the updater's largest resident set over the rounds "
                 "(GNU time %M, the kernel's accounting); the limit is the archive size + 32 MiB.")
    if listing:
        lines += [
            "",
            f"Listing of the {facts['small']['entries']}-entry archive (median of "
            f"{listing['rounds']}):",
            "",
            "| ListDetailed in-process ms | list_bench process ms | `unzip -Z1` process ms "
            "| Goal |",
            "|--:|--:|--:|---|",
            f"| {listing['inner'] * 1000:.1f} | {listing['process'] * 1000:.1f} | "
            f"{listing['unzip'] * 1000:.1f} | "
            f"{'met' if listing['process'] <= listing['unzip'] else 'MISSED'} "
            "(process against process) |",
        ]
    if failures:
        lines += ["", "Failed runs (not counted as valid):", ""]
        lines += [f"- {f}" for f in failures]
    return lines


def write_results(path: pathlib.Path, body: list[str]) -> None:
    block = "\n".join([MARK_BEGIN, *body, MARK_END])
    if path.exists():
        text = path.read_text()
        pattern = re.compile(re.escape(MARK_BEGIN) + ".*?" + re.escape(MARK_END), re.S)
        if pattern.search(text):
            path.write_text(pattern.sub(lambda _: block, text, count=1))
            return
        path.write_text(text.rstrip("\n") + "\n\n" + block + "\n")
        return
    path.write_text("# Benchmark results\n\n## Latest run\n\n" + block + "\n")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("updater", type=pathlib.Path, help="the release build's updater")
    parser.add_argument("--list-bench", type=pathlib.Path, help="the list_bench program")
    parser.add_argument("--data-dir", type=pathlib.Path, default=ROOT / "build" / "bench-data")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--big-rounds", type=int, default=3)
    parser.add_argument("--only", nargs="*", choices=list(ARCHIVES), default=list(ARCHIVES))
    parser.add_argument("--results", type=pathlib.Path, default=ROOT / "bench" / "results.md",
                        help="where the figures go; 'none' writes nothing")
    options = parser.parse_args()

    updater = options.updater.resolve()
    paths = prepare_archives(options.data_dir, options.only)
    facts = {n: archive_facts(p) for n, p in paths.items()}
    description = machine()
    print("\n".join(description), flush=True)

    work = pathlib.Path(tempfile.mkdtemp(prefix="vx-bench-", dir=options.data_dir))
    results, rounds = {}, {}
    listing = None
    try:
        ca = TestCA(work / "ca")
        www = work / "www"
        folder = www / "Update" / "Valdorinex"
        folder.mkdir(parents=True)
        with Nginx(www, ca.issue(), work / "nginx") as nginx:
            bench = Bench(updater, work, ca, nginx, folder / "VXMain.zip")
            for name in options.only:
                rounds[name] = options.big_rounds if name == "big" else options.rounds
                print(f"bench: {name}: {ARCHIVES[name][0]}, {facts[name]['entries']} entries, "
                      f"{_mib(facts[name]['size'])} MiB", flush=True)
                results[name] = bench_archive(bench, paths[name], rounds[name])
        if options.list_bench and "small" in paths:
            listing = bench_listing(options.list_bench, paths["small"], 7)
            listing["rounds"] = 7
    finally:
        shutil.rmtree(work, ignore_errors=True)

    body = ["Machine:", "", *description, "", *report(facts, results, listing, rounds)]
    print()
    print("\n".join(body))
    if str(options.results) != "none":
        write_results(options.results, body)
        print(f"\nbench: figures written to {options.results}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
