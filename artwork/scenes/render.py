"""The driver of `make artwork`, run through Blender's own Python so that a
machine with Blender needs nothing else:

    blender -b --factory-startup --python-exit-code 1 --python render.py -- \
        render PRINT_DIR OUT_DIR [--manifest FILE] [--threads N] [--face NAME...]

`render` renders every face with its scene (`--seed` for another render
seed), derives the "e1" face from the airspeed render, and writes the
manifest: for each bitmap the SHA-256 of each file its render read and of
the bitmap itself.  The build's artwork test checks the manifest against
the tree without Blender.

The driver is no input of any face: what a face is made from is its scene
script, the library of parts (instrument.py), the storage rule
(storage.py), the generator's sources and its print layer.  Editing this
file leaves every face up to date.
"""

import argparse
import hashlib
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import instrument  # noqa: E402
import storage  # noqa: E402

SEED, DEFAULT_SAMPLES = instrument.SEED, instrument.DEFAULT_SAMPLES

# The shared scene code every face's render reads, beside its own scene.
LIBRARY = ("instrument.py", "storage.py")

# The rendered faces: scene script, print layer name, bitmap file.
FACES = [(file[:-len("_face")] + ".py", file, file + ".bmp")
         for file, _, layer in storage.BITMAP_FACES if layer == file]


def sha256_file(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def rel(path):
    return os.path.relpath(os.path.abspath(path), REPO)


def blender_version():
    import bpy  # the driver runs inside Blender
    return bpy.app.version_string


# The generator's sources that draw the print layers and write their
# layouts: every file of artwork/ but the needles, the proofs and the
# artwork check, which no face is made from.
NOT_GENERATOR = {"compare.cpp", "compare.h", "proof.cpp", "proof.h", "needles.cpp", "CMakeLists.txt"}


def generator_sources():
    d = os.path.join(REPO, "artwork")
    return [os.path.join(d, f) for f in sorted(os.listdir(d))
            if f.endswith((".cpp", ".h")) and f not in NOT_GENERATOR]


def face_inputs(script, name, print_dir, version):
    """Every file the render of one face is made from, with its hash: its
    scene, the library of parts and the storage rule, its print layer and
    layout, and the generator that drew them."""
    files = [os.path.join(HERE, script)] + [os.path.join(HERE, f) for f in LIBRARY] + generator_sources()
    inputs = [{"path": rel(f), "sha256": sha256_file(f)} for f in files]
    for ext in ("png", "json"):
        f = os.path.join(print_dir, name + "." + ext)
        inputs.append({"path": "print/" + name + "." + ext, "sha256": sha256_file(f)})
    inputs.append({"path": "blender " + version,
                   "sha256": hashlib.sha256(version.encode()).hexdigest()})
    return inputs


def render_all(args):
    version = blender_version()
    blender = sys.argv[0] if os.path.basename(sys.argv[0]).startswith("blender") else "blender"
    os.makedirs(args.out, exist_ok=True)
    faces = [f for f in FACES if not args.face or f[1] in args.face]
    for _, name, _ in faces:
        for ext in ("png", "json"):
            p = os.path.join(args.print_dir, name + "." + ext)
            if not os.path.isfile(p):
                print("%s: missing print layer %s (run pelkad-artwork print %s)" % (name, p, args.print_dir),
                      file=sys.stderr)
                return 1
    if args.manifest and (args.samples != DEFAULT_SAMPLES or args.seed != SEED):
        # The manifest stands for the renders the scenes make as written.
        print("--manifest: renders for the manifest use the scenes' %d samples and seed; drop --samples and --seed"
              % DEFAULT_SAMPLES, file=sys.stderr)
        return 1
    threads = args.threads or os.cpu_count()
    print("rendering %d faces with Blender %s, %d threads, %d samples"
          % (len(faces), version, threads, args.samples), flush=True)
    entries = []
    total = time.monotonic()
    for i, (script, name, bmp) in enumerate(faces, 1):
        print("[%d/%d] %s ..." % (i, len(faces), name), end="", flush=True)
        start = time.monotonic()
        out = os.path.join(args.out, bmp)
        cmd = [blender, "-b", "--factory-startup", "--python-exit-code", "1",
               "--python", os.path.join(HERE, script), "--",
               os.path.join(args.print_dir, name + ".json"), os.path.join(args.print_dir, name + ".png"),
               out, "--samples", str(args.samples), "--threads", str(threads), "--seed", str(args.seed)]
        run = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0 or not os.path.isfile(out):
            print(" failed\n" + run.stdout[-3000:], file=sys.stderr)
            return 1
        print(" %.1f s" % (time.monotonic() - start), flush=True)
        entries.append({"file": bmp, "scene": rel(os.path.join(HERE, script)),
                        "inputs": face_inputs(script, name, args.print_dir, version),
                        "sha256": sha256_file(out)})
        if bmp == storage.E1["from"]:
            with open(out, "rb") as f:
                rows, width = storage.decode_bmp(f.read())
            e1 = os.path.join(args.out, storage.E1["file"])
            with open(e1, "wb") as f:
                f.write(storage.encode_bmp(storage.derive_e1(rows, width), width))
            entries.append({"file": storage.E1["file"], "derived_from": bmp,
                            "inputs": face_inputs(script, name, args.print_dir, version),
                            "sha256": sha256_file(e1)})
    print("all faces: %.1f s on %d threads" % (time.monotonic() - total, threads), flush=True)
    if args.manifest:
        write_manifest(args.manifest, entries, args.out, version)
    return 0


def write_manifest(path, entries, out_dir, version):
    """Keeps the entries of faces not rendered this time, adds the needles."""
    old = {}
    if os.path.isfile(path):
        with open(path) as f:
            old = {e["file"]: e for e in json.load(f)["bitmaps"]}
    for e in entries:
        old[e["file"]] = e
    for f in sorted(os.listdir(out_dir)):
        if f.endswith(".bmp") and (f not in old or old[f].get("generated_by")):
            old[f] = {"file": f, "generated_by": "pelkad-artwork write",
                      "sha256": sha256_file(os.path.join(out_dir, f))}
    doc = {"comment": "Inputs and output of every bitmap; `make artwork` rewrites this file.",
           "blender": version, "bitmaps": [old[k] for k in sorted(old)]}
    with open(path, "w") as f:
        json.dump(doc, f, indent=1, sort_keys=True)
        f.write("\n")


def driver(argv):
    p = argparse.ArgumentParser(prog="instrument.py")
    sub = p.add_subparsers(dest="command", required=True)
    r = sub.add_parser("render")
    r.add_argument("print_dir")
    r.add_argument("out")
    r.add_argument("--manifest")
    r.add_argument("--threads", type=int, default=int(os.environ.get("ARTWORK_THREADS", "0")))
    r.add_argument("--samples", type=int, default=DEFAULT_SAMPLES)
    r.add_argument("--face", action="append")
    r.add_argument("--seed", type=int, default=SEED)
    args = p.parse_args(argv)
    try:
        return render_all(args)
    except (OSError, ValueError) as e:
        where = getattr(e, "filename", None)
        print("instrument.py %s: %s%s" % (args.command, e.strerror if where else e, ": " + where if where else ""),
              file=sys.stderr)
        return 1


if __name__ == "__main__":
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else sys.argv[1:]
    sys.exit(driver(argv))
