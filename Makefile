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

# make install  (Linux) gauge-preview's manual page and bash completion, and
#               the command itself (a link to tools/gauge-preview), under PREFIX
#               (default /usr/local)

.PHONY: all deps native windows module host dist test preview bench artwork artwork-check fuzz install live-check clean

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
	@echo "make bench: may run 30 minutes or more, and needs about 12 GB free in build/bench/video for the video benchmark's frames (a 10-minute flight at 30 frames/s, 1.15 GB a minute; VIDEO_BENCH_MINUTES=1 needs 1.2 GB)"
	@tools/install-deps chromium $$(command -v node >/dev/null || echo nodejs) $$(command -v npm >/dev/null || echo npm)
	@cmake --build --preset windows --target benchmarks gauge-preview
	@tools/run-benchmarks

# The needle bitmaps are drawn by the generator; the faces are rendered.
needle_ids = $(shell sed -n 's/^ *NEEDLE.\(0x[0-9A-Fa-f]*\),.*/\1/p' resources/bitmap_list.h)
blender_run = blender -b --factory-startup --python-exit-code 1 --python artwork/scenes/render.py --

artwork: native
	@echo "make artwork: installs blender on first use (about 90 MB, more with what it needs), then renders the six faces in Cycles on the CPU: tens of minutes (each face's time is printed as it ends); under 100 MB in build/artwork"
	@tools/install-deps blender
	@mkdir -p build/artwork/print
	@build/native/artwork/pelkad-artwork print build/artwork/print
	@build/native/artwork/pelkad-artwork write resources/bitmaps $(needle_ids)
	@$(blender_run) render build/artwork/print resources/bitmaps --manifest resources/bitmaps/manifest.json
	@$(blender_run) render build/artwork/print tests/artwork_reseed --seed 2

artwork-check: native
	@echo "make artwork-check: renders the six faces again in Cycles (installs blender on first use): tens of minutes; under 100 MB in build/artwork"
	@tools/install-deps blender
	@mkdir -p build/artwork/print
	@build/native/artwork/pelkad-artwork print build/artwork/print
	@$(blender_run) render build/artwork/print build/artwork/check --seed 3
	@build/native/artwork/pelkad-artwork compare resources/bitmaps build/artwork/check

# The module (the fuzzer's seed) is built inside the verdict's log too.
fuzz: windows
	@echo "make fuzz: installs clang on first use, builds the fuzzers, then fuzzes the module reader and the bitmap decoder for 60 s each: about 5 minutes, under 200 MB in build/; a line every 15 s says how far it is"
	@tools/install-deps clang libclang-rt-14-dev
	@cmake --preset native >/dev/null
	@tools/fuzz-verdict sh -c 'cmake --build --preset windows --target pelkad && cmake --build --preset native --target fuzz-inspect'

# JSBSim comes with Debian's flightgear package (about 2.6 GB of data).
live-check: host
	@tools/install-deps flightgear chromium $$(command -v node >/dev/null || echo nodejs) $$(command -v npm >/dev/null || echo npm)
	@tools/live-check

# The manual page and the completion are made by the native build from the
# usage text; the command links to this tree's wrapper.
PREFIX ?= /usr/local
install: native host
	@install -Dm644 build/native/host/native/gauge-preview.1 $(DESTDIR)$(PREFIX)/share/man/man1/gauge-preview.1
	@install -Dm644 build/native/host/native/gauge-preview.bash $(DESTDIR)$(PREFIX)/share/bash-completion/completions/gauge-preview
	@install -d $(DESTDIR)$(PREFIX)/bin
	@ln -sfn $(CURDIR)/tools/gauge-preview $(DESTDIR)$(PREFIX)/bin/gauge-preview
	@echo "installed gauge-preview, its manual page and its bash completion under $(DESTDIR)$(PREFIX)"

clean:
	rm -rf build dist
