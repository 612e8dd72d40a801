#!/usr/bin/env python3
"""Whole-process speed of quillfen-measure against Debian's libebur128 (I | LRA | TRUE_PEAK).

Builds the shared reference programmes and the libebur128 driver (gen_bench_signal.c and
r128_bench.c of the shared bench folder) into a work folder, makes the 60 s full-scale sines
with sox, and then, case by case, runs the two programs alternately (ours, then the peer,
`--pairs` times) on the same file from the page cache. It reports the medians of wall time
and of CPU time (user + system) of both, the speed ratio (the peer's median wall time over
ours: above 1 we are faster), and the load average around each case, since the machine may
be shared. Single-core cases run both programs restricted to one CPU (as `taskset -c N`
does) and show what the cheaper work alone gains.

With `--busy`, one busy process per CPU this script may run on (`sh -c 'while :; do :; done'`,
each pinned to its CPU) runs through every case: a machine whose every core is taken. The
script starts them before the first case and ends them after the last, also on an error or
an interrupt. `--instruction-set` keeps quillfen-measure's kernels to one instance.
`--one-thread` also times quillfen-measure with `--threads 1` in each pair (a triple then:
ours, the peer, ours on one thread) and reports its median wall time and our speed against
it, the same pass on one thread under the same load.

With `--check-json`, every case's JSON is also compared, key by key except the timing keys,
with a run of quillfen-measure with `--threads 1`, and with `--baseline DIR` with the JSON
files a previous build wrote there through `--save-json DIR`.

    bench/compare_with_libebur128.py --measure build/bench/quillfen-measure [--pairs 7]
        [--busy] [--instruction-set avx2] [--one-thread]

Needs: cc, pkg-config, libebur128-dev and sox (all named by scripts/install-deps).
"""
import argparse
import json
import math
import os
import resource
import signal
import statistics
import subprocess
import sys
import time

TIMING_KEYS = {"scanMilliseconds", "scanSpeed", "xRealtime"}
SINE_FREQUENCIES = (997, 10000, 19200)
SINE_SECONDS = 60
PROGRAMME_SECONDS = 600


def find_shared_bench(repo):
    candidates = [os.environ.get("QUILLFEN_SHARED_BENCH", ""),
                  os.path.join(repo, "..", "shared", "bench"),
                  os.path.join(repo, "..", "..", "shared", "bench")]
    for c in candidates:
        if c and os.path.isfile(os.path.join(c, "r128_bench.c")):
            return os.path.abspath(c)
    sys.exit("cannot find the shared bench folder (r128_bench.c); set QUILLFEN_SHARED_BENCH")


def run_checked(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


def prepare_inputs(shared, work):
    os.makedirs(work, exist_ok=True)
    gen = os.path.join(work, "gen_bench_signal")
    peer = os.path.join(work, "r128_bench")
    if not os.path.exists(gen):
        run_checked(["cc", "-O2", "-o", gen, os.path.join(shared, "gen_bench_signal.c"), "-lm"])
    if not os.path.exists(peer):
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "libebur128"], check=True,
                               capture_output=True, text=True).stdout.split()
        run_checked(["cc", "-O2", "-o", peer, os.path.join(shared, "r128_bench.c")] + flags + ["-lm"])

    files = {}
    for style in ("dynamic", "hot"):
        path = os.path.join(work, f"{style}{PROGRAMME_SECONDS}.wav")
        if not os.path.exists(path):
            run_checked([gen, path, str(PROGRAMME_SECONDS), "48000", "1", style])
        files[style] = path
    for f in SINE_FREQUENCIES:
        path = os.path.join(work, f"sine{f}-{SINE_SECONDS}s.wav")
        if not os.path.exists(path):
            # Full scale (0.999) with 10 ms half-sine fades at both ends, 32-bit float.
            run_checked(["sox", "-D", "-n", "-r", "48000", "-b", "32", "-e", "floating-point", "-c", "2", path,
                         "synth", str(SINE_SECONDS), "sine", str(f), "vol", "0.999",
                         "fade", "h", "0.01", str(SINE_SECONDS), "0.01"])
        files[f"sine{f}"] = path
    return peer, files


def timed_run(args, cpu=None):
    """Runs a command to its end; returns (wall seconds, stdout). Its CPU time is read by the
    caller from the children's resource usage, which grows when the child is reaped."""
    def pin():
        if cpu is not None:
            os.sched_setaffinity(0, {cpu})
    start = time.perf_counter()
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=pin)
    out, err = proc.communicate()
    wall = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({proc.returncode}): {err.decode(errors='replace')}")
    return wall, out.decode()


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def measure_case(ours, peer, pairs, cpu, one_thread=None):
    """Alternates ours, the peer and (when given) ours on one thread, `pairs` times."""
    runs = [(ours, [], []), (peer, [], [])]
    if one_thread:
        runs.append((one_thread, [], []))
    load_before = os.getloadavg()
    ours_json = None
    for _ in range(pairs):
        for args, walls, cpus in runs:
            before = children_cpu()
            wall, out = timed_run(args, cpu)
            cpus.append(children_cpu() - before)
            walls.append(wall)
            if args is ours:
                ours_json = out
    load_after = os.getloadavg()
    (_, ours_wall, ours_cpu), (_, peer_wall, peer_cpu) = runs[0], runs[1]
    result = {
        "ours_wall": statistics.median(ours_wall), "ours_cpu": statistics.median(ours_cpu),
        "peer_wall": statistics.median(peer_wall), "peer_cpu": statistics.median(peer_cpu),
        "pair_ratio": statistics.median(p / o for p, o in zip(peer_wall, ours_wall)),
        "load": (load_before[0], load_after[0]), "json": ours_json,
    }
    if one_thread:
        one_wall, one_cpu = runs[2][1], runs[2][2]
        result["one_wall"] = statistics.median(one_wall)
        result["one_cpu"] = statistics.median(one_cpu)
        result["one_ratio"] = statistics.median(t / o for t, o in zip(one_wall, ours_wall))
    return result


class BusyCores:
    """One busy shell loop per CPU, each pinned to its CPU, for the life of a with block."""

    def __init__(self, cpus):
        self.cpus = sorted(cpus)
        self.procs = []

    def __enter__(self):
        try:
            for cpu in self.cpus:
                self.procs.append(subprocess.Popen(
                    ["sh", "-c", "while :; do :; done"], stdin=subprocess.DEVNULL,
                    preexec_fn=lambda c=cpu: os.sched_setaffinity(0, {c})))
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
        for proc in self.procs:
            proc.wait()
        self.procs = []
        return False


def figures_of(json_text):
    value = json.loads(json_text)
    return {k: v for k, v in value.items() if k not in TIMING_KEYS}


def differences(a, b):
    diffs = []
    for key in sorted(set(a) | set(b)):
        if a.get(key) != b.get(key):
            diffs.append(f"{key}: {a.get(key)!r} != {b.get(key)!r}")
    return diffs


def main():
    repo = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--measure", default=os.path.join(repo, "build", "bench", "quillfen-measure"))
    parser.add_argument("--work", default="/tmp/quillfen-bench", help="folder for the programmes and the peer driver")
    parser.add_argument("--pairs", type=int, default=7, help="alternating pairs per case (at least 5)")
    parser.add_argument("--threads", type=int, default=0, help="worker count for quillfen-measure (0: its own choice)")
    parser.add_argument("--instruction-set", default=None, choices=("baseline", "avx2", "avx512"),
                        help="keep quillfen-measure's kernels to this instance, as on a processor without the wider ones")
    parser.add_argument("--cpu", type=int, default=None, help="CPU for the single-core cases (default: the last one)")
    parser.add_argument("--cases", default="all", help="comma-separated case names, or all")
    parser.add_argument("--busy", action="store_true",
                        help="run every case with one busy process per CPU of the affinity mask")
    parser.add_argument("--one-thread", action="store_true",
                        help="also time quillfen-measure --threads 1 in each pair and report our speed against it")
    parser.add_argument("--check-json", action="store_true", help="compare every case's figures with --threads 1")
    parser.add_argument("--save-json", default=None, help="folder to write every case's JSON to")
    parser.add_argument("--baseline", default=None, help="folder of JSON written by --save-json to compare with")
    args = parser.parse_args()
    if args.pairs < 1:
        sys.exit("--pairs must be positive")

    shared = find_shared_bench(repo)
    peer, files = prepare_inputs(shared, args.work)
    single_cpu = args.cpu if args.cpu is not None else max(os.sched_getaffinity(0))

    # name, file, mode, pinned to one CPU
    cases = [("batch-dynamic", "dynamic", "batch", False), ("batch-hot", "hot", "batch", False),
             ("full-dynamic", "dynamic", "full", False)]
    cases += [(f"batch-sine{f}", f"sine{f}", "batch", False) for f in SINE_FREQUENCIES]
    cases += [("batch-dynamic-1cpu", "dynamic", "batch", True), ("batch-hot-1cpu", "hot", "batch", True)]
    if args.cases != "all":
        wanted = set(args.cases.split(","))
        cases = [c for c in cases if c[0] in wanted]

    # Page cache: read every file once.
    for path in set(files[c[1]] for c in cases):
        with open(path, "rb") as f:
            while f.read(1 << 24):
                pass

    # A terminating signal ends the busy processes as an interrupt would.
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, lambda *_: sys.exit("terminated"))
    busy_cpus = os.sched_getaffinity(0) if args.busy else set()
    with BusyCores(busy_cpus):
        return run_cases(args, cases, files, peer, single_cpu, len(busy_cpus))


def ours_command(args, mode, path, threads):
    command = [args.measure, "--mode", mode]
    if threads > 0:
        command += ["--threads", str(threads)]
    if args.instruction_set:
        command += ["--instruction-set", args.instruction_set]
    return command + [path]


def run_cases(args, cases, files, peer, single_cpu, busy_count):
    print(f"machine: {os.cpu_count()} CPUs; quillfen-measure --threads {args.threads or 'auto'} "
          f"--instruction-set {args.instruction_set or 'auto'}; "
          f"{args.pairs} alternating pairs per case; single-core cases on CPU {single_cpu}"
          + (f"; {busy_count} busy processes, one per CPU" if busy_count else ""))
    one_columns = " ours 1 thread wall s | ours 1 thread CPU s | speed against 1 thread |" if args.one_thread else ""
    print("| case | ours wall s | ours CPU s | libebur128 wall s | libebur128 CPU s | speed ratio | pair ratio |"
          + one_columns + " load 1 min |")
    print("|---|---|---|---|---|---|---|" + ("---|---|---|" if args.one_thread else "") + "---|")
    failures = 0
    for name, key, mode, pinned in cases:
        path = files[key]
        ours = ours_command(args, mode, path, args.threads)
        peer_args = [peer, "full", path]
        cpu = single_cpu if pinned else None
        # On one CPU the pass runs on one thread anyway.
        one_thread = ours_command(args, mode, path, 1) if args.one_thread and not pinned else None
        # One warm-up run each.
        timed_run(ours, cpu)
        timed_run(peer_args, cpu)
        r = measure_case(ours, peer_args, args.pairs, cpu, one_thread)
        ratio = r["peer_wall"] / r["ours_wall"]
        one_cells = ""
        if args.one_thread:
            one_cells = (f" {r['one_wall']:.3f} | {r['one_cpu']:.3f} | {r['one_ratio']:.2f}x |" if one_thread
                         else " - | - | - |")
        print(f"| {name} | {r['ours_wall']:.3f} | {r['ours_cpu']:.3f} | {r['peer_wall']:.3f} | {r['peer_cpu']:.3f} "
              f"| {ratio:.2f}x | {r['pair_ratio']:.2f}x |{one_cells} {r['load'][0]:.1f} -> {r['load'][1]:.1f} |", flush=True)

        figures = figures_of(r["json"])
        if args.save_json:
            os.makedirs(args.save_json, exist_ok=True)
            with open(os.path.join(args.save_json, f"{key}-{mode}.json"), "w") as f:
                f.write(r["json"])
        if args.baseline:
            with open(os.path.join(args.baseline, f"{key}-{mode}.json")) as f:
                diffs = differences(figures_of(f.read()), figures)
            if diffs:
                failures += 1
                print(f"  {name}: differs from the baseline: " + "; ".join(diffs))
        if args.check_json:
            _, single = timed_run([args.measure, "--mode", mode, "--threads", "1", path])
            diffs = differences(figures_of(single), figures)
            if diffs:
                failures += 1
                print(f"  {name}: differs from --threads 1: " + "; ".join(diffs))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
