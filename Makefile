# make        installs what the build needs (first run), builds build/Pelkad.gau
# make test   everything make does, then builds and runs every test under Wine
# make preview  builds the preview host; contact sheets of every gauge into build/preview/
# make bench  benchmarks (they print figures; they never fail)
# make artwork  redraws resources/bitmaps/ from the artwork generator
# make fuzz   fuzzes the preview host's module reader (clang's libFuzzer); one verdict line

.PHONY: all deps native windows module host test preview bench artwork fuzz clean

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

# The video test needs ffmpeg (ffprobe reads the result back).
test: native windows
	@tools/install-deps ffmpeg
	@cmake --build --preset windows
	@ctest --preset windows

preview: host
	@tools/gauge-preview sheet-all build/preview

bench: windows
	@cmake --build --preset windows --target benchmarks
	@tools/run-benchmarks

artwork: native
	build/native/artwork/pelkad-artwork write resources/bitmaps

fuzz: module
	@tools/install-deps clang libclang-rt-14-dev
	@cmake --preset native >/dev/null
	@tools/fuzz-verdict cmake --build --preset native --target fuzz-inspect

clean:
	rm -rf build
