# make        installs what the build needs (first run), builds build/Pelkad.gau
# make test   everything make does, then builds and runs every test under Wine
# make preview  builds the preview host; contact sheets of every gauge into build/preview/
# make bench  benchmarks (they print figures; they never fail)
# make artwork  renders the faces in Blender from the generator's print layers
#               (installs blender on first use), redraws the needles, writes
#               resources/bitmaps/manifest.json
# make artwork-check  renders again with another seed into build/artwork/check
#               and compares: the same pictures, nothing printed moved
# make fuzz   fuzzes the preview host's module reader (clang's libFuzzer); one verdict line
# make dist   the Windows release: dist/Pelkad-VERSION-win32.zip and dist/SHA256SUMS
# make live-check  flies the JSBSim test aircraft for real (installs flightgear,
#               which brings JSBSim, on first use) into the live panel and checks
#               that the needles follow it

.PHONY: all deps native windows module host dist test preview bench artwork artwork-check fuzz live-check clean

# Sub-makes say nothing about the directories they enter.
MAKEFLAGS += --no-print-directory

all: module

deps:
	@tools/install-deps

native: deps
	@cmake --preset native >/dev/null
	@cmake --build --preset native

windows: deps
	@cmake --preset windows >/dev/null

module: windows
	@cmake --build --preset windows --target pelkad

host: windows
	@cmake --build --preset windows --target gauge-preview

dist: module host
	@tools/install-deps zip
	@tools/make-dist

# The package test unpacks the release zip (zip and unzip); the video test
# needs ffmpeg (ffprobe reads the result back); the browser
# test of gauge-preview serve needs chromium, and node and npm when the
# machine has none of its own.
test: native windows
	@tools/install-deps zip unzip ffmpeg chromium $$(command -v node >/dev/null || echo nodejs) $$(command -v npm >/dev/null || echo npm)
	@cmake --build --preset windows
	@tools/make-dist
	@ctest --preset windows

preview: host
	@tools/gauge-preview sheet-all build/preview

# The latency of gauge-preview serve is measured in chromium.
bench: windows
	@tools/install-deps chromium $$(command -v node >/dev/null || echo nodejs) $$(command -v npm >/dev/null || echo npm)
	@cmake --build --preset windows --target benchmarks gauge-preview
	@tools/run-benchmarks

# The needle bitmaps are drawn by the generator; the faces are rendered.
needle_ids = $(shell sed -n 's/^ *NEEDLE.\(0x[0-9A-Fa-f]*\),.*/\1/p' resources/bitmap_list.h)
blender_run = blender -b --factory-startup --python-exit-code 1 --python artwork/scenes/instrument.py --

artwork: native
	@tools/install-deps blender
	@mkdir -p build/artwork/print
	@build/native/artwork/pelkad-artwork print build/artwork/print
	@build/native/artwork/pelkad-artwork write resources/bitmaps $(needle_ids)
	@$(blender_run) render build/artwork/print resources/bitmaps --manifest resources/bitmaps/manifest.json
	@$(blender_run) render build/artwork/print tests/artwork_reseed --seed 2 --face rpm_face --face mp_face

artwork-check: native
	@tools/install-deps blender
	@mkdir -p build/artwork/print
	@build/native/artwork/pelkad-artwork print build/artwork/print
	@$(blender_run) render build/artwork/print build/artwork/check --seed 3
	@build/native/artwork/pelkad-artwork compare resources/bitmaps build/artwork/check

# The module (the fuzzer's seed) is built inside the verdict's log too.
fuzz: windows
	@tools/install-deps clang libclang-rt-14-dev
	@cmake --preset native >/dev/null
	@tools/fuzz-verdict sh -c 'cmake --build --preset windows --target pelkad && cmake --build --preset native --target fuzz-inspect'

# JSBSim comes with Debian's flightgear package (about 2.6 GB of data).
live-check: host
	@tools/install-deps flightgear chromium $$(command -v node >/dev/null || echo nodejs) $$(command -v npm >/dev/null || echo npm)
	@tools/live-check

clean:
	rm -rf build dist
