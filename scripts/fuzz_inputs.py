#!/usr/bin/python3
"""Mutation fuzzing of the spreadsheet and PDF readers through the built engine.

    scripts/fuzz_inputs.py ENGINE [COUNT] [JOBS] [SEED]

Builds seed files (the test fixtures: openpyxl, libxlsxwriter-free raw workbooks,
LibreOffice's, reportlab's PDFs, HTML and text saved as .xls, real Excel 97 files), then
runs `ENGINE inspect` on COUNT mutants of them (default 3000, JOBS at a time, default 6).
Mutants flip, insert, delete and repeat bytes; inside a zip workbook they also mutate the
XML of one part and pack it again, which reaches the XML readers instead of the inflater.

An engine built with AddressSanitizer, for example
    cmake -S . -B build-asan -G Ninja -DQUORVEL_BENCHMARKS=OFF -DQUORVEL_DEV_OVERRIDES=ON \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS=-fsanitize=address \
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address && cmake --build build-asan --target quorvel-engine
writes its reports to files (the memory limit is off, since the sanitizer reserves more
address space than any limit allows); every report, every exit code other than 0, 2, 5 and 6, every "stopped
unexpectedly", and every failure that is not one "error: " line counts as a finding. The
findings are kept in a folder that is printed at the end.
"""
import concurrent.futures
import glob
import io
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zipfile

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
engine = os.path.abspath(sys.argv[1])
count = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
jobs = int(sys.argv[3]) if len(sys.argv) > 3 else 6
rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)

work = tempfile.mkdtemp(prefix="quorvel-fuzz-")
seeds_dir = os.path.join(work, "seeds")
os.makedirs(seeds_dir)
subprocess.run(["/usr/bin/python3", os.path.join(top, "quorvel/input/testdata/make_workbooks.py"), seeds_dir], check=True)
subprocess.run(["/usr/bin/python3", os.path.join(top, "tessary/testdata/make_pdfs.py"), seeds_dir], check=True)
for kept in glob.glob(os.path.join(top, "tessary/testdata/*.xls")) + glob.glob(os.path.join(top, "quorvel/input/testdata/*.xlsx")):
    shutil.copy(kept, seeds_dir)
with open(os.path.join(seeds_dir, "html.xls"), "w") as f:
    f.write("<html><body><table><tr><th>Date</th><th>Amount</th></tr><tr><td>1.2.2024</td><td>3,50</td></tr></table></body></html>")
with open(os.path.join(seeds_dir, "text.xls"), "wb") as f:
    f.write("Datum;Betrag;Empfänger\r\n01.02.2024;€ 1,50;Müller\r\n".encode("cp1252"))
# The large and slow fixtures make poor seeds.
seeds = [p for p in sorted(glob.glob(os.path.join(seeds_dir, "*")))
         if os.path.getsize(p) < 2_000_000 and not p.endswith(("bomb.xlsx", "small_tight.xlsx"))]


def mutate_bytes(data):
    data = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        if not data:
            break
        op = rng.random()
        at = rng.randrange(len(data))
        if op < 0.4:
            data[at] = rng.randrange(256)
        elif op < 0.6:
            data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 16)))
        elif op < 0.75:
            del data[at:at + rng.randint(1, 64)]
        elif op < 0.9:
            piece = data[at:at + rng.randint(1, 256)]
            data[at:at] = piece * rng.randint(1, 50)
        else:
            del data[at:]
    return bytes(data)


XML_PIECES = [b"<", b">", b"/>", b"</c>", b"<row>", b"<c r=\"XFD1\">", b"<v>", b"</v>", b"&amp;", b"&#0;",
              b"<!--", b"-->", b"<?x?>", b"<![CDATA[", b"]]>", b" t=\"s\"", b" s=\"99\"", b" r=\"0\"",
              b"<f>1</f>", b"<is><t>", b"</t></is>", b"\xff\xfe", b"\x00", b"\xc3("]


def mutate_xml(data):
    data = bytearray(data)
    for _ in range(rng.randint(1, 6)):
        at = rng.randrange(len(data) + 1)
        if rng.random() < 0.6:
            data[at:at] = rng.choice(XML_PIECES)
        else:
            del data[at:at + rng.randint(1, 32)]
    return bytes(data)


def mutate_zip(data):
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            parts = [(i, z.read(i.filename)) for i in z.infolist()]
    except Exception:
        return mutate_bytes(data)
    target = rng.randrange(len(parts))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for k, (info, content) in enumerate(parts):
            if k == target:
                content = mutate_xml(content) if content else content
            z.writestr(info.filename, content)
    return out.getvalue()


def mutant(index):
    seed = rng.choice(seeds)
    with open(seed, "rb") as f:
        data = f.read()
    data = mutate_zip(data) if data.startswith(b"PK") and rng.random() < 0.7 else mutate_bytes(data)
    path = os.path.join(work, "cases", f"{index:05d}{os.path.splitext(seed)[1]}")
    with open(path, "wb") as f:
        f.write(data)
    return path


def run(path):
    case = os.path.splitext(os.path.basename(path))[0]
    logs = os.path.join(work, "asan", case)
    os.makedirs(logs, exist_ok=True)
    env = dict(os.environ, QUORVEL_HOME=os.path.join(work, "home"), QUORVEL_LANG="en",
               ASAN_OPTIONS=f"log_path={logs}/report:detect_leaks=0:exitcode=99")
    try:
        done = subprocess.run([engine, "inspect", path, "--max-memory-mb", "0", "--max-minutes", "1"],
                              capture_output=True, timeout=120, env=env, stdin=subprocess.DEVNULL)
        code, err = done.returncode, done.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        code, err = "hang", ""
    reports = os.listdir(logs)
    problem = None
    if reports:
        problem = "sanitizer report"
    elif code not in (0, 2, 5, 6):
        problem = f"exit {code}"
    elif "stopped unexpectedly" in err:
        problem = "reader crashed"
    elif code != 0 and (not err.startswith("error: ") or err.count("\n") != 1):
        problem = "not one error line"
    if problem:
        keep = os.path.join(work, "findings")
        os.makedirs(keep, exist_ok=True)
        shutil.copy(path, keep)
        return f"{os.path.basename(path)}: {problem}: {err.strip()[:200]}"
    os.remove(path)
    shutil.rmtree(logs)
    return None


os.makedirs(os.path.join(work, "cases"))
cases = [mutant(i) for i in range(count)]
findings = []
with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    for result in pool.map(run, cases):
        if result:
            findings.append(result)
            print(result, flush=True)
if findings:
    print(f"{count} mutants of {len(seeds)} seeds, {len(findings)} findings, kept in {work}/findings")
    sys.exit(1)
shutil.rmtree(work)
print(f"{count} mutants of {len(seeds)} seeds, no findings")
